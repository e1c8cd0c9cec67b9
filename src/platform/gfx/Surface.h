// Surfaces, textures and vertex buffers. Every surface stores A8R8G8B8 pixels, 32 bits each,
// whatever format it reports; texture surfaces carry one spare column and row so the bilinear
// sampler may read a pair of texels without a bounds test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/D3DTypes.h"
#include "platform/gfx/D3DUnknown.h"

class IDirect3DSurface8 : public D3DUnknown {
  public:
    // Made by the device and the texture loader; width and height are at least 1.
    IDirect3DSurface8(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, bool padded,
                      bool lockable);
    // A padded, lockable surface that takes over rows already laid out with the spare column
    // and row: (width + 1) x (height + 1) pixels.
    IDirect3DSurface8(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                      std::vector<std::uint32_t>&& paddedPixels);

    HRESULT GetDesc(D3DSURFACE_DESC* desc) const;
    // Read-only locks only; a rectangle reaching outside the surface fails.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect();

    // Direct access for the rasteriser, the presenter and tests.
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Pitch() const { return pitch_; }  // in pixels
    D3DFORMAT Format() const { return format_; }
    std::uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * pitch_; }
    const std::uint32_t* Row(int y) const {
        return pixels_.data() + static_cast<std::size_t>(y) * pitch_;
    }
    std::uint32_t Pixel(int x, int y) const { return Row(y)[x]; }
    void SetPixel(int x, int y, std::uint32_t argb) { Row(y)[x] = argb; }
    void SetFormat(D3DFORMAT format) { format_ = format; }
    void SetLockable(bool lockable) { lockable_ = lockable; }

    // The block of the last surface that went is kept for the next: the frame makes and drops
    // one image surface every frame.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

  private:
    ~IDirect3DSurface8() override;

    int width_;
    int height_;
    int pitch_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    bool lockable_;
    bool locked_ = false;
    std::vector<std::uint32_t> pixels_;
};

// The levels below the top are made when first asked for (the sampler draws from level 0
// only); each is the 2 x 2 mean of the one above, as the top was when the texture was made.
class IDirect3DTexture8 : public D3DUnknown {
  public:
    // Takes over the reference to the top level; levelCount is at least 1.
    IDirect3DTexture8(IDirect3DSurface8* top, UINT levelCount);

    DWORD GetLevelCount() const { return levelCount_; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const;
    // Makes the whole chain first: level 0 may be written through the surface handed out.
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface);

    const IDirect3DSurface8& Level0() const { return *levels_.front(); }

  private:
    ~IDirect3DTexture8() override;
    void MakeLevels(UINT count) const;

    DWORD levelCount_;
    D3DFORMAT mipFormat_;
    mutable std::vector<IDirect3DSurface8*> levels_;
};

// Made on request and never drawn from: primitives come from user memory.
class IDirect3DVertexBuffer8 : public D3DUnknown {
  public:
    IDirect3DVertexBuffer8(UINT length, DWORD fvf) : bytes_(length), fvf_(fvf) {}

    UINT Length() const { return static_cast<UINT>(bytes_.size()); }
    DWORD Fvf() const { return fvf_; }

  private:
    ~IDirect3DVertexBuffer8() override = default;

    std::vector<std::uint8_t> bytes_;
    DWORD fvf_;
};

namespace qv::gfx {
// The largest surface side the device accepts.
inline constexpr UINT kMaxSurfaceSide = 8192;
}  // namespace qv::gfx

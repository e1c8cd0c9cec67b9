// Surfaces, textures and vertex buffers: storage, descriptions and read-only locks.
#include "platform/gfx/Surface.h"

#include <algorithm>
#include <utility>

#include "platform/gfx/GfxEnvironment.h"

namespace {

// Level n + 1 from level n: the mean of each 2 x 2 block (edges repeated on odd sizes).
IDirect3DSurface8* HalfLevel(const IDirect3DSurface8& src, D3DFORMAT format) {
    // Each side halves rounding down but never below 1, and the clamps below keep reads inside the
    // source: a 1 x 3 source gives a 1 x 1 level built from x0 = x1 = 0, y0 = 0 and y1 = 1.
    const int w = std::max(1, src.Width() / 2), h = std::max(1, src.Height() / 2);
    // A padded, lockable managed surface in the texture's mip format; the texture's destructor
    // releases it with the other levels.
    auto* dst = new IDirect3DSurface8(w, h, format, D3DPOOL_MANAGED, true, true);
    for (int y = 0; y < h; ++y) {
        const int y0 = std::min(2 * y, src.Height() - 1),
                  y1 = std::min(2 * y + 1, src.Height() - 1);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::min(2 * x, src.Width() - 1),
                      x1 = std::min(2 * x + 1, src.Width() - 1);
            const std::uint32_t p[4] = {src.Pixel(x0, y0), src.Pixel(x1, y0), src.Pixel(x0, y1),
                                        src.Pixel(x1, y1)};
            std::uint32_t out = 0;
            for (int ch = 0; ch < 32; ch += 8) {
                // The 2 added before dividing by 4 rounds to nearest: channel values 1, 2, 2, 2
                // sum to 7, plus 2 is 9, giving 2. The largest sum is 1022, so the quotient stays
                // within 8 bits and never spills into the next channel.
                std::uint32_t sum = 2;
                for (std::uint32_t v : p) sum += (v >> ch) & 0xFFu;
                out |= (sum / 4) << ch;
            }
            dst->SetPixel(x, y, out);
        }
    }
    return dst;
}

// The storage of the last image surface that went. The frame makes one for the under-water
// pass every frame; reusing its block spares an allocation and fresh pages each time.
thread_local std::vector<std::uint32_t> t_spareImageStorage;

// One spare surface block per thread, freed with the thread.
struct SpareBlock {
    ~SpareBlock() { ::operator delete(block); }
    void* block = nullptr;
};
thread_local SpareBlock t_spareSurface;

std::vector<std::uint32_t> ZeroedStorage(std::size_t count, D3DPOOL pool) {
    std::vector<std::uint32_t> pixels;
    // Only system-memory surfaces reuse the spare storage, and only when its capacity already
    // holds count, so assign fills it with zeros without reallocating. The swap leaves the spare
    // empty.
    if (pool == D3DPOOL_SYSTEMMEM && t_spareImageStorage.capacity() >= count) {
        pixels.swap(t_spareImageStorage);
    }
    pixels.assign(count, 0u);
    return pixels;
}

}  // namespace

// Padded surfaces get one extra column and row: a padded 4 x 3 surface has pitch 5 and 20 pixels.
IDirect3DSurface8::IDirect3DSurface8(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                     bool padded, bool lockable)
    : width_(static_cast<int>(width)),
      height_(static_cast<int>(height)),
      pitch_(static_cast<int>(width) + (padded ? 1 : 0)),
      format_(format),
      pool_(pool),
      lockable_(lockable),
      pixels_(ZeroedStorage(static_cast<std::size_t>(pitch_) * (height + (padded ? 1 : 0)), pool)) {
}

void* IDirect3DSurface8::operator new(std::size_t size) {
    // The size test sends any other size to the global allocator; the spare block is handed out
    // once and then cleared.
    if (size == sizeof(IDirect3DSurface8) && t_spareSurface.block != nullptr) {
        return std::exchange(t_spareSurface.block, nullptr);
    }
    return ::operator new(size);
}

void IDirect3DSurface8::operator delete(void* block, std::size_t size) noexcept {
    // At most one block is kept per thread; a second freed block goes back to the global
    // allocator.
    if (size == sizeof(IDirect3DSurface8) && t_spareSurface.block == nullptr) {
        t_spareSurface.block = block;
        return;
    }
    ::operator delete(block);
}

IDirect3DSurface8::~IDirect3DSurface8() {
    // Storage is kept only if it is larger than the current spare; the swap moves the old spare
    // into pixels_, which frees it with this surface.
    if (pool_ == D3DPOOL_SYSTEMMEM && pixels_.capacity() > t_spareImageStorage.capacity()) {
        t_spareImageStorage.swap(pixels_);
    }
}

IDirect3DSurface8::IDirect3DSurface8(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                     std::vector<std::uint32_t>&& paddedPixels)
    : width_(static_cast<int>(width)),
      height_(static_cast<int>(height)),
      pitch_(static_cast<int>(width) + 1),
      format_(format),
      pool_(pool),
      lockable_(true),
      pixels_(std::move(paddedPixels)) {
    // Rows that do not fit the layout would be read out of bounds.
    pixels_.resize(static_cast<std::size_t>(pitch_) * (height + 1), 0u);
}

HRESULT IDirect3DSurface8::GetDesc(D3DSURFACE_DESC* desc) const {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = 0;
    desc->Pool = pool_;
    // Size counts only the visible pixels at 4 bytes each, without the spare column and row.
    desc->Size = static_cast<UINT>(width_ * height_ * 4);
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = static_cast<UINT>(width_);
    desc->Height = static_cast<UINT>(height_);
    return D3D_OK;
}

HRESULT IDirect3DSurface8::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    // Only one lock may be held at a time, and flags must be exactly D3DLOCK_READONLY.
    if (!locked || locked_ || !lockable_ || flags != D3DLOCK_READONLY) return D3DERR_INVALIDCALL;
    if (qv::gfx::Environment().faults.lock) return D3DERR_INVALIDCALL;
    RECT r{0, 0, width_, height_};
    if (rect) {
        r = *rect;
        // Rectangles are half-open, so right may equal the width; an empty rectangle such as left
        // 2, right 2 fails.
        if (r.left < 0 || r.top < 0 || r.right > width_ || r.bottom > height_ ||
            r.left >= r.right || r.top >= r.bottom)
            return D3DERR_INVALIDCALL;
    }
    // Pitch is given in bytes, so a padded 4-wide surface reports 20.
    locked->Pitch = pitch_ * 4;
    locked->pBits = Row(r.top) + r.left;
    locked_ = true;
    return D3D_OK;
}

HRESULT IDirect3DSurface8::UnlockRect() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

IDirect3DTexture8::IDirect3DTexture8(IDirect3DSurface8* top, UINT levelCount)
    : levelCount_(std::max(1u, levelCount)), mipFormat_(top->Format()), levels_{top} {}

void IDirect3DTexture8::MakeLevels(UINT count) const {
    // Levels are built one after another from the last one made, up to count but never beyond
    // levelCount_.
    while (levels_.size() < std::min<std::size_t>(count, levelCount_)) {
        levels_.push_back(HalfLevel(*levels_.back(), mipFormat_));
    }
}

IDirect3DTexture8::~IDirect3DTexture8() {
    for (IDirect3DSurface8* s : levels_) s->Release();
}

HRESULT IDirect3DTexture8::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const {
    if (level >= levelCount_ || !desc) return D3DERR_INVALIDCALL;
    // Asking for level + 1 levels guarantees that levels_[level] exists.
    MakeLevels(level + 1);
    const HRESULT hr = levels_[level]->GetDesc(desc);
    // GetDesc fails only on a null desc, which is ruled out above, so setting Type afterwards is
    // always valid.
    desc->Type = D3DRTYPE_TEXTURE;
    return hr;
}

HRESULT IDirect3DTexture8::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= levelCount_) return D3DERR_INVALIDCALL;
    MakeLevels(levelCount_);
    // The caller receives its own reference; levels_ keeps the reference that the destructor
    // releases.
    levels_[level]->AddRef();
    *surface = levels_[level];
    return D3D_OK;
}

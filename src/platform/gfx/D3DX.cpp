// The sprite object and texture creation from image files.
#include "platform/gfx/D3DX.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/GfxEnvironment.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/Raster.h"

// The sprite holds its own reference on the device, so the device lives at least as long as the
// sprite; the destructor gives that reference back.
ID3DXSprite::ID3DXSprite(IDirect3DDevice8* device) : device_(device) {
    device_->AddRef();
}

ID3DXSprite::~ID3DXSprite() {
    device_->Release();
}

// Begin and End only toggle a flag: a second Begin, or an End with no Begin, gives
// D3DERR_INVALIDCALL. Draw does not look at the flag.
HRESULT ID3DXSprite::Begin() {
    if (begun_) return D3DERR_INVALIDCALL;
    begun_ = true;
    return D3D_OK;
}

HRESULT ID3DXSprite::End() {
    if (!begun_) return D3DERR_INVALIDCALL;
    begun_ = false;
    return D3D_OK;
}

HRESULT ID3DXSprite::Draw(IDirect3DTexture8* texture, const RECT* source,
                          const D3DXVECTOR2* scaling, const D3DXVECTOR2* rotationCenter,
                          float rotation, const D3DXVECTOR2* translation, D3DCOLOR colour) {
    if (!texture) return D3DERR_INVALIDCALL;
    const IDirect3DSurface8& level = texture->Level0();
    // With no source, the whole top level is drawn. A given source must be non-empty and lie
    // inside the level, with right and bottom exclusive: on a 64x32 texture, {0, 0, 64, 32}
    // passes, while {0, 0, 65, 32} and {8, 0, 8, 32} fail.
    RECT r{0, 0, level.Width(), level.Height()};
    if (source) {
        r = *source;
        if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
            r.right > level.Width() || r.bottom > level.Height())
            return D3DERR_INVALIDCALL;
    }
    // Missing arguments become scale 1, 1 and a zero centre and translation; the device then draws
    // the quad from this geometry.
    const D3DXVECTOR2 s = scaling ? *scaling : D3DXVECTOR2(1.0f, 1.0f);
    const D3DXVECTOR2 c = rotationCenter ? *rotationCenter : D3DXVECTOR2();
    const D3DXVECTOR2 t = translation ? *translation : D3DXVECTOR2();
    const qv::gfx::SpriteGeometry g{
        r.left, r.top, r.right - r.left, r.bottom - r.top, s.x, s.y, c.x, c.y, rotation, t.x, t.y};
    return device_->DrawSpriteQuad(texture, g, colour);
}

HRESULT D3DXCreateSprite(IDirect3DDevice8* device, ID3DXSprite** sprite) {
    if (!sprite) return D3DERR_INVALIDCALL;
    *sprite = nullptr;
    // The out-pointer is cleared before the other checks, so every failure leaves it null. The
    // environment's createSprite fault makes creation fail as if out of memory.
    if (!device) return D3DERR_INVALIDCALL;
    if (qv::gfx::Environment().faults.createSprite) return E_OUTOFMEMORY;
    *sprite = new ID3DXSprite(device);
    return D3D_OK;
}

namespace {

// Counts levels by halving both sides, each floored at 1, until both reach 1. 256x64 goes 128x32,
// 64x16 and on to 1x1, giving 9 levels, so the longer side decides the count.
UINT FullChain(UINT w, UINT h) {
    UINT n = 1;
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        ++n;
    }
    return n;
}

HRESULT MakeTexture(IDirect3DDevice8* device, const char* path, UINT width, UINT height,
                    UINT mipLevels, D3DFORMAT format, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                    IDirect3DTexture8** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || !path) return D3DERR_INVALIDCALL;
    qv::gfx::Image image;
    // Decoded straight into the padded rows of the top level.
    if (!qv::gfx::ReadImageFile(path, image, qv::gfx::ImageLayout{1, 1})) {
        return D3DXERR_INVALIDDATA;
    }
    // A requested size of 0 or D3DX_DEFAULT takes the image's own size. Any other size must match
    // it exactly.
    const UINT w = static_cast<UINT>(image.width), h = static_cast<UINT>(image.height);
    if ((width != D3DX_DEFAULT && width != 0 && width != w) ||
        (height != D3DX_DEFAULT && height != 0 && height != h))
        return D3DERR_INVALIDCALL;  // the device takes images in their own size only
    if (format != D3DFMT_UNKNOWN && format != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
    const D3DFORMAT stored =
        format == D3DFMT_UNKNOWN ? (image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8) : format;
    const UINT full = FullChain(w, h);
    // A request above the full chain is cut to it: asking for 12 levels of a 256x64 image gives 9.
    const UINT levels =
        (mipLevels == 0 || mipLevels == D3DX_DEFAULT) ? full : std::min(mipLevels, full);

    // The key is compared in all 32 bits, alpha included, and only across each row's width. Pitch
    // counts 32-bit texels here, so padding at the row ends is never touched.
    if (colorKey != 0) {
        for (int y = 0; y < image.height; ++y) {
            std::uint32_t* row = image.argb.data() + static_cast<std::size_t>(y) * image.pitch;
            for (int x = 0; x < image.width; ++x) {
                if (row[x] == colorKey) row[x] = 0;
            }
        }
    }
    // The pixels move into the surface here. hasAlpha and kind are still read below, and those are
    // not moved.
    auto* top = new IDirect3DSurface8(w, h, stored, D3DPOOL_MANAGED, std::move(image.argb));
    *texture = new IDirect3DTexture8(top, levels);
    // The info describes the file, not what was stored: depth and mip levels are 1, and the format
    // follows the file's alpha even when A8R8G8B8 was asked for.
    if (info) {
        *info = D3DXIMAGE_INFO{w,
                               h,
                               1,
                               1,
                               image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8,
                               D3DRTYPE_TEXTURE,
                               image.kind == qv::gfx::ImageKind::kJpeg  ? D3DXIFF_JPG
                               : image.kind == qv::gfx::ImageKind::kBmp ? D3DXIFF_BMP
                                                                        : D3DXIFF_PNG};
    }
    return D3D_OK;
}

}  // namespace

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* device, const char* path, UINT width,
                                     UINT height, UINT mipLevels, DWORD /*usage*/, D3DFORMAT format,
                                     D3DPOOL /*pool*/, DWORD /*filter*/, DWORD /*mipFilter*/,
                                     D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                     PALETTEENTRY* /*palette*/, IDirect3DTexture8** texture) {
    // The out-pointer is cleared first, so a textureEx fault also leaves it null.
    if (texture) *texture = nullptr;
    if (qv::gfx::Environment().faults.textureEx) return D3DXERR_INVALIDDATA;
    return MakeTexture(device, path, width, height, mipLevels, format, colorKey, info, texture);
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, const char* path,
                                   IDirect3DTexture8** texture) {
    if (texture) *texture = nullptr;
    if (qv::gfx::Environment().faults.texturePlain) return D3DXERR_INVALIDDATA;
    return MakeTexture(device, path, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_UNKNOWN, 0,
                       nullptr, texture);
}

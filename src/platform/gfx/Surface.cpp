// Surfaces, textures and vertex buffers: storage, descriptions and read-only locks.
#include "platform/gfx/Surface.h"

#include "platform/gfx/GfxEnvironment.h"

IDirect3DSurface8::IDirect3DSurface8(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                     bool padded, bool lockable)
    : width_(static_cast<int>(width)),
      height_(static_cast<int>(height)),
      pitch_(static_cast<int>(width) + (padded ? 1 : 0)),
      format_(format),
      pool_(pool),
      lockable_(lockable),
      pixels_(static_cast<std::size_t>(pitch_) * (height + (padded ? 1 : 0)), 0u) {}

HRESULT IDirect3DSurface8::GetDesc(D3DSURFACE_DESC* desc) const {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = 0;
    desc->Pool = pool_;
    desc->Size = static_cast<UINT>(width_ * height_ * 4);
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = static_cast<UINT>(width_);
    desc->Height = static_cast<UINT>(height_);
    return D3D_OK;
}

HRESULT IDirect3DSurface8::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked || locked_ || !lockable_ || flags != D3DLOCK_READONLY) return D3DERR_INVALIDCALL;
    if (qv::gfx::Environment().faults.lock) return D3DERR_INVALIDCALL;
    RECT r{0, 0, width_, height_};
    if (rect) {
        r = *rect;
        if (r.left < 0 || r.top < 0 || r.right > width_ || r.bottom > height_ ||
            r.left >= r.right || r.top >= r.bottom)
            return D3DERR_INVALIDCALL;
    }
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

IDirect3DTexture8::IDirect3DTexture8(std::vector<IDirect3DSurface8*> levels)
    : levels_(std::move(levels)) {}

IDirect3DTexture8::~IDirect3DTexture8() {
    for (IDirect3DSurface8* s : levels_) s->Release();
}

HRESULT IDirect3DTexture8::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const {
    if (level >= levels_.size() || !desc) return D3DERR_INVALIDCALL;
    const HRESULT hr = levels_[level]->GetDesc(desc);
    desc->Type = D3DRTYPE_TEXTURE;
    return hr;
}

HRESULT IDirect3DTexture8::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    levels_[level]->AddRef();
    *surface = levels_[level];
    return D3D_OK;
}

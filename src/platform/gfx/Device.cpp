// The Direct3D object and the software device.
#include "platform/gfx/Device.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/GfxEnvironment.h"
#include "platform/gfx/Presenter.h"
#include "platform/gfx/Raster.h"
#include "platform/gfx/Shader.h"

using qv::gfx::Environment;

namespace {

// The only vertex format the draw path accepts: DrawPrimitiveUP fails unless the current vertex
// shader value equals this format code exactly.
constexpr DWORD kFvfScreenVertex = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
// Four floats of position and rhw (16 bytes) plus one DWORD diffuse colour; DrawPrimitiveUP
// requires exactly this stride.
constexpr UINT kScreenVertexSize = 20;
// Reported as MaxPrimitiveCount and used as the upper bound on primitiveCount in DrawPrimitiveUP,
// so the caps and the draw check agree.
constexpr UINT kMaxPrimitives = 65535;

// Any other device type value is rejected as an invalid call before the adapter's device-type bits
// are checked.
bool KnownDeviceType(D3DDEVTYPE type) {
    return type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF || type == D3DDEVTYPE_SW;
}

bool BackBufferFormatOk(D3DFORMAT f) {
    return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 ||
           f == D3DFMT_X1R5G5B5;
}

// Shared by CreateDevice and Reset, so both accept the same parameters: sides from 1 to
// kMaxSurfaceSide, at most one back buffer, no multisampling, a swap effect from DISCARD to COPY
// and no depth buffer.
HRESULT CheckParameters(const D3DPRESENT_PARAMETERS* p) {
    if (!p) return D3DERR_INVALIDCALL;
    if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0 ||
        p->BackBufferWidth > qv::gfx::kMaxSurfaceSide ||
        p->BackBufferHeight > qv::gfx::kMaxSurfaceSide)
        return D3DERR_INVALIDCALL;
    if (p->BackBufferCount > 1 || p->MultiSampleType != D3DMULTISAMPLE_NONE)
        return D3DERR_INVALIDCALL;
    if (p->SwapEffect < D3DSWAPEFFECT_DISCARD || p->SwapEffect > D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;
    if (p->EnableAutoDepthStencil) return D3DERR_NOTAVAILABLE;  // no depth buffers here
    // Read live, so changing the environment's display mode changes which windowed formats pass.
    const D3DFORMAT display = Environment().adapter.displayMode.Format;
    // A windowed back buffer must match the display format or be UNKNOWN, which MakeBackBuffer
    // later turns into the display format; a full-screen one may be any of the four formats
    // BackBufferFormatOk lists.
    if (p->Windowed ? (p->BackBufferFormat != display && p->BackBufferFormat != D3DFMT_UNKNOWN)
                    : !BackBufferFormatOk(p->BackBufferFormat))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

void FillCaps(D3DDEVTYPE type, D3DCAPS8* caps) {
    // Zeroing first means every capability not set below reads as zero.
    std::memset(caps, 0, sizeof *caps);
    caps->DeviceType = type;
    caps->AdapterOrdinal = 0;
    caps->PresentationIntervals = Environment().adapter.presentationIntervals;
    caps->MaxTextureWidth = qv::gfx::kMaxSurfaceSide;
    caps->MaxTextureHeight = qv::gfx::kMaxSurfaceSide;
    caps->MaxPrimitiveCount = kMaxPrimitives;
    caps->VertexShaderVersion = D3DVS_VERSION(1, 1);
    // Matches the 96 four-float registers that SetVertexShaderConstant bounds-checks against.
    caps->MaxVertexShaderConst = 96;
    caps->PixelShaderVersion = D3DPS_VERSION(1, 1);
}

// One texture-stage argument: the texel, or a constant byte per channel.
struct Arg {
    bool texel;
    unsigned k[4];  // b, g, r, a
};

// Turns one stage argument into either a texel marker or four constant bytes. ok is only ever
// cleared here, never set, so one unsupported argument among the six DrawSpriteQuad resolves fails
// the whole draw. An argument carrying modifier bits equals none of the cases and fails too.
Arg ArgOf(DWORD arg, D3DCOLOR diffuse, D3DCOLOR factor, bool& ok) {
    Arg a{false, {0, 0, 0, 0}};
    D3DCOLOR c = 0;
    switch (arg) {
        case D3DTA_TEXTURE:
            a.texel = true;
            return a;
        case D3DTA_DIFFUSE:
        case D3DTA_CURRENT:
            c = diffuse;
            break;  // stage 0: current is the diffuse colour
        case D3DTA_TFACTOR:
            c = factor;
            break;
        default:
            ok = false;
            return a;
    }
    // Byte i of the colour goes to lane i, lowest byte first: 0x80FF0000 gives k = {0, 0, 255,
    // 128}.
    for (int i = 0; i < 4; ++i) a.k[i] = (c >> (8 * i)) & 0xFFu;
    return a;
}

// Lanes [first, last] of the combine for one operation: c = (t * mul + add) / 255.
bool ResolveOp(DWORD op, const Arg& a0, const Arg& a1, const Arg& a2, D3DCOLOR diffuse, int first,
               int last, qv::gfx::ColourCombine& out) {
    // Every lane gets a texel multiplier and a constant so the sprite combine needs only t * mul +
    // add. For example, MODULATE of texture by a diffuse lane of 128 gives mul 128, add 0, so a
    // texel of 200 becomes 200 * 128 / 255, about 100.
    for (int i = first; i <= last; ++i) {
        unsigned mul = 0, add = 0;
        // A selected texel passes through unchanged (mul 255, add 0); a selected constant
        // contributes k * 255, which the final division by 255 returns to k.
        auto select = [&](const Arg& a) {
            if (a.texel)
                mul = 255;
            else
                add = a.k[i] * 255;
        };
        switch (op) {
            case D3DTOP_DISABLE:
                // Stage 0 disabled still outputs the diffuse colour; mul stays 0, so the texture
                // has no effect.
                add = ((diffuse >> (8 * i)) & 0xFFu) * 255;
                break;
            case D3DTOP_SELECTARG1:
                select(a1);
                break;
            case D3DTOP_SELECTARG2:
                select(a2);
                break;
            case D3DTOP_MODULATE:
                // Texture times texture would need t * t, which a combine linear in t cannot
                // express, so it is rejected.
                if (a1.texel && a2.texel) return false;
                if (a1.texel)
                    mul = a2.k[i];
                else if (a2.texel)
                    mul = a1.k[i];
                else
                    add = a1.k[i] * a2.k[i];
                break;
            case D3DTOP_LERP: {
                // The blend factor must be a constant per lane; a texel factor cannot be folded
                // into mul and add.
                if (a0.texel) return false;
                const unsigned f = a0.k[i];
                // Example with f = 64, texel in arg1 and arg2 = 255: mul 64, add 191 * 255, so a
                // texel of 0 yields 191 and a texel of 255 yields 255.
                if (a1.texel && a2.texel)
                    mul = 255;
                else if (a1.texel) {
                    mul = f;
                    add = (255 - f) * a2.k[i];
                } else if (a2.texel) {
                    mul = 255 - f;
                    add = f * a1.k[i];
                } else
                    add = f * a1.k[i] + (255 - f) * a2.k[i];
                break;
            }
            default:
                return false;
        }
        // Neither value can exceed 255 * 255 = 65025 in any branch above, so both fit in 16 bits.
        out.mul[i] = static_cast<std::uint16_t>(mul);
        out.add[i] = static_cast<std::uint16_t>(add);
    }
    return true;
}

}  // namespace

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    // The fault flag lets a test force creation failure even with the correct version.
    if (sdkVersion != D3D_SDK_VERSION || Environment().faults.direct3DCreate) return nullptr;
    return new IDirect3D8();
}

HRESULT IDirect3D8::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) const {
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    *mode = Environment().adapter.displayMode;
    return D3D_OK;
}

HRESULT IDirect3D8::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) const {
    if (adapter != 0 || !caps || !KnownDeviceType(type)) return D3DERR_INVALIDCALL;
    const auto& a = Environment().adapter;
    // The type must be present in the adapter's device types and must not be marked to fail its
    // caps query; either case gives NOTAVAILABLE, not INVALIDCALL.
    if (!(a.deviceTypes & qv::gfx::DeviceTypeBit(type)) ||
        (a.capsFailTypes & qv::gfx::DeviceTypeBit(type)))
        return D3DERR_NOTAVAILABLE;
    FillCaps(type, caps);
    return D3D_OK;
}

HRESULT IDirect3D8::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                 DWORD behaviorFlags, D3DPRESENT_PARAMETERS* params,
                                 IDirect3DDevice8** device) {
    auto& env = Environment();
    HRESULT hr = D3D_OK;
    // Exactly one vertex-processing flag must be given; combining two gives a value equal to none
    // of the three, which is rejected below.
    const DWORD vp =
        behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                         D3DCREATE_MIXED_VERTEXPROCESSING);
    // The checks run in a fixed order and only the first failure's code is kept. Non-software
    // processing needs adapter support, and a pure device additionally needs hardware processing
    // and adapter support; the parameters are checked last.
    if (!device || adapter != 0 || !KnownDeviceType(type) ||
        (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
         vp != D3DCREATE_MIXED_VERTEXPROCESSING))
        hr = D3DERR_INVALIDCALL;
    else if (!(env.adapter.deviceTypes & qv::gfx::DeviceTypeBit(type)))
        hr = D3DERR_NOTAVAILABLE;
    else if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !env.adapter.hardwareVertexProcessing)
        hr = D3DERR_INVALIDCALL;
    else if ((behaviorFlags & D3DCREATE_PUREDEVICE) &&
             (vp != D3DCREATE_HARDWARE_VERTEXPROCESSING || !env.adapter.pureDevice))
        hr = D3DERR_INVALIDCALL;
    else
        hr = CheckParameters(params);
    // The out pointer is cleared on every call that supplies one, so a failed call never leaves a
    // stale device there.
    if (device) *device = nullptr;
    if (SUCCEEDED(hr)) {
        // The device holds a reference on this object, released in its destructor.
        AddRef();
        *device = new IDirect3DDevice8(this, type, behaviorFlags, focusWindow, *params);
    }
    // Every attempt, failed or not, is recorded for tests to inspect.
    env.createAttempts.push_back({type, behaviorFlags, hr});
    return hr;
}

IDirect3DDevice8::IDirect3DDevice8(IDirect3D8* owner, D3DDEVTYPE type, DWORD behaviorFlags,
                                   HWND focusWindow, const D3DPRESENT_PARAMETERS& params)
    : owner_(owner),
      type_(type),
      behaviorFlags_(behaviorFlags),
      focusWindow_(focusWindow),
      params_(params),
      lossesSeen_(Environment().focusLosses) {
    // The back buffer must exist before any drawing or presenting; the states start at their
    // defaults.
    MakeBackBuffer(params);
    SetDefaultStates();
}

IDirect3DDevice8::~IDirect3DDevice8() {
    // Drops the back buffer reference and the owner reference taken in CreateDevice.
    if (backBuffer_) backBuffer_->Release();
    owner_->Release();
}

HRESULT IDirect3DDevice8::MakeBackBuffer(const D3DPRESENT_PARAMETERS& p) {
    const D3DFORMAT format = p.BackBufferFormat == D3DFMT_UNKNOWN
                                 ? Environment().adapter.displayMode.Format
                                 : p.BackBufferFormat;
    const bool lockable = (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    // When the size is unchanged the existing surface is kept and only its format and lockability
    // are updated; otherwise it is replaced.
    if (backBuffer_ && backBuffer_->Width() == static_cast<int>(p.BackBufferWidth) &&
        backBuffer_->Height() == static_cast<int>(p.BackBufferHeight)) {
        backBuffer_->SetFormat(format);
        backBuffer_->SetLockable(lockable);
        return D3D_OK;
    }
    if (backBuffer_) backBuffer_->Release();
    backBuffer_ = new IDirect3DSurface8(p.BackBufferWidth, p.BackBufferHeight, format,
                                        D3DPOOL_DEFAULT, false, lockable);
    return D3D_OK;
}

void IDirect3DDevice8::SetDefaultStates() {
    // Every state not set below starts at zero.
    renderStates_.fill(0);
    renderStates_[D3DRS_FILLMODE] = 3;   // solid
    renderStates_[D3DRS_SHADEMODE] = 2;  // Gouraud
    renderStates_[D3DRS_ZWRITEENABLE] = TRUE;
    renderStates_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    renderStates_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    renderStates_[D3DRS_CULLMODE] = D3DCULL_CCW;
    renderStates_[D3DRS_ALPHABLENDENABLE] = FALSE;
    renderStates_[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    renderStates_[D3DRS_LIGHTING] = TRUE;
    for (std::size_t s = 0; s < stageStates_.size(); ++s) {
        auto& st = stageStates_[s];
        st.fill(0);
        // Stage 0 modulates the texture by the current (diffuse) colour and takes alpha from the
        // texture; all later stages are disabled.
        st[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        st[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        st[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        st[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        st[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        st[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        st[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        st[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    }
    // With vertex shader 0, DrawPrimitiveUP fails until a caller sets the screen-vertex format.
    vertexShader_ = 0;
    pixelShader_ = 0;
}

bool IDirect3DDevice8::IsLost() const {
    // A windowed device is never lost. A full-screen one is lost once the process-wide focus-loss
    // count moves past the count this device last saw, which Reset brings back in step.
    return !params_.Windowed && Environment().focusLosses != lossesSeen_;
}

HRESULT IDirect3DDevice8::TestCooperativeLevel() const {
    if (!IsLost()) return D3D_OK;
    // Lost with the window active means Reset can succeed now; lost with the window inactive means
    // the caller must keep waiting.
    return Environment().windowActive ? D3DERR_DEVICENOTRESET : D3DERR_DEVICELOST;
}

HRESULT IDirect3DDevice8::GetDeviceCaps(D3DCAPS8* caps) const {
    if (!caps) return D3DERR_INVALIDCALL;
    FillCaps(type_, caps);
    return D3D_OK;
}

HRESULT IDirect3DDevice8::Reset(D3DPRESENT_PARAMETERS* params) {
    const auto& env = Environment();
    // Reset is refused only while lost and inactive; a device that is not lost can always be
    // reset.
    if (IsLost() && !env.windowActive) return D3DERR_DEVICELOST;
    if (env.faults.reset) return D3DERR_INVALIDCALL;
    // Parameters are validated before anything is changed, so a failing Reset leaves the device
    // exactly as it was.
    const HRESULT hr = CheckParameters(params);
    if (FAILED(hr)) return hr;
    params_ = *params;
    MakeBackBuffer(params_);
    // Shader selections return to 0, but created shaders stay in their maps and remain usable.
    SetDefaultStates();
    inScene_ = false;
    // Taking the current loss count is what makes IsLost report false again.
    lossesSeen_ = env.focusLosses;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::Present(const RECT* sourceRect, const RECT* destRect, HWND overrideWindow,
                                  const void* dirtyRegion) {
    // Only whole-buffer presentation to the device's own window is supported; any of the four
    // arguments given fails.
    if (sourceRect || destRect || overrideWindow || dirtyRegion) return D3DERR_INVALIDCALL;
    const auto& env = Environment();
    // Loss is reported before the injected fault, so a lost device yields DEVICELOST even with the
    // present fault set.
    if (IsLost()) return D3DERR_DEVICELOST;
    if (env.faults.present) return D3DERR_INVALIDCALL;
    // Without a presenter the frame is dropped but the call still succeeds. The device window is
    // used when set, otherwise the focus window.
    if (env.presenter) {
        const qv::gfx::FrameView frame{
            backBuffer_->Row(0),   backBuffer_->Width(),
            backBuffer_->Height(), backBuffer_->Pitch(),
            params_.Windowed != 0, params_.hDeviceWindow ? params_.hDeviceWindow : focusWindow_};
        env.presenter->Show(frame);
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetRenderTarget(IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (Environment().faults.getRenderTarget) return D3DERR_INVALIDCALL;
    // The caller receives its own reference and must release it.
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                             IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > qv::gfx::kMaxSurfaceSide ||
        height > qv::gfx::kMaxSurfaceSide || !BackBufferFormatOk(format))
        return D3DERR_INVALIDCALL;
    // Arguments are validated before the fault flag, so bad arguments stay INVALIDCALL even with
    // the fault set.
    if (Environment().faults.createImageSurface) return D3DERR_OUTOFVIDEOMEMORY;
    *surface = new IDirect3DSurface8(width, height, format, D3DPOOL_SYSTEMMEM, false, true);
    return D3D_OK;
}

HRESULT IDirect3DDevice8::CopyRects(IDirect3DSurface8* source, const RECT* rects, UINT count,
                                    IDirect3DSurface8* dest, const POINT* points) {
    // Both surfaces must share a format, and a surface cannot copy onto itself, so no copy ever
    // overlaps its own source.
    if (!source || !dest || source == dest || source->Format() != dest->Format())
        return D3DERR_INVALIDCALL;
    const RECT whole{0, 0, source->Width(), source->Height()};
    // A null rectangle list means one rectangle covering the whole source; if points are given,
    // points[0] is still read.
    if (!rects) count = 1;
    if (count == 0 || count > 4096) return D3DERR_INVALIDCALL;
    // Check every rectangle before copying any.
    for (UINT i = 0; i < count; ++i) {
        const RECT r = rects ? rects[i] : whole;
        const POINT p = points ? points[i] : POINT{r.left, r.top};
        if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
            r.right > source->Width() || r.bottom > source->Height())
            return D3DERR_INVALIDCALL;
        // The rectangle must fit at the point: with a destination 100 wide and a rectangle 30
        // wide, p.x may be 0 to 70.
        if (p.x < 0 || p.y < 0 || p.x > dest->Width() - (r.right - r.left) ||
            p.y > dest->Height() - (r.bottom - r.top))
            return D3DERR_INVALIDCALL;
    }
    // This second pass starts only after every rectangle passed the first, so an invalid later
    // rectangle leaves the destination untouched.
    for (UINT i = 0; i < count; ++i) {
        const RECT r = rects ? rects[i] : whole;
        const POINT p = points ? points[i] : POINT{r.left, r.top};
        // Rows are copied as 4 bytes per pixel; Row returns 32-bit pixels, so the x offsets count
        // pixels.
        for (int y = r.top; y < r.bottom; ++y)
            std::memcpy(dest->Row(p.y + y - r.top) + p.x, source->Row(y) + r.left,
                        static_cast<std::size_t>(r.right - r.left) * 4);
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice8::CreateVertexBuffer(UINT length, DWORD /*usage*/, DWORD fvf, D3DPOOL pool,
                                             IDirect3DVertexBuffer8** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // Length must be 1 to 2^24 bytes; the usage flags are ignored.
    if (length == 0 || length > (1u << 24) || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    *buffer = new IDirect3DVertexBuffer8(length, fvf);
    return D3D_OK;
}

HRESULT IDirect3DDevice8::BeginScene() {
    // Scenes cannot nest; Reset clears the flag, so a scene left open before a Reset does not
    // block the next BeginScene.
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour,
                                float /*z*/, DWORD /*stencil*/) {
    // Argument errors are reported even when the call would otherwise do nothing.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) || (count > 0 && !rects))
        return D3DERR_INVALIDCALL;  // there is no depth or stencil buffer
    // Without the target flag, or while lost, the call succeeds without touching the back buffer.
    if (!(flags & D3DCLEAR_TARGET) || IsLost()) return D3D_OK;
    IDirect3DSurface8& bb = *backBuffer_;
    auto fill = [&](int x1, int y1, int x2, int y2) {
        // Each rectangle is clipped to the back buffer, with x2 and y2 exclusive: on a buffer 40
        // wide, x from -10 to 50 clears 0 to 40. A rectangle clipped to nothing is skipped.
        x1 = std::max(x1, 0);
        y1 = std::max(y1, 0);
        x2 = std::min(x2, bb.Width());
        y2 = std::min(y2, bb.Height());
        if (x1 >= x2 || y1 >= y2) return;
        // One row filled, the others copied from it: the copy runs at memory speed.
        std::uint32_t* first = bb.Row(y1) + x1;
        std::fill(first, first + (x2 - x1), colour);
        const std::size_t bytes = static_cast<std::size_t>(x2 - x1) * sizeof(std::uint32_t);
        for (int y = y1 + 1; y < y2; ++y) std::memcpy(bb.Row(y) + x1, first, bytes);
    };
    if (count == 0)
        fill(0, 0, bb.Width(), bb.Height());
    else
        for (DWORD i = 0; i < count; ++i) fill(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // Any value is stored; unsupported combinations surface only when a draw interprets them, such
    // as BlendOf rejecting a blend.
    if (state >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
    renderStates_[state] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) const {
    if (state >= kD3DRenderStateCount || !value) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                               DWORD value) {
    if (stage >= kD3DTextureStageCount || type >= kD3DTextureStageStateCount)
        return D3DERR_INVALIDCALL;
    stageStates_[stage][type] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                               DWORD* value) const {
    if (stage >= kD3DTextureStageCount || type >= kD3DTextureStageStateCount || !value)
        return D3DERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return D3D_OK;
}

namespace {
// The blend of the current render states, or false for one this device does not draw.
bool BlendOf(const std::array<DWORD, kD3DRenderStateCount>& rs, qv::gfx::BlendMode& mode) {
    mode = qv::gfx::BlendMode::kReplace;
    // With blending off the source replaces the target whatever the blend factors are.
    if (!rs[D3DRS_ALPHABLENDENABLE]) return true;
    const DWORD src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
    if (src == D3DBLEND_SRCALPHA && dst == D3DBLEND_INVSRCALPHA) {
        mode = qv::gfx::BlendMode::kSrcAlpha;
        return true;
    }
    // ONE/ZERO with blending on is plain replacement, which mode already holds; any other pair is
    // undrawable and fails the draw.
    return src == D3DBLEND_ONE && dst == D3DBLEND_ZERO;
}
}  // namespace

HRESULT IDirect3DDevice8::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount,
                                          const void* vertices, UINT stride) {
    // Triangle lists read 3 * primitiveCount vertices and strips primitiveCount + 2; the caller's
    // buffer must hold that many.
    if (!vertices || stride != kScreenVertexSize || vertexShader_ != kFvfScreenVertex ||
        primitiveCount == 0 || primitiveCount > kMaxPrimitives ||
        (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP))
        return D3DERR_INVALIDCALL;
    qv::gfx::BlendMode blend;
    // Validation precedes the loss check, so invalid calls fail even while the device is lost, and
    // valid ones then succeed without drawing.
    if (!BlendOf(renderStates_, blend)) return D3DERR_INVALIDCALL;
    if (IsLost()) return D3D_OK;
    qv::gfx::PixelProgram* shader = nullptr;
    if (pixelShader_ != 0) {
        const auto it = pixelShaders_.find(pixelShader_);
        if (it == pixelShaders_.end()) return D3DERR_INVALIDCALL;
        shader = it->second.get();
        // Constants are bound before the pass-through test, so the program sees the current
        // constants either way.
        shader->Bind(psConstants_);
        // A pass-through program is dropped, and the triangle is drawn from vertex colours alone.
        if (shader->PassesThrough()) shader = nullptr;
    }
    const DWORD cull = renderStates_[D3DRS_CULLMODE];
    // CW culls clockwise triangles (sign 1) and CCW culls counter-clockwise ones (sign -1); any
    // other mode culls nothing.
    const int cullSign = cull == D3DCULL_CW ? 1 : (cull == D3DCULL_CCW ? -1 : 0);
    const auto* bytes = static_cast<const std::uint8_t*>(vertices);
    auto vertex = [&](UINT i) {
        qv::gfx::ScreenVertex v;
        // Copying the bytes means the caller's buffer needs no particular alignment.
        std::memcpy(&v, bytes + static_cast<std::size_t>(i) * kScreenVertexSize, sizeof v);
        return v;
    };
    const qv::gfx::PixelView target{backBuffer_->Row(0), backBuffer_->Width(),
                                    backBuffer_->Height(), backBuffer_->Pitch()};
    for (UINT p = 0; p < primitiveCount; ++p) {
        qv::gfx::ScreenVertex a, b, c;
        if (type == D3DPT_TRIANGLELIST) {
            a = vertex(3 * p), b = vertex(3 * p + 1), c = vertex(3 * p + 2);
        } else if (p % 2 == 0) {
            a = vertex(p), b = vertex(p + 1), c = vertex(p + 2);
        } else {
            // Odd strip triangles keep the winding of the even ones.
            a = vertex(p + 1), b = vertex(p), c = vertex(p + 2);
        }
        if (cullSign != 0) {
            // For a(0,0), b(10,0), c(0,10) the area is 100, so that triangle is clockwise: culled
            // under CW, drawn under the default CCW. A zero-area triangle is never culled.
            const double area = (double(b.x) - a.x) * (double(c.y) - a.y) -
                                (double(b.y) - a.y) * (double(c.x) - a.x);
            // On the y-down screen a positive area runs clockwise.
            if ((cullSign > 0 && area > 0) || (cullSign < 0 && area < 0)) continue;
        }
        // Odd strip triangles use vertices p+1, p, p+2; for p = 1 that is 2, 1, 3.
        qv::gfx::DrawTriangle(target, a, b, c, shader, blend);
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice8::DrawSpriteQuad(IDirect3DTexture8* texture,
                                         const qv::gfx::SpriteGeometry& geometry, D3DCOLOR colour) {
    if (!texture) return D3DERR_INVALIDCALL;
    qv::gfx::BlendMode blend;
    if (!BlendOf(renderStates_, blend)) return D3DERR_INVALIDCALL;
    const auto& st = stageStates_[0];
    const D3DCOLOR factor = renderStates_[D3DRS_TEXTUREFACTOR];
    bool ok = true;
    // The sprite colour stands in for the diffuse colour wherever an argument names diffuse or
    // current.
    const Arg c0 = ArgOf(st[D3DTSS_COLORARG0], colour, factor, ok);
    const Arg c1 = ArgOf(st[D3DTSS_COLORARG1], colour, factor, ok);
    const Arg c2 = ArgOf(st[D3DTSS_COLORARG2], colour, factor, ok);
    const Arg a0 = ArgOf(st[D3DTSS_ALPHAARG0], colour, factor, ok);
    const Arg a1 = ArgOf(st[D3DTSS_ALPHAARG1], colour, factor, ok);
    const Arg a2 = ArgOf(st[D3DTSS_ALPHAARG2], colour, factor, ok);
    qv::gfx::ColourCombine combine{};
    // Lanes 0 to 2 come from the colour operation and lane 3 from the alpha operation, both
    // written into one combine.
    if (!ok || !ResolveOp(st[D3DTSS_COLOROP], c0, c1, c2, colour, 0, 2, combine) ||
        !ResolveOp(st[D3DTSS_ALPHAOP], a0, a1, a2, colour, 3, 3, combine))
        return D3DERR_INVALIDCALL;
    // As with DrawPrimitiveUP, state errors are reported first and a lost device then skips the
    // draw with success.
    if (IsLost()) return D3D_OK;
    // Only the texture's top level is sampled.
    const IDirect3DSurface8& tex = texture->Level0();
    const qv::gfx::PixelView target{backBuffer_->Row(0), backBuffer_->Width(),
                                    backBuffer_->Height(), backBuffer_->Pitch()};
    const qv::gfx::TexelView texels{tex.Row(0), tex.Width(), tex.Height(), tex.Pitch()};
    qv::gfx::DrawSprite(target, texels, geometry, combine, blend);
    return D3D_OK;
}

HRESULT IDirect3DDevice8::CreateVertexShader(const DWORD* declaration, const DWORD* function,
                                             DWORD* handle, DWORD /*usage*/) {
    if (!declaration || !function || !handle) return D3DERR_INVALIDCALL;
    // The declaration must end with D3DVSD_END within its first 64 tokens; otherwise the call
    // fails.
    std::size_t d = 0;
    while (d < 64 && declaration[d] != D3DVSD_END) ++d;
    if (d == 64) return D3DERR_INVALIDCALL;
    // A count of zero means the function was rejected; otherwise the first n tokens are stored.
    const std::size_t n = qv::gfx::CheckVertexShader(function);
    if (n == 0) return D3DERR_INVALIDCALL;
    if (Environment().faults.createVertexShader) return D3DERR_OUTOFVIDEOMEMORY;
    // Odd handles, so none can be taken for a vertex format.
    const DWORD h = (nextHandle_++ << 1) | 1u;
    // The handle counter is shared with CreatePixelShader, so the first shader of either kind gets
    // 3, the next 5, and no handle is reused across the two maps.
    vertexShaders_[h].assign(function, function + n);
    *handle = h;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetVertexShader(DWORD handle) {
    // An even handle is taken as a vertex format code and stored without checking; an odd one must
    // name a created shader.
    if ((handle & 1u) && !vertexShaders_.count(handle)) return D3DERR_INVALIDCALL;
    vertexShader_ = handle;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetVertexShader(DWORD* handle) const {
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = vertexShader_;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::DeleteVertexShader(DWORD handle) {
    if (vertexShaders_.erase(handle) == 0) return D3DERR_INVALIDCALL;
    // Deleting the shader in use clears the selection, so later draws fail rather than use a
    // missing shader.
    if (vertexShader_ == handle) vertexShader_ = 0;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
    // Each register is four floats (16 bytes). Writing the bound as count > size - reg avoids
    // overflowing reg + count: with 96 registers, reg 90 allows a count of up to 6. A count of 0
    // copies nothing and succeeds.
    if (!data || reg >= vsConstants_.size() || count > vsConstants_.size() - reg)
        return D3DERR_INVALIDCALL;
    std::memcpy(vsConstants_[reg].data(), data, static_cast<std::size_t>(count) * 16);
    return D3D_OK;
}

HRESULT IDirect3DDevice8::CreatePixelShader(const DWORD* function, DWORD* handle) {
    if (!function || !handle) return D3DERR_INVALIDCALL;
    auto program = qv::gfx::PixelProgram::Load(function);
    if (!program) return D3DERR_INVALIDCALL;
    if (Environment().faults.createPixelShader) return D3DERR_OUTOFVIDEOMEMORY;
    const DWORD h = (nextHandle_++ << 1) | 1u;
    pixelShaders_[h] = std::move(program);
    *handle = h;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetPixelShader(DWORD handle) {
    // After this, GetPixelShader reports 0 for either spelling of no shader.
    if (handle == 0xFFFFFFFFu) handle = 0;
    if (handle != 0 && !pixelShaders_.count(handle)) return D3DERR_INVALIDCALL;
    pixelShader_ = handle;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetPixelShader(DWORD* handle) const {
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = pixelShader_;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::DeletePixelShader(DWORD handle) {
    if (pixelShaders_.erase(handle) == 0) return D3DERR_INVALIDCALL;
    // As with vertex shaders, deleting the shader in use returns the device to no pixel shader.
    if (pixelShader_ == handle) pixelShader_ = 0;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) {
    if (!data || reg >= psConstants_.size() || count > psConstants_.size() - reg)
        return D3DERR_INVALIDCALL;
    std::memcpy(psConstants_[reg].data(), data, static_cast<std::size_t>(count) * 16);
    return D3D_OK;
}

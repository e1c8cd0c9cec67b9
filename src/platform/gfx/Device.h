// The Direct3D 8 object and device: a software device that draws at once into an A8R8G8B8
// back buffer of its own and hands each presented frame to the installed presenter.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/gfx/D3DTypes.h"
#include "platform/gfx/D3DUnknown.h"
#include "platform/gfx/Surface.h"

struct D3DRECT {
    std::int32_t x1;
    std::int32_t y1;
    std::int32_t x2;
    std::int32_t y2;
};

namespace qv::gfx {
class PixelProgram;
struct SpriteGeometry;
}  // namespace qv::gfx

class IDirect3DDevice8;

class IDirect3D8 : public D3DUnknown {
  public:
    UINT GetAdapterCount() const { return 1; }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) const;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) const;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device);

  private:
    ~IDirect3D8() override = default;
};

// Null when the version is not 220 or creation is made to fail.
IDirect3D8* Direct3DCreate8(UINT sdkVersion);

class IDirect3DDevice8 : public D3DUnknown {
  public:
    IDirect3DDevice8(IDirect3D8* owner, D3DDEVTYPE type, DWORD behaviorFlags, HWND focusWindow,
                     const D3DPRESENT_PARAMETERS& params);

    HRESULT TestCooperativeLevel() const;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) const;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params);
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND overrideWindow,
                    const void* dirtyRegion);

    HRESULT GetRenderTarget(IDirect3DSurface8** surface);
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                               IDirect3DSurface8** surface);
    // Copies rectangles (null: the whole source) to points of the destination (null: the same
    // places); every rectangle must lie inside both surfaces.
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* rects, UINT count,
                      IDirect3DSurface8* dest, const POINT* points);
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer);

    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                  DWORD stencil);

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) const;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) const;

    // Pre-transformed coloured vertices (D3DFVF_XYZRHW | D3DFVF_DIFFUSE, stride 20) only.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                            UINT stride);

    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                               DWORD usage);
    HRESULT SetVertexShader(DWORD handle);
    HRESULT GetVertexShader(DWORD* handle) const;
    HRESULT DeleteVertexShader(DWORD handle);
    HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count);
    HRESULT CreatePixelShader(const DWORD* function, DWORD* handle);
    // 0 and 0xFFFFFFFF both mean no pixel shader.
    HRESULT SetPixelShader(DWORD handle);
    HRESULT GetPixelShader(DWORD* handle) const;
    HRESULT DeletePixelShader(DWORD handle);
    HRESULT SetPixelShaderConstant(DWORD reg, const void* data, DWORD count);

    // For the sprite object: one quad through the current texture-stage and blend states.
    HRESULT DrawSpriteQuad(IDirect3DTexture8* texture, const qv::gfx::SpriteGeometry& geometry,
                           D3DCOLOR colour);

    // For tests and the window service.
    IDirect3DSurface8& BackBuffer() { return *backBuffer_; }
    const D3DPRESENT_PARAMETERS& Parameters() const { return params_; }
    D3DDEVTYPE DeviceType() const { return type_; }
    DWORD BehaviorFlags() const { return behaviorFlags_; }
    std::size_t VertexShaderCount() const { return vertexShaders_.size(); }
    std::size_t PixelShaderCount() const { return pixelShaders_.size(); }
    bool InScene() const { return inScene_; }

  private:
    ~IDirect3DDevice8() override;
    bool IsLost() const;
    void SetDefaultStates();
    HRESULT MakeBackBuffer(const D3DPRESENT_PARAMETERS& params);

    IDirect3D8* owner_;
    D3DDEVTYPE type_;
    DWORD behaviorFlags_;
    HWND focusWindow_;
    D3DPRESENT_PARAMETERS params_;
    IDirect3DSurface8* backBuffer_ = nullptr;
    std::uint32_t lossesSeen_;
    bool inScene_ = false;

    std::array<DWORD, kD3DRenderStateCount> renderStates_{};
    std::array<std::array<DWORD, kD3DTextureStageStateCount>, kD3DTextureStageCount> stageStates_{};

    DWORD vertexShader_ = 0;
    DWORD pixelShader_ = 0;
    DWORD nextHandle_ = 1;
    std::map<DWORD, std::vector<DWORD>> vertexShaders_;
    std::map<DWORD, std::unique_ptr<qv::gfx::PixelProgram>> pixelShaders_;
    std::array<std::array<float, 4>, 96> vsConstants_{};
    std::array<std::array<float, 4>, 8> psConstants_{};
};

// The Direct3D 8 and D3DX 8 names the game draws with: result codes, formats, states, the
// present parameters, capabilities and the small value types. Declared from what the game uses
// of them; the values are the ones the game's data and code expect.
#pragma once

#include <cstdint>

#include "platform/common/Win32Types.h"

using D3DCOLOR = std::uint32_t;
using INT = std::int32_t;
using FLOAT = float;

// Packs four channels into one 32-bit value with alpha highest, each cut to its low 8 bits first:
// D3DCOLOR_ARGB(255, 16, 32, 48) is 0xFF102030, and an alpha of 0x1FF counts as 0xFF.
inline constexpr D3DCOLOR D3DCOLOR_ARGB(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                        std::uint32_t b) {
    return ((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}

// Result codes.
inline constexpr HRESULT D3D_OK = 0;
// Every error code below shares the high half 0x88760000 and differs only in the low bits; 2156,
// which is 0x86C, gives 0x8876086C for D3DERR_INVALIDCALL. No code made here can equal D3D_OK,
// which is zero.
inline constexpr HRESULT MakeD3DResult(std::uint32_t code) {
    return static_cast<HRESULT>(0x88760000u | code);
}
inline constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeD3DResult(2072);
inline constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeD3DResult(2087);
inline constexpr HRESULT D3DERR_NOTFOUND = MakeD3DResult(2150);
inline constexpr HRESULT D3DERR_MOREDATA = MakeD3DResult(2151);
inline constexpr HRESULT D3DERR_DEVICELOST = MakeD3DResult(2152);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = MakeD3DResult(2153);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = MakeD3DResult(2154);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeD3DResult(380);
inline constexpr HRESULT D3DERR_INVALIDDEVICE = MakeD3DResult(2155);
inline constexpr HRESULT D3DERR_INVALIDCALL = MakeD3DResult(2156);
inline constexpr HRESULT D3DXERR_INVALIDDATA = MakeD3DResult(2905);

inline constexpr UINT D3D_SDK_VERSION = 220;
inline constexpr UINT D3DADAPTER_DEFAULT = 0;
// All bits set. Like 0, the texture loaders take it to mean that the size or mip count comes from
// the file itself.
inline constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;

// Only these formats are named. The texture loaders store a file as A8R8G8B8 when it has alpha,
// else as X8R8G8B8, and refuse any requested format other than A8R8G8B8 or D3DFMT_UNKNOWN.
enum D3DFORMAT : std::uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
};

enum D3DDEVTYPE : std::uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };

// The texture loaders put every top level in D3DPOOL_MANAGED, whatever pool the caller names.
enum D3DPOOL : std::uint32_t {
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

enum D3DRESOURCETYPE : std::uint32_t {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VERTEXBUFFER = 6,
};

enum D3DMULTISAMPLE_TYPE : std::uint32_t { D3DMULTISAMPLE_NONE = 0 };

enum D3DSWAPEFFECT : std::uint32_t {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};

enum D3DPRIMITIVETYPE : std::uint32_t {
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
};

// Behaviour flags of CreateDevice.
inline constexpr DWORD D3DCREATE_PUREDEVICE = 0x00000010u;
inline constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020u;
inline constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x00000040u;
inline constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x00000080u;

inline constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x00000001u;

// Every interval except DEFAULT is its own bit, so a capability's PresentationIntervals can hold
// several ORed together. DEFAULT is zero and cannot be tested as a bit.
inline constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0x00000000u;
inline constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x00000001u;
inline constexpr UINT D3DPRESENT_INTERVAL_TWO = 0x00000002u;
inline constexpr UINT D3DPRESENT_INTERVAL_THREE = 0x00000004u;
inline constexpr UINT D3DPRESENT_INTERVAL_FOUR = 0x00000008u;
inline constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

inline constexpr DWORD D3DCLEAR_TARGET = 0x00000001u;
inline constexpr DWORD D3DCLEAR_ZBUFFER = 0x00000002u;
inline constexpr DWORD D3DCLEAR_STENCIL = 0x00000004u;

inline constexpr DWORD D3DLOCK_READONLY = 0x00000010u;

// Vertex formats: pre-transformed position and diffuse colour.
inline constexpr DWORD D3DFVF_XYZRHW = 0x004u;
inline constexpr DWORD D3DFVF_DIFFUSE = 0x040u;

// Texture filters of D3DX texture loading.
inline constexpr DWORD D3DX_FILTER_NONE = 1u << 0;
// From NONE to BOX the low bits hold one number, not flags: POINT | LINEAR equals LINEAR, so
// compare these values instead of testing bits. Only DITHER is a separate bit that can be ORed on
// top. The texture loaders ignore the filter arguments.
inline constexpr DWORD D3DX_FILTER_POINT = 2u;
inline constexpr DWORD D3DX_FILTER_LINEAR = 3u;
inline constexpr DWORD D3DX_FILTER_TRIANGLE = 4u;
inline constexpr DWORD D3DX_FILTER_BOX = 5u;
inline constexpr DWORD D3DX_FILTER_DITHER = 0x00080000u;

// A sparse subset of state numbers. The largest, 137, stays under kD3DRenderStateCount, so a
// 256-entry table can be indexed directly by any of them.
enum D3DRENDERSTATETYPE : std::uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_LIGHTING = 137,
};
inline constexpr std::uint32_t kD3DRenderStateCount = 256;

enum D3DTEXTURESTAGESTATETYPE : std::uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
};
// Every stage state named here is below 32 and every stage index below 8, so a
// kD3DTextureStageCount by kD3DTextureStageStateCount table covers them all.
inline constexpr std::uint32_t kD3DTextureStageStateCount = 32;
inline constexpr std::uint32_t kD3DTextureStageCount = 8;

enum D3DTEXTUREOP : std::uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_LERP = 26,
};

// Texture-stage arguments.
inline constexpr DWORD D3DTA_DIFFUSE = 0x00000000u;
inline constexpr DWORD D3DTA_CURRENT = 0x00000001u;
inline constexpr DWORD D3DTA_TEXTURE = 0x00000002u;
inline constexpr DWORD D3DTA_TFACTOR = 0x00000003u;

enum D3DBLEND : std::uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
};

enum D3DCULL : std::uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

enum D3DTEXTUREFILTERTYPE : std::uint32_t {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
};

// Shader version tokens as the capabilities report them.
inline constexpr DWORD D3DVS_VERSION(DWORD major, DWORD minor) {
    // The prefix tells a vertex shader from a pixel shader, major sits from bit 8 up, and minor in
    // bits 0 to 7: D3DVS_VERSION(1, 1) is 0xFFFE0101 and D3DPS_VERSION(1, 4) is 0xFFFF0104. While
    // minor stays below 256, tokens of one kind compare in version order as plain numbers.
    return 0xFFFE0000u | (major << 8) | minor;
}
inline constexpr DWORD D3DPS_VERSION(DWORD major, DWORD minor) {
    return 0xFFFF0000u | (major << 8) | minor;
}

// The end token of a vertex-shader declaration.
inline constexpr DWORD D3DVSD_END = 0xFFFFFFFFu;

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT FullScreen_PresentationInterval;
};

// The capabilities the game reads; the rest of the real structure is never looked at.
struct D3DCAPS8 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    UINT PresentationIntervals;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxPrimitiveCount;
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    UINT Width;
    UINT Height;
};

// Pitch is the byte distance from one row's start to the next. It can exceed the width times the
// texel size, and it is signed.
struct D3DLOCKED_RECT {
    INT Pitch;
    void* pBits;
};

// Both members start at zero, which is what Draw uses for a missing rotation centre or
// translation.
struct D3DXVECTOR2 {
    float x = 0.0f;
    float y = 0.0f;
    constexpr D3DXVECTOR2() = default;
    constexpr D3DXVECTOR2(float ax, float ay) : x(ax), y(ay) {}
};

// A colour as four floats, each 0 to 1 for a displayable value.
struct D3DXCOLOR {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
    constexpr D3DXCOLOR() = default;
    constexpr D3DXCOLOR(float ar, float ag, float ab, float aa) : r(ar), g(ag), b(ab), a(aa) {}
};

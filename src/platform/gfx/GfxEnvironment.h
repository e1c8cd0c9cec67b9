// What the graphics device sees of the machine: the adapter it pretends to be, the presenter
// that shows finished frames, the window's activation (for the simulated device loss) and the
// faults a test injects. One environment per process, read live by every device call.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/D3DTypes.h"

namespace qv::gfx {

class Presenter;

inline constexpr std::uint32_t DeviceTypeBit(D3DDEVTYPE type) {
    return 1u << static_cast<std::uint32_t>(type);
}

struct AdapterSetup {
    D3DDISPLAYMODE displayMode{1920, 1080, 60, D3DFMT_X8R8G8B8};
    // Device types that exist, and those whose GetDeviceCaps fails.
    std::uint32_t deviceTypes = DeviceTypeBit(D3DDEVTYPE_HAL) | DeviceTypeBit(D3DDEVTYPE_REF);
    std::uint32_t capsFailTypes = 0;
    UINT presentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE;
    bool hardwareVertexProcessing = true;
    bool pureDevice = true;
};

// Each flag makes its call fail for as long as it is set.
struct GfxFaults {
    bool direct3DCreate = false;  // Direct3DCreate8 gives null
    bool createSprite = false;    // D3DXCreateSprite
    bool createImageSurface = false;
    bool getRenderTarget = false;
    bool lock = false;          // LockRect of any surface
    bool reset = false;         // Reset of the device
    bool present = false;       // Present
    bool textureEx = false;     // D3DXCreateTextureFromFileExA
    bool texturePlain = false;  // D3DXCreateTextureFromFileA
    bool createVertexShader = false;
    bool createPixelShader = false;
};

struct CreateDeviceAttempt {
    D3DDEVTYPE type;
    DWORD behaviorFlags;
    HRESULT result;
};

struct GfxEnvironment {
    AdapterSetup adapter;
    GfxFaults faults;
    Presenter* presenter = nullptr;  // not owned; null shows nothing
    bool windowActive = true;
    std::uint32_t focusLosses = 0;
    std::vector<CreateDeviceAttempt> createAttempts;
};

GfxEnvironment& Environment();

// Back to the defaults above (tests call it in their set-up).
void ResetEnvironment();

// The window service reports its activation: a full-screen device becomes lost when the window
// loses the focus and can be reset once it is active again.
void NotifyWindowActivation(bool active);

}  // namespace qv::gfx

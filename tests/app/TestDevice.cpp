/*
 * Creates and releases the global Direct3D 8 object, device and sprite that tests draw with, at
 * 640x480 with one discarded back buffer, windowed or full screen. MakeDevice releases any earlier
 * set first, so it can be called again between tests.
 */
#include "app/support/TestDevice.h"

#include "app/DeviceSetup.h"

namespace qv::test {

bool MakeDevice(bool windowed) {
    // Releasing first keeps a second call from leaking the earlier object, device and sprite.
    ReleaseDevice();
    D3DObject = Direct3DCreate8(D3D_SDK_VERSION);
    if (D3DObject == nullptr) return false;
    PresentParameters = D3DPRESENT_PARAMETERS{};
    PresentParameters.BackBufferWidth = 640;
    PresentParameters.BackBufferHeight = 480;
    PresentParameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    PresentParameters.BackBufferCount = 1;
    PresentParameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    PresentParameters.Windowed = windowed ? TRUE : FALSE;
    if (FAILED(D3DObject->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                       D3DCREATE_SOFTWARE_VERTEXPROCESSING, &PresentParameters,
                                       &D3DDevice))) {
        // A failed step leaves what was already created in the globals; ReleaseDevice frees it.
        return false;
    }
    return SUCCEEDED(D3DXCreateSprite(D3DDevice, &D3DSprite));
}

// Releases in reverse order of creation, then nulls every pointer so a second call does nothing.
void ReleaseDevice() {
    if (D3DSprite) D3DSprite->Release();
    if (D3DDevice) D3DDevice->Release();
    if (D3DObject) D3DObject->Release();
    D3DSprite = nullptr;
    D3DDevice = nullptr;
    D3DObject = nullptr;
}

}  // namespace qv::test

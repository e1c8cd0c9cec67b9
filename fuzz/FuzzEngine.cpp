/*
 * Brings up, once per process, what the engine targets need: the private folder, the game's
 * services and a 640x480 windowed software device with its sprite. It also writes single-colour
 * images for texture lists to load. Any failed step aborts, so no target runs half set up.
 */
#include "FuzzEngine.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "FuzzSupport.h"
#include "app/ShellServices.h"
#include "base/DataFileCache.h"
#include "engine/Commands.h"
#include "engine/Effect.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/PlayerGameObject.h"
#include "engine/TextureDevice.h"
#include "engine/TextureResource.h"
#include "platform/gfx/D3DX.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/GfxEnvironment.h"
#include "platform/gfx/ImageCodec.h"

namespace qv::fuzz {

void StartEngine() {
    // The lambda runs only on the first call, and C++ makes that initialization happen once even
    // across threads, so later inputs reuse the same device.
    static const bool started = [] {
        Folder();
        if (InstallGameServices(BuildGameServices()) != nullptr) std::abort();
        qv::gfx::ResetEnvironment();
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (d3d == nullptr) std::abort();
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = 640;
        p.BackBufferHeight = 480;
        // The back buffer takes the display format that the reset environment reports.
        p.BackBufferFormat = qv::gfx::Environment().adapter.displayMode.Format;
        p.SwapEffect = D3DSWAPEFFECT_FLIP;
        p.Windowed = TRUE;
        if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                              &D3DDevice) != D3D_OK ||
            D3DXCreateSprite(D3DDevice, &D3DSprite) != D3D_OK) {
            std::abort();
        }
        return true;  // the device lives as long as the process
    }();
    (void)started;
}

void WriteTexture(const char* name, int width, int height) {
    std::filesystem::create_directories(Folder() + "Texture");
    // Every pixel gets the same value, so the image is one colour over width × height pixels; the
    // size_t cast keeps the product out of int.
    const std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) * height, 0xFF8040C0u);
    if (!qv::gfx::WritePngFile(Folder() + "Texture/" + name, argb.data(), width, height, width)) {
        std::abort();
    }
}

}  // namespace qv::fuzz

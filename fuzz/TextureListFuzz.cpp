// The texture list as anything at all, with the images its seed names present.
#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "engine/TextureResource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::StartEngine();
    static const bool images = [] {
        for (const char* name : {"White.png", "Strip.png", "Anim.png", "Still3.png", "Keyed.png"}) {
            qv::fuzz::WriteTexture(name, 16, 12);
        }
        return true;
    }();
    (void)images;
    qv::fuzz::WriteInput("GeneralTextureFile.txt", data, size);
    qv::fuzz::ReportingReadErrors(
        [] { TheTextureResourceMap.LoadTextureList("GeneralTextureFile.txt"); });
    TheTextureResourceMap.Clear();
    return 0;
}

// A template as anything at all, packed, read twice through the data-file cache (the second
// read comes from the cached bytes), as a stage object and as the child of an object.
#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "base/GameSystem.h"
#include "base/ReadError.h"
#include "engine/GameObject.h"
#include "engine/ObjectManager.h"

namespace {

void Read(BasicGameObject* parent) {
    ParseFileInfo info;
    try {
        if (parent != nullptr) {
            TheGameSystem.CreateChildObjectFromTemplate(parent, "T.txt", &info);
        } else {
            TheGameSystem.CreateObjectFromTemplate(&TheStageObjectManager, "T.txt", &info);
        }
    } catch (EXEP_BasicErrAtFileRead& error) {
        error.Report();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::StartEngine();
    qv::fuzz::WritePacked("Template", "T.txt", data, size);
    Read(nullptr);
    {
        BasicGameObject parent;
        Read(&parent);
    }
    qv::fuzz::ResetEngine();
    return 0;
}

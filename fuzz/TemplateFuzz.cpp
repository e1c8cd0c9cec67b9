// A template as anything at all, packed, read twice through the data-file cache (the second
// read comes from the cached bytes), as a stage object and as the child of an object.
#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "base/GameSystem.h"
#include "engine/EngineGlobals.h"
#include "engine/GameObject.h"
#include "engine/ObjectManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::StartEngine();
    qv::fuzz::WritePacked("Template", "T.txt", data, size);
    qv::fuzz::ReportingReadErrors([] {
        ParseFileInfo info;
        TheGameSystem.CreateObjectFromTemplate(&TheStageObjectManager, "T.txt", &info);
    });
    {
        BasicGameObject parent;
        qv::fuzz::ReportingReadErrors([&parent] {
            ParseFileInfo info;
            TheGameSystem.CreateChildObjectFromTemplate(&parent, "T.txt", &info);
        });
    }
    ClearEngineState();
    return 0;
}

// An object list as anything at all, packed as the data build packs it: the objects and states
// it builds inline, the time commands of a stage list, and a template it names ("Fish01.txt",
// a fixed good one). The input's length picks the list it is read as, with the steps the
// game takes after reading that list.
#include <string>

#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "engine/EngineGlobals.h"
#include "engine/ObjectManager.h"

namespace {

void Load(std::size_t pick) {
    switch (pick % 4) {
        case 0:
            TheStageObjectManager.LoadObjectList(kListStage, "List.txt");
            break;
        case 1:
            TheGeneralObjectManager.LoadObjectList(kListGeneral, "List.txt");
            TheGeneralObjectManager.FindPlayer();
            TheGeneralObjectManager.BindPaletteTextures();
            break;
        case 2:
            TheMainMenuObjectManager.LoadObjectList(kListMainMenu, "List.txt");
            TheMainMenuObjectManager.FindCursorObject();
            break;
        default:
            TheSSObjectManager.LoadObjectList(kListStageSelect, "List.txt");
            TheSSObjectManager.DetachActors();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::StartEngine();
    static const bool fish = [] {
        const std::string text = qv::fuzz::Fixture("engine/Template/Fish01.txt");
        qv::fuzz::WritePacked("Template", "Fish01.txt",
                              reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        return true;
    }();
    (void)fish;
    qv::fuzz::WritePacked("", "List.txt", data, size);
    qv::fuzz::ReportingReadErrors([size] { Load(size); });
    ClearEngineState();
    return 0;
}

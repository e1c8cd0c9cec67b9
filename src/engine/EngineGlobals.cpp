// The engine's global objects, in one place so that they are built in this order and torn
// down in the reverse one.
#include "engine/EngineGlobals.h"

#include "base/DataFileCache.h"
#include "base/PtrList.h"
#include "engine/Commands.h"
#include "engine/Effect.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"

PtrList UnderwaterDrawList;
std::uint32_t TheSharedPaletteIndex = 0;
std::int32_t CurrentStage = 0xFF;  // no stage yet

TimeCommandQueue TheTimeCommandQueue;
EffectManager TheEffectManager;
GeneralObjectManager TheGeneralObjectManager;
StageObjectManager TheStageObjectManager;
MainMenuObjectManager TheMainMenuObjectManager;
GameObjectManager TheStageIntroObjectManager;
OutroObjectManager TheOutroObjectManager;
SSObjectManager TheSSObjectManager;
UIObjectManager TheUIObjectManager;

void ClearEngineState() {
    GameObjectManager* managers[] = {&TheGeneralObjectManager,  &TheStageObjectManager,
                                     &TheMainMenuObjectManager, &TheStageIntroObjectManager,
                                     &TheOutroObjectManager,    &TheSSObjectManager,
                                     &TheUIObjectManager};
    for (GameObjectManager* m : managers) {
        m->RemoveAllObjects();
        m->listKind = kListNone;
        m->accumulator = 0.0;
    }
    TheStageObjectManager.Clear();
    TheMainMenuObjectManager.cursor = nullptr;
    TheMainMenuObjectManager.target = Vector2{0.0f, 0.0f};
    TheSSObjectManager.highlighted = nullptr;
    TheSSObjectManager.ReleaseActors();
    // A walk left running would draw from the generator on the next start's select screen.
    TheSSObjectManager.walkDirection = 0;
    TheSSObjectManager.walkTimer = 0.0f;
    TheSSObjectManager.attachPoint = Vector2{0.0f, 0.0f};
    TheUIObjectManager.ringIndex = 0;
    for (std::uint32_t& slot : TheUIObjectManager.scoreSlots) slot = 0;
    TheTimeCommandQueue.Clear();
    TheEffectManager.Clear();
    TheDataFileCache.Clear();
    CurrentStageState = nullptr;
    CurrentPlayer = nullptr;
    CurrentStage = 0xFF;
    HookPosition = Vector2{0.0f, 0.0f};
}

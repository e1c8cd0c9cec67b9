// The engine's global objects, in one place so that they are built in this order and torn
// down in the reverse one.
#include "base/PtrList.h"
#include "engine/Commands.h"
#include "engine/Effect.h"
#include "engine/ObjectManager.h"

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

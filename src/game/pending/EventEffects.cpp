// Stand-ins for the game-event effects: the labels, pop-ups and notices are not made yet, and
// of the colour and motion effects only the angler's shock flash runs (the engine has its file).
// The enemies' attack clouds are placed in the stage list without their colour and scale effects.
#include "base/GameSystem.h"
#include "engine/Effect.h"
#include "base/ReadError.h"
#include "base/Vector2.h"
#include "engine/GameObject.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"

std::int32_t EffectManager::StartDeath01(BasicGameObject*) {
    return 0;
}

std::int32_t EffectManager::StartDeathFishGetUp(BasicGameObject*) {
    return 0;
}

std::int32_t EffectManager::StartDeathRolling(BasicGameObject*) {
    return 0;
}

std::int32_t EffectManager::StartSplashFade(BasicGameObject*) {
    return 0;
}

Effect* EffectManager::StartElectricFlash(BasicGameObject* object) {
    return StartElectricFlashLoop(object, 0.0f);
}

BasicGameObject* GameSystem::SpawnHitEffect() {
    return nullptr;
}

BasicGameObject* GameSystem::SpawnGetEffect() {
    return nullptr;
}

BasicGameObject* GameSystem::SpawnLostEffect() {
    return nullptr;
}

BasicGameObject* GameSystem::SpawnChainedFishEffect() {
    return nullptr;
}

BasicGameObject* GameSystem::SpawnScorePopup(std::int32_t) {
    return nullptr;
}

BasicGameObject* GameSystem::SpawnRecordNotice(std::int32_t) {
    return nullptr;
}

namespace {

BasicGameObject* SpawnCloud(const char* templateName, const Vector2* point) {
    ParseFileInfo info;
    info.fileName = templateName;
    BasicGameObject* cloud =
        TheGameSystem.CreateObjectFromTemplate(&TheStageObjectManager, templateName, &info);
    if (cloud != nullptr && cloud->orientation != nullptr && point != nullptr) {
        cloud->orientation->centre = *point;
    }
    return cloud;
}

}  // namespace

BasicGameObject* GameSystem::SpawnIkaSumiEffect(const Vector2* point) {
    return SpawnCloud("IkaSumiEffect_01.txt", point);
}

BasicGameObject* GameSystem::SpawnSkullAttackEffect(const Vector2* point) {
    return SpawnCloud("SkullAttackEffect_01.txt", point);
}

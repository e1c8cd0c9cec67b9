// Stand-ins for the game-event effects: the labels, pop-ups and notices are not made yet, and
// of the colour and motion effects only the angler's shock flash runs (the engine has its file).
#include "base/GameSystem.h"
#include "engine/Effect.h"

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

// The game services of the items, paralysis, bubbles and event effects.
#include "game/item/ItemServices.h"

#include "engine/Effect.h"
#include "engine/GameServices.h"
#include "engine/PlayerGameObject.h"
#include "game/paralysis/BubbleBurst.h"
#include "game/paralysis/Shibire.h"

namespace {

void OnItemKeyPressed(PlayerGameObject* player, std::int32_t n) {
    if (player != nullptr) player->OnItemKeyPressed(n);
}

void OnItemKeyReleased(PlayerGameObject* player, std::int32_t n) {
    if (player != nullptr) player->OnItemKeyReleased(n);
}

void UpdateBubbleBursts(float dt) {
    TheBubbleBurstList.Update(dt);
}

void UpdateParalysis(float dt) {
    TheShibireList.Update(dt);
}

void StartDeadFishSurfacing(BasicGameObject* owner) {
    TheEffectManager.StartDFGUPPosition(owner);
}

void StartSpawnScaling(BasicGameObject* object) {
    TheEffectManager.StartSpawnScaling(object);
}

void ReleaseAllParalysis() {
    TheShibireList.ReleaseAll();
    // Bursts still rising belong to the list being replaced.
    TheBubbleBurstList.Clear();
}

void ReleaseParalysisOf(BasicGameObject* object) {
    TheShibireList.ReleaseFor(object);
}

}  // namespace

void FillItemServices(GameServices& s) {
    s.onItemKeyPressed = OnItemKeyPressed;
    s.onItemKeyReleased = OnItemKeyReleased;
    s.updateBubbleBursts = UpdateBubbleBursts;
    s.updateParalysis = UpdateParalysis;
    s.startDeadFishSurfacing = StartDeadFishSurfacing;
    s.startSpawnScaling = StartSpawnScaling;
    s.releaseAllParalysis = ReleaseAllParalysis;
    s.releaseParalysisOf = ReleaseParalysisOf;
}

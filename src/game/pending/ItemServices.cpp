// Stand-ins for the items and their effects: bubble bursts, paralysis, the item keys and the
// dead fish's surfacing.
#include "engine/GameServices.h"
#include "game/pending/PendingServices.h"

namespace {

void BubbleBurstListUpdate(float) {}
void ShibireListUpdate(float) {}
void PlayerOnItemKeyPressed(PlayerGameObject*, std::int32_t) {}
void PlayerOnItemKeyReleased(PlayerGameObject*, std::int32_t) {}
void StartDeadFishSurfacing(BasicGameObject*) {}

}  // namespace

void FillPendingItemServices(GameServices& s) {
    s.updateBubbleBursts = BubbleBurstListUpdate;
    s.updateParalysis = ShibireListUpdate;
    s.onItemKeyPressed = PlayerOnItemKeyPressed;
    s.onItemKeyReleased = PlayerOnItemKeyReleased;
    s.startDeadFishSurfacing = StartDeadFishSurfacing;
}

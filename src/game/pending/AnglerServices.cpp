// Stand-ins for the angler: its movement, its buttons, the power-meter result
// and the score of a fish.
#include "engine/GameServices.h"
#include "engine/PlayerGameObject.h"
#include "game/pending/PendingServices.h"

namespace {

void PlayerUpdateMovement(PlayerGameObject*, double) {}
void PlayerOnPowerMeterResult(PlayerGameObject*, std::uint8_t) {}
void PlayerOnActionButton(PlayerGameObject*, std::uint8_t) {}
void PlayerReleaseHeldItem(PlayerGameObject* player) {
    if (player != nullptr) player->heldItem = nullptr;
}
// No score table yet: every fish is worth nothing.
float HalfFishScore(std::int32_t) {
    return 0.0f;
}

}  // namespace

void FillPendingAnglerServices(GameServices& s) {
    s.updatePlayerMovement = PlayerUpdateMovement;
    s.powerMeterResult = PlayerOnPowerMeterResult;
    s.onActionButton = PlayerOnActionButton;
    s.releaseHeldItem = PlayerReleaseHeldItem;
    s.halfFishScore = HalfFishScore;
}

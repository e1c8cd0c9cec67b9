// Stand-in for the dead fish's surfacing effect of the game-event effects.
#include "engine/GameServices.h"
#include "game/pending/PendingServices.h"

namespace {

void StartDeadFishSurfacing(BasicGameObject*) {}

}  // namespace

void FillPendingFishServices(GameServices& s) {
    s.startDeadFishSurfacing = StartDeadFishSurfacing;
}

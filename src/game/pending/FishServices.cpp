// Stand-ins for the water objects: a dead fish at the surface and the search for the bait.
#include "engine/GameServices.h"
#include "game/pending/PendingServices.h"

namespace {

void StartDeadFishSurfacing(BasicGameObject*) {}
void LureSearchPass() {}

}  // namespace

void FillPendingFishServices(GameServices& s) {
    s.startDeadFishSurfacing = StartDeadFishSurfacing;
    s.lureSearchPass = LureSearchPass;
}

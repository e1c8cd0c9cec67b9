// Stand-ins for the water objects: the search for the bait.
#include "engine/GameServices.h"
#include "game/pending/PendingServices.h"

namespace {

void LureSearchPass() {}

}  // namespace

void FillPendingFishServices(GameServices& s) {
    s.lureSearchPass = LureSearchPass;
}

// Stand-ins for the items and their effects: bubble bursts, paralysis, the splash of a dying
// object and the electric hazard's shock.
#include "engine/GameServices.h"
#include "game/pending/PendingServices.h"

namespace {

void BubbleBurstListUpdate(float) {}
void ShibireListUpdate(float) {}
void Splash(BasicGameObject*, const Vector2&, std::int32_t) {}
void HookShock(BasicGameObject*) {}

}  // namespace

void FillPendingItemServices(GameServices& s) {
    s.updateBubbleBursts = BubbleBurstListUpdate;
    s.updateParalysis = ShibireListUpdate;
    s.splash = Splash;
    s.hookShock = HookShock;
}

// Stand-ins for the angler's parts of the effects: the splash of a dying object and the
// electric hazard's shock.
#include "engine/GameServices.h"
#include "game/pending/PendingServices.h"

namespace {

void Splash(BasicGameObject*, const Vector2&, std::int32_t) {}
void HookShock(BasicGameObject*) {}

}  // namespace

void FillPendingItemServices(GameServices& s) {
    s.splash = Splash;
    s.hookShock = HookShock;
}

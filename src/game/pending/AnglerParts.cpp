// Stand-ins for the angler's behaviour that the scene flow and the fish call: its reset between
// scenes, the catch level, the item slots, whether a fish may bite and the bite
// dispatch. The angler and item code replace them.
#include "game/pending/AnglerParts.h"

#include "engine/GameState.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "engine/WaterOrientation.h"

void PlayerGameObject::Reset() {
    catchLevel = 0;
}

void PlayerGameObject::SetCatchLevel(std::uint32_t level) {
    catchLevel = level;
}

void PlayerGameObject::ClearItemSlots() {
    for (std::uint32_t& count : itemCounts) count = 0;
    for (BasicItem*& item : currentItems) item = nullptr;
}

void PlayerGameObject::SetupItemSlots(const KONTENA_ItemSlot*) {}

// The angler's rule: the hook under water and the angler free; enemies always, fish one level
// above the catch when nothing is held.
std::uint32_t PlayerGameObject::CanHookFish(WaterOrientation* biter) {
    if (HookPosition.y <= WaterLineY || paused != 0) return 0;
    if (biter == nullptr || biter->waterKind != kWaterObjectFish) return 1;
    if (heldItem != nullptr) return 0;
    return catchLevel + 1 == biter->level ? 1 : 0;
}

namespace qv::pending {
void (*BiteObserver)(BasicGameObject*, BasicGameObject*) = nullptr;
}  // namespace qv::pending

void OnWaterObjectBite(BasicGameObject* biter, BasicGameObject* target) {
    if (qv::pending::BiteObserver != nullptr) qv::pending::BiteObserver(biter, target);
}

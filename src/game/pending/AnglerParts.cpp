// Stand-ins for the angler's behaviour that the scene flow calls: its reset between scenes,
// the catch level and the item slots. The angler and item code replace them.
#include "engine/PlayerGameObject.h"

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

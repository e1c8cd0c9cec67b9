// Stand-ins for the item code (see Items.h).
#include "game/pending/Items.h"

#include "engine/PlayerGameObject.h"

// Zeroes each item count and nulls each current-item slot. The functions below do nothing.
void PlayerGameObject::ClearItemSlots() {
    for (std::uint32_t& count : itemCounts) count = 0;
    for (BasicItem*& item : currentItems) item = nullptr;
}

void PlayerGameObject::SetupItemSlots(const KONTENA_ItemSlot*) {}

void PlayerGameObject::LandHeldItem() {}

void PlayerGameObject::ThrowChargedItemWeakly() {}

// Always null, so the hook never finds an item.
BasicItem* FindItemNearHook() {
    return nullptr;
}

void FireEBallItems() {}

void OnFishMeetsBait(BasicItem*, BasicGameObject*) {}

void OnWaterObjectShocked(BasicGameObject*, float, std::uint32_t) {}

// Stand-in for the items of the item code: what the angler asks of a ground bait or an
// electric ball on its hook. Until that code lands no item is ever made, so none of these finds
// or does anything.
#pragma once

#include <cstdint>

#include "engine/GameObject.h"

// ItemKind: 1 ground bait, 2 electric ball; the type id is 300 + kind.
class BasicItem : public BasicGameObject {
  public:
    std::uint8_t itemState = 0;
    std::uint8_t level = 0;
    std::uint8_t kind = 0;
};

// The floating item the hook can take, or null.
BasicItem* FindItemNearHook();
void FireEBallItems();
// A fish or enemy reached a ground bait (item null when the target is no item).
void OnFishMeetsBait(BasicItem* item, BasicGameObject* fish);
// A discharge or a paralysed prey shocked the object.
void OnWaterObjectShocked(BasicGameObject* object, float damage, std::uint32_t killed);

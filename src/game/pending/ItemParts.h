// Stand-in for the item class of the item code: the fields a fish looks at when it notices
// floating ground bait. The item code replaces it.
#pragma once

#include <cstdint>

#include "engine/GameObject.h"

class BasicItem : public BasicGameObject {
  public:
    std::uint8_t itemState = 0;  // 3: in the water
    std::uint8_t level = 0;
    std::uint8_t kind = 0;
};

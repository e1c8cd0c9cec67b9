// Stand-in for the bubble bursts of the paralysis and bubble code: bursts are not stored yet.
#pragma once

#include <cstdint>

#include "base/Vector2.h"

struct BubbleBurst;

class BubbleBurstList {
  public:
    // The stored burst, or null when nothing was added.
    BubbleBurst* Add(const Vector2* position, std::uint32_t kind, std::uint32_t sizeClass);
};

extern BubbleBurstList TheBubbleBurstList;

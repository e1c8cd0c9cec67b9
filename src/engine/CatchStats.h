// What one play brought in: counts and score sums per fish and enemy level (index 0 is
// level 1). Also stored in every high-score row, so the layout is fixed.
#pragma once

#include <cstdint>

struct CatchStats {
    std::uint32_t caught[4];
    float caughtScore[4];
    std::uint32_t deadFish[4];
    float deadFishScore[4];
    std::uint32_t shocked[4];
    float shockedScore[4];
    std::uint32_t enemies[3];
    float enemyScore[3];
};

static_assert(sizeof(CatchStats) == 120, "CatchStats is a 120-byte record");

// Stand-in for the spawn areas of the population code, which builds them from the water
// rectangle when a stage loads. Until it lands the table stays empty.
#pragma once

#include <cstdint>

#include "platform/common/Win32Types.h"

class SpawnAreaTable {
  public:
    std::uint8_t stage = 0;  // the stage the table was last built for
};

extern SpawnAreaTable TheSpawnAreaTable;

void BuildSpawnAreas(SpawnAreaTable* table, std::uint8_t stage, const RECT* water);

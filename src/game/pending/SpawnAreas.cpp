/*
 * Building spawn areas only records the stage; a null table is ignored.
 */
#include "game/pending/SpawnAreas.h"

SpawnAreaTable TheSpawnAreaTable;

void BuildSpawnAreas(SpawnAreaTable* table, std::uint8_t stage, const RECT*) {
    if (table != nullptr) table->stage = stage;
}

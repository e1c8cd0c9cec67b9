// The four list views' sort directions, made and freed with the shell.
#include "app/HighScoreSortState.h"

std::array<std::unique_ptr<std::int32_t[]>, 4> SortDirections;
std::array<std::int32_t, 4> LastSortColumns{};

void AllocateSortDirectionArrays() {
    for (std::size_t i = 0; i < SortDirections.size(); ++i) {
        SortDirections[i] = std::make_unique<std::int32_t[]>(kSortDirectionLengths[i]);
        LastSortColumns[i] = 0;
    }
}

void FreeSortDirectionArrays() {
    for (auto& array : SortDirections) array.reset();
}

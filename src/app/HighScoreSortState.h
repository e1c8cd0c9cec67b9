// The sort directions of the four high-score list views: made with the main window, freed
// with the devices.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

inline constexpr std::array<std::size_t, 4> kSortDirectionLengths = {31, 9, 3, 3};

extern std::array<std::unique_ptr<std::int32_t[]>, 4> SortDirections;
extern std::array<std::int32_t, 4> LastSortColumns;

void AllocateSortDirectionArrays();  // zeroed arrays, zeroed last-clicked columns
void FreeSortDirectionArrays();

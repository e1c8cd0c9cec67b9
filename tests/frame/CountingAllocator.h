// Counts every operator new and delete of this test program.
#pragma once

#include <cstdint>

// Allocations since the program started.
std::uint64_t AllocationCount();
// Frees of blocks (not of null) since the program started.
std::uint64_t FreeCount();

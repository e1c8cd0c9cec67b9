// Counts every operator new of this test program.
#pragma once

#include <cstdint>

// Allocations since the program started.
std::uint64_t AllocationCount();

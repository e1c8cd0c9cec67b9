// The game's random draws: the runtime's linear congruential generator (state x 214013 + 2531011,
// result bits 16-30), one state per thread. The draw functions take their bounds by pointer so
// that null stands for the default, and reseed first unless the seed argument is 1.
#pragma once

#include <cstdint>

inline constexpr std::int32_t kRandomMax = 32767;
// The seed argument that leaves the generator's state alone.
inline constexpr std::int32_t kKeepRandomSeed = 1;

// Sets this thread's state. A thread that never seeds starts from 1.
void SeedRandom(std::uint32_t seed);
// One draw from this thread's generator, 0 to 32767.
std::int32_t DrawRandom();

// True with the given percentage. Below 0: false, above 100: true, both without reseeding or
// drawing.
bool RandomChance(float percent, std::int32_t seed);
// An integer from min (null: 0) to max (null or above 32767: 32767). min > max gives 0 and
// min == max gives min, neither with a draw.
std::int32_t RandomInt(std::int32_t seed, const std::int32_t* min, const std::int32_t* max);
// A value from min (null: 0) up to max (null or above 32767: 32767). max < min gives 0 and
// max == min gives min, neither with a draw.
float RandomFloat(std::int32_t seed, const float* min, const float* max);

// The game's random draws on the runtime-shaped generator, one state per thread.
#include "base/Random.h"

namespace {

thread_local std::uint32_t randomState = 1;

void ReseedUnlessKept(std::int32_t seed) {
    if (seed != kKeepRandomSeed) {
        SeedRandom(static_cast<std::uint32_t>(seed));
    }
}

}  // namespace

void SeedRandom(std::uint32_t seed) {
    randomState = seed;
}

std::int32_t DrawRandom() {
    randomState = randomState * 214013u + 2531011u;
    return static_cast<std::int32_t>((randomState >> 16) & 0x7FFFu);
}

bool RandomChance(float percent, std::int32_t seed) {
    if (percent < 0.0f) {
        return false;
    }
    if (percent > 100.0f) {
        return true;
    }
    ReseedUnlessKept(seed);
    const float r = static_cast<float>(DrawRandom());
    // percent 0 makes the divisor infinite and the threshold 0: never true.
    return r < 32768.0f / (100.0f / percent);
}

std::int32_t RandomInt(std::int32_t seed, const std::int32_t* min, const std::int32_t* max) {
    ReseedUnlessKept(seed);
    const std::int32_t high = (max == nullptr || *max > kRandomMax) ? kRandomMax : *max;
    const std::int32_t low = min == nullptr ? 0 : *min;
    if (low > high) {
        return 0;
    }
    if (low == high) {
        return low;
    }
    const double r = DrawRandom();
    // Truncation toward zero: with a negative min, values just either side of 0 both give 0.
    const double span = static_cast<double>(high) - static_cast<double>(low) + 1.0;
    return static_cast<std::int32_t>(r / 32768.0 * span + static_cast<double>(low));
}

float RandomFloat(std::int32_t seed, const float* min, const float* max) {
    ReseedUnlessKept(seed);
    const float high = (max == nullptr || *max > 32767.0f) ? 32767.0f : *max;
    const float low = min == nullptr ? 0.0f : *min;
    if (high < low) {
        return 0.0f;
    }
    if (high == low) {
        return low;
    }
    const float r = static_cast<float>(DrawRandom());
    return r * (high - low) / 32768.0f + low;
}

/*
 * Checks the per-thread pseudo-random source. SeedRandom sets the calling thread's state and
 * DrawRandom steps it. RandomChance, RandomInt and RandomFloat each take a seed, reseed from it
 * unless it is kKeepRandomSeed, and draw at most once. SeedDrawing runs the generator's step
 * backwards, so a test can choose the exact draw a call will see. DrawsAfter records the draws a
 * seed gives, so the next draw shows whether a call drew zero times or once; tests therefore set
 * the state before each case.
 */
#include "base/Random.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <thread>
#include <vector>

namespace {

// Multiplier and increment of the step state × kMultiplier + kIncrement (mod 2^32) that
// SeedDrawing undoes; SeedForAGivenFirstDraw holds only if the generator takes this same step.
constexpr std::uint32_t kMultiplier = 214013u;
constexpr std::uint32_t kIncrement = 2531011u;

// Inverse of an odd a modulo 2^32, so a × x wraps to 1. Starting at x = a, the low 3 bits are
// already right, since every odd square is 1 mod 8. Four steps bring that to 48 ≥ 32 bits, and the
// fifth leaves an exact inverse unchanged.
std::uint32_t Inverse(std::uint32_t a) {
    std::uint32_t x = a;  // Newton's step doubles the correct low bits of an odd number's inverse
    for (int i = 0; i < 5; ++i) {
        x *= 2u - a * x;
    }
    return x;
}

// A seed whose first draw is r: the state before a step that lands on r's bits.
std::int32_t SeedDrawing(std::int32_t r) {
    // Any value whose bits from 16 up are r follows a step that draws r, so low walks the free low
    // bits. Solving seed × kMultiplier + kIncrement = next gives seed = (next − kIncrement) ×
    // inverse. That map is one-to-one, so different lows give different seeds and at most a second
    // try is needed.
    for (std::uint32_t low = 0;; ++low) {
        const std::uint32_t next = static_cast<std::uint32_t>(r) << 16 | low;
        const std::uint32_t seed = (next - kIncrement) * Inverse(kMultiplier);
        // A seed equal to kKeepRandomSeed would make the Random calls keep the thread's current
        // sequence instead of reseeding, so that seed is skipped.
        if (static_cast<std::int32_t>(seed) != kKeepRandomSeed) {
            return static_cast<std::int32_t>(seed);
        }
    }
}

// The draws that follow a seed, for telling how many draws a call made.
std::vector<std::int32_t> DrawsAfter(std::uint32_t seed, int count) {
    SeedRandom(seed);
    std::vector<std::int32_t> draws;
    for (int i = 0; i < count; ++i) {
        draws.push_back(DrawRandom());
    }
    return draws;
}

// From seed 1 the first draw is 41, the value EachThreadHasItsOwnState expects from a fresh
// thread.
TEST(RandomTest, MatchesTheRuntimeSequence) {
    const std::vector<std::int32_t> expected = {41,    18467, 6334,  26500, 19169,
                                                15724, 11478, 29358, 26962, 24464};
    EXPECT_EQ(DrawsAfter(1, 10), expected);
}

TEST(RandomTest, SeedForAGivenFirstDraw) {
    // Both ends of 0..32767 and the two draws on either side of its middle.
    for (std::int32_t r : {0, 1, 16383, 16384, 32767}) {
        SeedRandom(static_cast<std::uint32_t>(SeedDrawing(r)));
        EXPECT_EQ(DrawRandom(), r);
    }
}

TEST(RandomTest, EachThreadHasItsOwnState) {
    const std::vector<std::int32_t> expected = DrawsAfter(777, 3);
    SeedRandom(777);
    std::int32_t otherFirst = -1;
    std::thread other([&otherFirst] {
        otherFirst = DrawRandom();  // a new thread starts from 1
        for (int i = 0; i < 100; ++i) {
            DrawRandom();
        }
    });
    other.join();
    EXPECT_EQ(otherFirst, 41);
    // The other thread drew 101 times while this one sat at 777, yet the next two draws here still
    // match the first two after 777.
    EXPECT_EQ(DrawRandom(), expected[0]);
    EXPECT_EQ(DrawRandom(), expected[1]);
}

TEST(RandomTest, ChanceDrawsOnlyInsideZeroToHundred) {
    // after[0] is the next draw when a call neither drew nor reseeded; after[1] is the next draw
    // when it drew once under seed 1, which keeps the sequence.
    const std::vector<std::int32_t> after = DrawsAfter(99, 2);
    struct Case {
        float percent;
        std::int32_t seed;
        bool result;
        std::size_t draws;
    };
    // Inside 0..100 a call draws once even when the answer is fixed (100, 0). Outside that range
    // it answers percent > 100 without drawing. The seed-5 rows show it also skips the reseed,
    // since a reseed to 5 would move the next draw off after[0].
    const Case cases[] = {
        {100.0f, 1, true, 1},  // always true, still draws
        {150.0f, 1, true, 0},  // no draw
        {-1.0f, 1, false, 0},  // no draw
        {-1.0f, 5, false, 0},  // and no reseed
        {150.0f, 5, true, 0}, {0.0f, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        SeedRandom(99);
        EXPECT_EQ(RandomChance(c.percent, c.seed), c.result);
        EXPECT_EQ(DrawRandom(), after[c.draws]);
    }
}

// The rows fit a hit when r < percent × 32768 / 100. 50 gives 16384, so r 16383 hits and 16384
// misses. 25 gives 8192, 100 gives 32768, above every draw, and 0 gives 0, which no draw is below.
TEST(RandomTest, ChanceThreshold) {
    struct Case {
        float percent;
        std::int32_t r;
        bool result;
    };
    const Case cases[] = {
        {50.0f, 16383, true}, {50.0f, 16384, false}, {100.0f, 32767, true},
        {0.0f, 0, false},     {25.0f, 8191, true},   {25.0f, 8192, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << "% r " << c.r);
        EXPECT_EQ(RandomChance(c.percent, SeedDrawing(c.r)), c.result);
    }
}

TEST(RandomTest, IntBoundsAndDefaults) {
    const std::int32_t five = 5;
    const std::int32_t six = 6;
    const std::int32_t big = 40000;
    const std::int32_t minusFive = -5;
    struct Case {
        const std::int32_t* min;
        const std::int32_t* max;
        std::int32_t r;
        std::int32_t result;
        bool draws;
    };
    // The rows fit min + (max − min + 1) × r / 32768, truncated toward zero, with min defaulting
    // to 0 and max to 32767 and capped there. For −5..5 at r 32767: −5 + 11 × 32767 / 32768 ≈
    // 5.9997, so 5. Equal bounds return min and reversed bounds return 0, neither drawing.
    const Case cases[] = {
        {nullptr, nullptr, 0, 0, true},
        {nullptr, nullptr, 32767, 32767, true},
        {nullptr, nullptr, 12345, 12345, true},
        {&five, &five, 9, 5, false},
        {&six, &five, 9, 0, false},
        {nullptr, &big, 32767, 32767, true},  // max above 32767 is cut to it
        {&minusFive, &five, 0, -5, true},     // -5 only when r is 0
        {&minusFive, &five, 1, -4, true},     // -4.9997 truncates toward zero
        {&minusFive, &five, 32767, 5, true},
        {&five, nullptr, 0, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "r " << c.r << " result " << c.result);
        const std::int32_t seed = SeedDrawing(c.r);
        EXPECT_EQ(RandomInt(seed, c.min, c.max), c.result);
        // The call reseeded in any case; what comes next shows whether it drew.
        const std::vector<std::int32_t> after = DrawsAfter(static_cast<std::uint32_t>(seed), 2);
        // Setting the state to seed and calling again lets the next draw tell: after[0] means the
        // call did not draw, after[1] means it drew once.
        SeedRandom(static_cast<std::uint32_t>(seed));
        RandomInt(seed, c.min, c.max);
        EXPECT_EQ(DrawRandom(), after[c.draws ? 1 : 0]);
    }
}

// Truncation toward zero sends −1 < x < 1, two units wide, to 0. −5 needs x exactly −5, so only r
// 0 gives it. Every other value gets one unit of the 11 that the 32768 draws spread over.
TEST(RandomTest, IntAroundZeroGivesZeroTwiceAsOften) {
    const std::int32_t low = -5;
    const std::int32_t high = 5;
    std::map<std::int32_t, int> counts;
    for (std::int32_t r = 0; r <= 32767; ++r) {
        ++counts[RandomInt(SeedDrawing(r), &low, &high)];
    }
    // 32768 / 11 is about 2979 draws per unit of the range.
    ASSERT_EQ(counts.size(), 11u);
    EXPECT_EQ(counts[-5], 1);
    for (std::int32_t v : {-4, -3, -2, -1, 1, 2, 3, 4, 5}) {
        EXPECT_NEAR(counts[v], 2979, 2) << v;
    }
    EXPECT_NEAR(counts[0], 2 * 2979, 3);
}

// The span from the lowest int32 to the default max 32767 does not fit in an int32; the test
// checks only that results stay within the bounds at r 0, 1 and 32767.
TEST(RandomTest, IntWithTheWidestBoundsStaysInRange) {
    const std::int32_t low = std::numeric_limits<std::int32_t>::min();
    for (std::int32_t r : {0, 1, 32767}) {
        const std::int32_t v = RandomInt(SeedDrawing(r), &low, nullptr);
        EXPECT_GE(v, low);
        EXPECT_LE(v, 32767);
    }
}

TEST(RandomTest, FloatBoundsAndDefaults) {
    const float one = 1.0f;
    const float two = 2.0f;
    const float huge = 40000.0f;
    const float minusOne = -1.0f;
    struct Case {
        const float* min;
        const float* max;
        std::int32_t r;
        float result;
        bool draws;
    };
    // The rows fit min + (max − min) × r / 32768, with no +1 and no truncation. For −1..1 at r
    // 24576: −1 + 2 × 0.75 = 0.5. Null bounds at r 16384 give 32767 × 0.5 = 16383.5. Equal bounds
    // return min and reversed ones 0, neither drawing.
    const Case cases[] = {
        {nullptr, nullptr, 16384, 16383.5f, true},
        {nullptr, &huge, 16384, 16383.5f, true},  // 40000 is cut to 32767
        {&minusOne, &one, 0, -1.0f, true},
        {&minusOne, &one, 16384, 0.0f, true},
        {&minusOne, &one, 24576, 0.5f, true},
        {&one, &one, 9, 1.0f, false},
        {&two, &one, 9, 0.0f, false},
        {&two, nullptr, 32767, 2.0f + 32765.0f * 32767.0f / 32768.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "r " << c.r << " result " << c.result);
        const std::int32_t seed = SeedDrawing(c.r);
        EXPECT_FLOAT_EQ(RandomFloat(seed, c.min, c.max), c.result);
        const std::vector<std::int32_t> after = DrawsAfter(static_cast<std::uint32_t>(seed), 2);
        SeedRandom(static_cast<std::uint32_t>(seed));
        RandomFloat(seed, c.min, c.max);
        EXPECT_EQ(DrawRandom(), after[c.draws ? 1 : 0]);
    }
}

TEST(RandomTest, SeedOneKeepsTheSequence) {
    const std::vector<std::int32_t> after = DrawsAfter(4242, 2);
    SeedRandom(4242);
    // With null bounds RandomInt returns the raw draw, so the sequence after 4242 shows through
    // unchanged under kKeepRandomSeed.
    EXPECT_EQ(RandomInt(kKeepRandomSeed, nullptr, nullptr), after[0]);
    EXPECT_EQ(RandomInt(kKeepRandomSeed, nullptr, nullptr), after[1]);
    // Seed 0 reseeds with 0 before its draw.
    EXPECT_EQ(RandomInt(0, nullptr, nullptr), DrawsAfter(0, 1)[0]);
}

}  // namespace

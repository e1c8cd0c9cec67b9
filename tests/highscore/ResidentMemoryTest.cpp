// The rule the flood tests' memory bounds stand on: where the resident size is said to be the
// program's own, it follows what the program holds; where it is not (under ThreadSanitizer, whose
// shadow grows with every byte touched), the bound is left to the benchmarks.
#include "support/ResidentMemory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qv::test {
namespace {

TEST(ResidentMemoryTest, WhereTheResidentSizeIsOursItFollowsWhatTheProgramHolds) {
    constexpr std::size_t kHeld = std::size_t{64} << 20;
    const long before = ResidentKb();
    auto block = std::make_unique<unsigned char[]>(kHeld);
    std::memset(block.get(), 0x5a, kHeld);  // every page touched, so that it is resident
    const long holding = ResidentKb();
    block.reset();
    const long after = ResidentKb();
    const long heldKb = static_cast<long>(kHeld / 1024);
    std::printf("[ resident ] %ld kB, %ld kB holding %ld kB, %ld kB after\n", before, holding,
                heldKb, after);
    // Within a quarter of it, the sanitizers' own small shadow (an eighth) included.
    const bool follows = holding - before > heldKb * 3 / 4 && holding - before < heldKb * 5 / 4 &&
                         holding - after > heldKb * 3 / 4;
    EXPECT_EQ(kResidentSizeIsOurs, follows)
        << (kResidentSizeIsOurs ? "said to be ours, the resident size does not follow a block"
                                : "said not to be ours, the resident size follows a block: the "
                                  "flood tests skip a bound that would hold");
}

}  // namespace
}  // namespace qv::test

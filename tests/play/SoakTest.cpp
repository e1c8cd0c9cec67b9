// The soak: the three stages in turn with random input for QV_SOAK_MINUTES minutes of real
// time (scripts/soak runs it under the sanitizers); skipped without it. Fails on a box, on no
// frame for 5 s, and on resident memory growing by more than 5% from the first third of the
// run to the last. The thirds divide the time after the first round of the three stages (the
// start-up and the first load of each stage are not growth), and each third is taken by its
// median: the sanitizer's allocator makes the resident size swing by some percent from one
// second to the next, a leak moves all of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "play/PlayDriver.h"
#include "support/Waits.h"

namespace qv::test {
namespace {

constexpr double kMaxGrowth = 0.05;

double Megabytes(std::uint64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

struct Third {
    std::uint64_t low = 0;
    std::uint64_t median = 0;
    std::uint64_t peak = 0;
};

Third ResidentBetween(const std::vector<MemorySample>& samples, double from, double to) {
    std::vector<std::uint64_t> bytes;
    for (const MemorySample& s : samples) {
        if (s.seconds >= from && s.seconds <= to) bytes.push_back(s.bytes);
    }
    if (bytes.empty()) return {};
    std::sort(bytes.begin(), bytes.end());
    return {bytes.front(), bytes[bytes.size() / 2], bytes.back()};
}

void PrintThird(const char* name, const Third& t) {
    std::printf("resident %s third: %.1f MB median, %.1f to %.1f MB\n", name, Megabytes(t.median),
                Megabytes(t.low), Megabytes(t.peak));
}

TEST_F(PlayTest, SoakPlaysEveryStageInTurnWithoutGrowing) {
    const char* knob = std::getenv("QV_SOAK_MINUTES");
    if (knob == nullptr) GTEST_SKIP() << "QV_SOAK_MINUTES not set (scripts/soak MINUTES)";
    const double total = std::strtod(knob, nullptr) * 60.0;
    ASSERT_GT(total, 0.0) << "QV_SOAK_MINUTES is " << knob;
    const char* seed = std::getenv("QV_SOAK_SEED");

    // A line at every minute and at each third.
    std::vector<double> marks;
    for (double m = 60.0; m < total; m += 60.0) marks.push_back(m);
    marks.insert(marks.end(), {total / 3.0, total * 2.0 / 3.0, total});
    std::sort(marks.begin(), marks.end());
    std::size_t nextMark = 0;

    PlayPlan plan;
    plan.seed = seed == nullptr ? 20u : static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10));
    plan.sampleEverySeconds = 1.0;
    plan.done = [total](const PlayFigures&, double seconds) { return seconds >= total; };
    plan.onSample = [&](const MemorySample& s, const PlayFigures& f) {
        if (nextMark == marks.size() || s.seconds < marks[nextMark] - 0.5) return;
        while (nextMark < marks.size() && s.seconds >= marks[nextMark] - 0.5) ++nextMark;
        std::printf("soak %02d:%02d  resident %.1f MB  frames %llu  plays %d/%d/%d\n",
                    static_cast<int>(s.seconds) / 60, static_cast<int>(s.seconds) % 60,
                    Megabytes(s.bytes), static_cast<unsigned long long>(s.frames), f.plays[0],
                    f.plays[1], f.plays[2]);
        std::fflush(stdout);
    };
    std::printf("soak: %.1f minutes, seed %u\n", total / 60.0, plan.seed);
    const Outcome outcome = Play(plan);
    std::printf("%s", Describe(outcome.figures).c_str());

    for (int stage = 1; stage <= kStageCount; ++stage) {
        EXPECT_GT(outcome.figures.plays[stage - 1], 0) << "stage " << stage << " was not played";
    }
    const double warm = outcome.figures.warmSeconds;
    ASSERT_GE(warm, 0.0) << "a stage was not played";
    std::printf("every stage played once after %d:%02d\n", static_cast<int>(warm) / 60,
                static_cast<int>(warm) % 60);
    const double third = (total - warm) / 3.0;
    const Third first = ResidentBetween(outcome.samples, warm, warm + third);
    const Third last = ResidentBetween(outcome.samples, total - third, total * 2.0);
    ASSERT_GT(first.median, 0u);
    const double growth =
        static_cast<double>(last.median) / static_cast<double>(first.median) - 1.0;
    PrintThird("first", first);
    PrintThird("last", last);
    std::printf("resident growth from the first third to the last: %+.1f%%\n", growth * 100.0);
    EXPECT_LE(growth, kMaxGrowth) << "MEMORY: resident memory grew by " << growth * 100.0
                                  << "% from the first third to the last";
}

// The hang check itself: after a frame, no frame for 5 s of real time ends the process. The
// child waits far longer, so only a check that never fires lets it end by itself.
TEST_F(PlayTest, NoFrameForFiveSecondsEndsTheRunAsAHang) {
    EXPECT_EXIT(
        {
            PlayDriver driver(PlayPlan{}, clock_, devices_, audio_);
            driver.Show(gfx::FrameView{});
            std::this_thread::sleep_for(kWaitBound);
        },
        ::testing::ExitedWithCode(3), "HANG: no frame for [0-9]+ s");
}

}  // namespace
}  // namespace qv::test

// Each stage played with random input: at every frame of play the stage list holds a fish of
// each level 1 to 4. QV_PLAY_MINUTES sets the game minutes of play per stage (default 1; the
// full check is 10); a stage is played again from its result until the time is reached.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "play/PlayDriver.h"

namespace qv::test {
namespace {

double PlayMinutes() {
    const char* knob = std::getenv("QV_PLAY_MINUTES");
    return knob == nullptr ? 1.0 : std::strtod(knob, nullptr);
}

class StockedStageTest : public PlayTest, public ::testing::WithParamInterface<int> {};

TEST_P(StockedStageTest, EveryPlayFrameHasAFishOfEachLevel) {
    const int stage = GetParam();
    const double seconds = PlayMinutes() * 60.0;
    ASSERT_GT(seconds, 0.0) << "QV_PLAY_MINUTES must be above 0";
    PlayPlan plan;
    plan.stages = {static_cast<std::uint8_t>(stage)};
    plan.seed = 1600u + static_cast<std::uint32_t>(stage);
    plan.done = [stage, seconds](const PlayFigures& f, double) {
        return f.playSeconds[stage - 1] >= seconds;
    };
    const Outcome outcome = Play(plan);
    const PlayFigures& f = outcome.figures;
    std::printf("stage %d, %.1f game minutes:\n%s", stage, seconds / 60.0, Describe(f).c_str());
    EXPECT_GE(f.playSeconds[stage - 1], seconds);
    EXPECT_EQ(f.framesLackingALevel, 0u) << f.firstLack;
}

std::string StageName(const ::testing::TestParamInfo<int>& info) {
    static const char* const kNames[] = {"Easy", "Normal", "Hard"};
    return kNames[info.param - 1];
}

INSTANTIATE_TEST_SUITE_P(Stages, StockedStageTest, ::testing::Values(1, 2, 3), StageName);

}  // namespace
}  // namespace qv::test

// "Easy" 5.0 s into play, headless from the same start time (the random seed is the clock at
// start-up) in 20-ms frames, against a stored frame. A change to the data or the drawing that
// moves a pixel fails it; QV_UPDATE_GOLDEN=1 rewrites the stored frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/ObjectManager.h"
#include "engine/GameState.h"
#include "platform/gfx/ImageCodec.h"
#include "support/HeadlessWalk.h"

namespace qv::test {
namespace {

constexpr double kPlaySeconds = 5.0;
const char* const kGolden = QV_FIXTURES "/walk/golden-easy-5s.png";

class GoldenPlayTest : public HeadlessWalkTest {};

TEST_F(GoldenPlayTest, EasyFiveSecondsIntoPlayDrawsTheStoredFrame) {
    auto timeLeft = [] {
        return CurrentStageState->remainingSeconds - TheStageObjectManager.accumulator;
    };
    auto start = std::make_shared<double>(0.0);
    IntoEasyPlay();
    Check([this, start, timeLeft] {
        windows_.stepMs = 20;
        *start = timeLeft();
    });
    // The frame drawn at that time, before the loop runs another.
    std::vector<std::uint32_t> frame;
    Until("5.0 s of play", [this, start, timeLeft, &frame] {
        if (*start - timeLeft() < kPlaySeconds - 1e-6) return false;
        frame = capture_.pixels;
        IsRunning = 0;
        return true;
    });
    RunWalk();
    ASSERT_EQ(frame.size(), 640u * 480u);

    const char* update = std::getenv("QV_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        ASSERT_TRUE(gfx::WritePngFile(kGolden, frame.data(), 640, 480, 640));
        return;
    }
    const std::string actual = std::string(QV_SHOT_DIR) + "/golden-easy-5s-actual.png";
    gfx::WritePngFile(actual, frame.data(), 640, 480, 640);
    gfx::Image golden;
    ASSERT_TRUE(gfx::ReadImageFile(kGolden, golden))
        << "missing " << kGolden << " (QV_UPDATE_GOLDEN=1 makes it)";
    ASSERT_EQ(golden.width, 640);
    ASSERT_EQ(golden.height, 480);
    int bad = 0;
    std::string first;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const std::uint32_t want = golden.argb[static_cast<std::size_t>(y) * 640 + x];
            const std::uint32_t got = frame[static_cast<std::size_t>(y) * 640 + x];
            int diff = 0;
            for (int shift : {0, 8, 16}) {
                diff = std::max(diff, std::abs(static_cast<int>((want >> shift) & 0xFF) -
                                               static_cast<int>((got >> shift) & 0xFF)));
            }
            if (diff > 1 && ++bad <= 5) {
                char text[80];
                std::snprintf(text, sizeof text, " (%d, %d) %06x not %06x;", x, y, got & 0xFFFFFFu,
                              want & 0xFFFFFFu);
                first += text;
            }
        }
    }
    EXPECT_EQ(bad, 0) << bad << " pixels differ from the stored frame, first:" << first
                      << "\nthis run's frame: " << actual << "\nwhen the change is meant, "
                      << "refresh it: QV_UPDATE_GOLDEN=1 ctest -R GoldenPlayTest";
    EXPECT_TRUE(boxes_.Shown().empty());
}

}  // namespace
}  // namespace qv::test

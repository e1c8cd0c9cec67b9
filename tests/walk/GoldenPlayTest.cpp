// "Easy" headless from the same start time (the random seed is the clock at start-up) in 20-ms
// frames: 5.0 s into play the frame against a stored frame, then the seeded bot plays on, and
// one line per second of play (score, chances, catch level, fish per level, items afloat)
// against a stored transcript. A change to the drawing moves a pixel of the frame; a change to
// the rules or the data shows as lines of the transcript. QV_UPDATE_GOLDEN=1 rewrites both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "platform/gfx/ImageCodec.h"
#include "support/HeadlessWalk.h"
#include "support/PlayBot.h"

namespace qv::test {
namespace {

// Each pass of the loop advances the manual clock by 20 ms, and the bot is told the same frame
// length, so 60 s of play takes 3000 frames.
constexpr std::uint32_t kStepMs = 20;
constexpr double kFrameSeconds = 5.0;
constexpr int kTranscriptSeconds = 60;
constexpr unsigned kBotSeed = 1;
// Both stored files live under the fixtures folder; update mode overwrites them in place.
const char* const kGolden = QV_FIXTURES "/walk/golden-easy-5s.png";
const char* const kTranscript = QV_FIXTURES "/walk/easy-60s.txt";
const char* const kTranscriptHead =
    "# \"Easy\" from the golden frame's start, the bot playing from 5.0 s: per second of play\n"
    "# the score, the chances, the catch level, the living fish of levels 1 to 4 and the\n"
    "# ground baits and electric balls afloat.\n";

// Only the exact text "1" switches to update mode; any other value, such as "true", still
// compares.
bool Updating() {
    const char* update = std::getenv("QV_UPDATE_GOLDEN");
    return update != nullptr && std::string(update) == "1";
}

// What the stage shows after `second` seconds of play.
std::string TranscriptLine(int second) {
    // Counts are indexed by level minus one and by item kind minus one, so a level-3 fish lands in
    // fish[2].
    unsigned fish[4] = {};
    unsigned afloat[2] = {};  // ground bait, electric ball
    for (const PtrListNode* n = TheStageObjectManager.Objects().Head(); n != nullptr; n = n->next) {
        const BasicGameObject* o = ObjectOf(n);
        // A dying object, or one marked for removal, is left out, so a fish being landed in this
        // very frame is not counted.
        if ((o->stateBits & (kStateDying | kStateRemove)) != 0) continue;
        // Items are sorted out first and skipped with continue, so an item is never counted as a
        // fish even when it has water data.
        if (const auto* item = dynamic_cast<const BasicItem*>(o)) {
            if (item->itemState == kItemInWater && item->kind >= 1 && item->kind <= 2)
                ++afloat[item->kind - 1];
            continue;
        }
        const WaterOrientation* w = WaterOf(o);
        // Water objects of other kinds, or fish of levels outside 1 to 4, are not counted.
        if (w != nullptr && w->waterKind == kWaterObjectFish && w->level >= 1 && w->level <= 4)
            ++fish[w->level - 1];
    }
    // With no current player the catch level prints as 0.
    const std::uint32_t catchLevel = CurrentPlayer != nullptr ? CurrentPlayer->catchLevel : 0;
    char line[160];
    std::snprintf(line, sizeof line,
                  "%3d s: score %.1f, chances %d, catch level %u, fish %u %u %u %u, "
                  "afloat %u %u\n",
                  second, CurrentStageState->score, CurrentStageState->chances, catchLevel, fish[0],
                  fish[1], fish[2], fish[3], afloat[0], afloat[1]);
    return line;
}

// getline drops each newline and yields no empty line after a final one, so a trailing newline in
// a file does not add a line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class GoldenPlayTest : public HeadlessWalkTest {
  protected:
    void ExpectStoredFrame(const std::vector<std::uint32_t>& frame) {
        // This run's frame is written before the stored one is read, so it exists to look at even
        // when the stored frame is missing.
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
                // A pixel's difference is the largest over its blue, green and red bytes; alpha is
                // ignored. 0x267ebd against 0x267ebf differs by 2 and counts as bad, while a
                // difference of 1 passes.
                int diff = 0;
                for (int shift : {0, 8, 16}) {
                    diff = std::max(diff, std::abs(static_cast<int>((want >> shift) & 0xFF) -
                                                   static_cast<int>((got >> shift) & 0xFF)));
                }
                // Every differing pixel is counted, but only the first five are listed in the
                // message.
                if (diff > 1 && ++bad <= 5) {
                    char text[80];
                    std::snprintf(text, sizeof text, " (%d, %d) %06x not %06x;", x, y,
                                  got & 0xFFFFFFu, want & 0xFFFFFFu);
                    first += text;
                }
            }
        }
        EXPECT_EQ(bad, 0) << bad << " pixels differ from the stored frame, first:" << first
                          << "\nthis run's frame: " << actual << "\nwhen the change is meant, "
                          << "refresh it: QV_UPDATE_GOLDEN=1 ctest -R GoldenPlayTest";
    }
    // Line by line; on a mismatch this run's transcript is written to the build folder.
    void ExpectStoredTranscript(const std::string& transcript) {
        std::ifstream in(kTranscript);
        ASSERT_TRUE(in) << "missing " << kTranscript << " (QV_UPDATE_GOLDEN=1 makes it)";
        std::stringstream stored;
        stored << in.rdbuf();
        const std::vector<std::string> want = Lines(stored.str());
        const std::vector<std::string> got = Lines(transcript);
        int bad = 0;
        std::string first;
        // The shorter list is padded with "(none)", so a missing or extra line counts as a
        // difference.
        for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
            const std::string w = i < want.size() ? want[i] : "(none)";
            const std::string g = i < got.size() ? got[i] : "(none)";
            if (w != g && ++bad <= 5) first += "\n  stored: " + w + "\n  now:    " + g;
        }
        if (bad == 0) return;
        const std::string actual = std::string(QV_SHOT_DIR) + "/easy-60s-actual.txt";
        // The transcript is written to the build folder only when a line differs.
        std::ofstream(actual) << transcript;
        ADD_FAILURE() << bad << " lines differ from the stored transcript, first:" << first
                      << "\nthis run's transcript: " << actual << "\nwhen the change is meant, "
                      << "refresh it: QV_UPDATE_GOLDEN=1 ctest -R GoldenPlayTest";
    }
};

TEST_F(GoldenPlayTest, EasyDrawsTheStoredFrameAndPlaysTheStoredTranscript) {
    // Whole seconds left minus the accumulator's fraction gives stage time that moves each frame,
    // not once a second.
    auto timeLeft = [] {
        return CurrentStageState->remainingSeconds - TheStageObjectManager.accumulator;
    };
    // Shared so the start set inside Check is seen by the Until condition, which holds its own
    // copy.
    auto start = std::make_shared<double>(0.0);
    IntoEasyPlay();
    Check([this, start, timeLeft] {
        windows_.stepMs = kStepMs;
        *start = timeLeft();
    });
    std::vector<std::uint32_t> frame;
    std::string transcript = kTranscriptHead;
    Bot bot(devices_, capture_, 1, kBotSeed, kStepMs);
    int second = 1;
    Until(
        "60 s of play",
        [&] {
            // Should play end before 60 s, the note line leaves a short transcript that cannot
            // match the stored one.
            if (Scene() != kScenePlay) {
                transcript += "the stage ended\n";
                IsRunning = 0;
                return true;
            }
            const double played = *start - timeLeft();
            for (; second <= kTranscriptSeconds && played >= second - 1e-6; ++second)
                transcript += TranscriptLine(second);
            // The frame drawn at that time, before the loop runs another; the bot plays on
            // from the next.
            if (frame.empty() && played >= kFrameSeconds - 1e-6)
                frame = capture_.pixels;
            else if (!frame.empty())
                bot.Tick();
            // The walk ends once the line for second 60 has been written.
            if (second <= kTranscriptSeconds) return false;
            IsRunning = 0;
            return true;
        },
        2 * kTranscriptSeconds * 1000 / kStepMs);
    RunWalk();
    // An empty frame here means play never reached 5.0 s.
    ASSERT_EQ(frame.size(), 640u * 480u);

    // Update mode stores both results and returns, comparing nothing.
    if (Updating()) {
        ASSERT_TRUE(gfx::WritePngFile(kGolden, frame.data(), 640, 480, 640));
        std::ofstream(kTranscript) << transcript;
        return;
    }
    ExpectStoredFrame(frame);
    ExpectStoredTranscript(transcript);
    // No message box may have appeared during the run.
    EXPECT_TRUE(boxes_.Shown().empty()) << headless::Boxes(boxes_);
}

}  // namespace
}  // namespace qv::test

// The whole game headless: the real entry, message loop and frames on the built game folder,
// a manual clock and scripted keys. The walk goes through every screen, checks the scenes,
// the music and the back buffer, and ends with the exit entry. Each screen is also written to
// <build>/walk-<screen>.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/InputState.h"
#include "app/WinMain.h"
#include "base/DataFileCache.h"
#include "base/Random.h"
#include "base/ShellGlobals.h"
#include "engine/Effect.h"
#include "engine/GameObject.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "engine/Sound/AudioManager.h"
#include "game/scene/SceneState.h"
#include "platform/audio/AudioService.h"
#include "platform/audio/RecordingAudio.h"
#include "platform/gfx/GfxEnvironment.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/Presenter.h"
#include "platform/input/Controls.h"
#include "platform/input/ScriptedInput.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Clock.h"
#include "platform/window/HeadlessWindow.h"
#include "platform/window/Window.h"
#include "resources/Resources.h"
#include "support/HeadlessGame.h"
#include "support/HeadlessWalk.h"
#include "support/TestFolder.h"

namespace qv::test {
namespace {

using input::kKeyI;
using input::kKeyJ;
using input::kKeyK;
using input::kKeyL;
using input::kKeyReturn;

class WalkTest : public HeadlessWalkTest {
  protected:
    // The music the sound manager asked for last.
    std::string Music() const {
        std::string last;
        for (const audio::AudioCall& call : audio_.Calls()) {
            if (call.op == audio::AudioOp::kPlayPrimary) last = call.name;
        }
        return last;
    }
    void Shot(const std::string& name) {
        Check([this, name] {
            ASSERT_EQ(capture_.width, 640);
            gfx::WritePngFile(std::string(QV_SHOT_DIR) + "/walk-" + name + ".png",
                              capture_.pixels.data(), 640, 480, 640);
        });
    }
    // A stage's play starts with the chances and the seconds its data gives it.
    static void ExpectStageStart(int stage) {
        struct Start {
            std::int32_t chances, seconds;
        };
        static constexpr Start kStarts[] = {{5, 120}, {5, 105}, {7, 100}};  // Easy, Normal, Hard
        ASSERT_NE(CurrentStageState, nullptr);
        EXPECT_EQ(CurrentStage, stage);
        EXPECT_EQ(CurrentStageState->chances, kStarts[stage - 1].chances) << "stage " << stage;
        EXPECT_EQ(CurrentStageState->remainingSeconds, kStarts[stage - 1].seconds)
            << "stage " << stage;
    }
    // The selected menu entry carries the highlight, and only it.
    void ExpectHighlightOn(std::int8_t entry) {
        const SceneState& s = TheSceneState;
        ASSERT_LT(entry, s.menuEntryCount);
        EXPECT_EQ(s.menuCursor, entry);
        ASSERT_NE(s.highlight, nullptr);
        EXPECT_EQ(s.highlight->object, s.menuEntries[entry].object);
        for (int i = 0; i < s.menuEntryCount; ++i) {
            EXPECT_EQ((s.menuEntries[i].object->effectBits & kEffectBitFlash) != 0, i == entry);
        }
    }
    // The frame shows the screen: a probe pixel is close to the colour the screen has there.
    bool PixelNear(int x, int y, std::uint32_t rgb, int tolerance = 40) const {
        const std::uint32_t got = capture_.At(x, y);
        for (int shift : {0, 8, 16}) {
            const int a = static_cast<int>((got >> shift) & 0xFF);
            const int b = static_cast<int>((rgb >> shift) & 0xFF);
            if (std::abs(a - b) > tolerance) return false;
        }
        return true;
    }
    void ExpectPixel(int x, int y, std::uint32_t rgb, int tolerance = 40) {
        EXPECT_TRUE(PixelNear(x, y, rgb, tolerance))
            << "pixel (" << x << ", " << y << ") is " << std::hex << capture_.At(x, y) << ", not "
            << rgb;
    }
    // The water at the end of a stage: the fish have wandered where they will, so one of the
    // two probes at the same depth by the left and the right edge may be covered.
    void ExpectWater(std::uint32_t rgb) {
        EXPECT_TRUE(PixelNear(20, 300, rgb) || PixelNear(630, 300, rgb))
            << "pixels (20, 300) and (630, 300) are " << std::hex << capture_.At(20, 300) << " and "
            << capture_.At(630, 300) << ", not " << rgb;
    }
    // Plays a stage out: the countdown in whole seconds down to the outro.
    void PlayUntilTimeRunsOut() {
        auto last = std::make_shared<std::int32_t>(-1);
        Until(
            "the countdown runs out",
            [this, last] {
                windows_.stepMs = 250;
                if (Scene() == kSceneOutro) {
                    windows_.stepMs = 16;
                    EXPECT_EQ(CurrentStageState->remainingSeconds, 0);
                    return true;
                }
                EXPECT_EQ(Scene(), kScenePlay);
                const std::int32_t now = CurrentStageState->remainingSeconds;
                if (*last >= 0) {
                    EXPECT_LE(now, *last);
                    EXPECT_GE(now,
                              *last - 1);  // a quarter second at a time: at most one whole second
                }
                *last = now;
                return false;
            },
            2000);
    }

    // The main menu: the music, the cursor both ways with the highlight following it.
    void WalkTheMainMenu() {
        Until("the main menu", [this] { return Scene() == kSceneMainMenu && capture_.frames > 5; });
        Check([this] {
            EXPECT_EQ(Music(), "Music01.wav");
            EXPECT_EQ(TheSceneState.menuEntryCount, 4);
            ExpectHighlightOn(0);
        });
        Shot("main-menu");
        Check([this] {
            ExpectPixel(20, 20, 0x87bfe5);    // the sky over the lake
            ExpectPixel(320, 435, 0xffffff);  // the exit entry's lettering
        });
        Press("down", kKeyK);
        Check([this] {
            ExpectHighlightOn(1);
            EXPECT_FLOAT_EQ(TheMainMenuObjectManager.target.y,
                            TheSceneState.menuEntries[1].object->orientation->centre.y);
        });
        Press("up", kKeyI);
        Press("up", kKeyI);
        Check([this] { ExpectHighlightOn(3); });  // wrapped to the exit entry
        Press("down", kKeyK);
        Check([this] { ExpectHighlightOn(0); });
        Frames(60);  // the cursor eases back to the first entry
        Check([this] {
            EXPECT_NEAR(TheMainMenuObjectManager.cursor->orientation->centre.y,
                        TheSceneState.menuEntries[0].object->orientation->centre.y, 2.0f);
        });
    }

    // The stage select: the start entry selected, the focus toggles, the stage cursor wraps; back
    // to the main menu and in again.
    void WalkTheStageSelect() {
        Press("decide", kKeyReturn);
        Until("the stage select", [this] { return Scene() == kSceneStageSelect; });
        Frames(5);
        Check([this] {
            EXPECT_EQ(Music(), "Music01.wav");
            EXPECT_EQ(TheSceneState.focus, 0);
            EXPECT_EQ(TheSceneState.stageCursor, 0);
            ExpectHighlightOn(1);
            EXPECT_EQ(TheSSObjectManager.highlighted->typeId, 0);
        });
        Shot("stage-select");
        Check([this] { ExpectPixel(320, 110, 0xd2eeff); });  // the "Easy" picture's sky
        Press("right", kKeyL);
        Check([this] { EXPECT_EQ(TheSSObjectManager.highlighted->typeId, 1); });
        Shot("stage-select-normal");
        Check([this] { ExpectPixel(320, 110, 0xffd09f); });  // "Normal": the sunset
        Press("left", kKeyJ);
        Press("left", kKeyJ);
        Check([this] {
            EXPECT_EQ(TheSceneState.stageCursor, 2);  // wrapped to "Hard"
            EXPECT_EQ(TheSSObjectManager.highlighted->typeId, 2);
        });
        Shot("stage-select-hard");
        Check([this] { ExpectPixel(320, 110, 0x2b3b69); });  // "Hard": the night
        Press("up", kKeyI);
        Press("left", kKeyJ);
        Check([this] {
            EXPECT_EQ(TheSceneState.focus, 1);
            ExpectHighlightOn(0);  // back
            EXPECT_EQ(TheSceneState.stageCursor, 2);
        });
        Press("down", kKeyK);
        Check([this] { EXPECT_EQ(TheSceneState.focus, 0); });
        // With the focus on the pictures, decide still runs the selected entry: back.
        Press("decide", kKeyReturn);
        Until("back on the main menu", [this] { return Scene() == kSceneMainMenu; });
        Press("decide", kKeyReturn);
        Until("the stage select again", [this] { return Scene() == kSceneStageSelect; });
        Check([this] {
            EXPECT_EQ(TheSceneState.focus, 0);  // kept across visits
            EXPECT_EQ(TheSceneState.stageCursor, 0);
            ExpectHighlightOn(1);
        });
    }

    // "Easy": the intro runs its whole 4 s with two bounces, then play until the time runs out.
    void PlayEasyFromItsIntro() {
        Press("decide", kKeyReturn);
        Until("the intro of Easy", [this] { return Scene() == kSceneIntro; });
        auto lowest = std::make_shared<float>(-1000.0f);
        Check([this] {
            EXPECT_EQ(TheSceneState.stage, 1);
            EXPECT_EQ(CurrentStage, 1);
            EXPECT_EQ(Music(), "Music02.wav");
            ASSERT_EQ(TheStageIntroObjectManager.Objects().Count(), 1u);
            EXPECT_LT(TheStageIntroObjectManager.ObjectAt(0)->orientation->centre.y, 0.0f);
        });
        Until("the title falls to the line and bounces twice", [this, lowest] {
            const BasicGameObject* title = TheStageIntroObjectManager.ObjectAt(0);
            *lowest = std::max(*lowest, title->orientation->centre.y);
            return TheSceneState.bounces == 2;
        });
        Check([this, lowest] {
            EXPECT_GE(*lowest, 240.0f);
            EXPECT_LT(TheSceneState.elapsed, 3.0f);
        });
        Until("the title rests on the line", [this] {
            return std::fabs(TheStageIntroObjectManager.ObjectAt(0)->orientation->centre.y -
                             240.0f) < 0.01f &&
                   TheStageIntroObjectManager.ObjectAt(0)->orientation->physics.Head() == nullptr;
        });
        Shot("intro");
        Check([this] { ExpectPixel(20, 300, 0x000000, 8); });  // the stage still black behind it
        Until("the fade", [this] { return TheSceneState.elapsed > 3.5f; });
        Shot("intro-fade");
        Check([this] { ExpectPixel(20, 300, 0x144364); });  // the water coming up out of black
        Until(
            "play after 4 s", [this] { return Scene() == kScenePlay; }, 300);
        Frames(3);
        Check([this] {
            EXPECT_EQ(Music(), "Music02.wav");  // the intro's music plays on
            ASSERT_NE(CurrentStageState, nullptr);
            ExpectStageStart(1);
            EXPECT_TRUE(TheAudioManager.IsWaveLooping());
        });
        Shot("play-easy");
        Check([this] { ExpectPixel(20, 300, 0x267ebd); });  // the lake's water
        PlayUntilTimeRunsOut();
    }

    // The outro over the greying stage, then the result screen and its menu, on to the stage
    // select.
    void WalkTheOutroAndTheResult() {
        Check([this] {
            EXPECT_EQ(Music(), "Music04.wav");
            EXPECT_EQ(TheSceneState.running, 1);
            EXPECT_EQ(TheOutroObjectManager.Objects().Count(), 1u);
        });
        Until("the outro title lands", [this] { return TheSceneState.bounces == 2; });
        Shot("outro");
        Check([this] { ExpectWater(0x267ebd); });  // not greyed before the drop time
        Until(
            "the result screen", [this] { return TheSceneState.running == 0; }, 400);
        Frames(3);
        Check([this] {
            EXPECT_EQ(Scene(), kSceneOutro);
            EXPECT_EQ(TheSceneState.commands, (std::vector<std::uint8_t>{1, 3, 2}));
            ExpectHighlightOn(0);
        });
        Shot("result");
        Check([this] {
            ExpectWater(0x134060);            // the stage greyed behind the panel
            ExpectPixel(100, 120, 0x1b2838);  // the score's slot on the panel
        });
        Press("down", kKeyK);
        Check([this] { ExpectHighlightOn(1); });
        Press("decide", kKeyReturn);  // the stage select
        Until("the stage select from the result", [this] { return Scene() == kSceneStageSelect; });
    }

    // From the stage select, the stage the key moves the cursor to: its intro, with its music.
    void IntoTheIntroOf(const std::string& stage, const char* what, std::uint16_t key, int number,
                        const char* music) {
        Press(what, key);
        Press("decide", kKeyReturn);
        Until("the intro of " + stage, [this] { return Scene() == kSceneIntro; });
        Check([this, number, music] {
            EXPECT_EQ(TheSceneState.stage, number);
            EXPECT_EQ(Music(), music);
        });
    }

    // "Normal": decide skips the intro; the outro is skipped too; back to the main menu.
    void PlayNormalSkippingIntroAndOutro() {
        IntoTheIntroOf("Normal", "right", kKeyL, 2, "Music02.wav");
        Frames(10);
        Press("decide", kKeyReturn);
        Check([this] {
            EXPECT_EQ(Scene(), kScenePlay);
            EXPECT_LT(TheSceneState.elapsed, 1.0f);
            EXPECT_FLOAT_EQ(TheSceneState.fade, 1.0f);
            EXPECT_EQ(CurrentStage, 2);
            ExpectStageStart(2);
        });
        Shot("play-normal");
        Check([this] { ExpectPixel(20, 300, 0x1d527e); });  // the harbour at sunset
        PlayUntilTimeRunsOut();
        Frames(10);
        Press("decide", kKeyReturn);
        Check([this] {
            EXPECT_EQ(TheSceneState.running, 0);
            EXPECT_EQ(TheSceneState.menuEntryCount, 3);
        });
        Press("decide", kKeyReturn);  // the main menu
        Until("the main menu from the result", [this] { return Scene() == kSceneMainMenu; });
        Check([this] { EXPECT_EQ(Music(), "Music01.wav"); });
    }

    // "Hard", then the exit entry of its result screen, pressed: the program ends.
    void PlayHardToTheExitEntry() {
        Press("decide", kKeyReturn);
        Until("the stage select for Hard", [this] { return Scene() == kSceneStageSelect; });
        IntoTheIntroOf("Hard", "left", kKeyJ, 3, "Music03.wav");
        Press("decide", kKeyReturn);
        Frames(3);
        Check([this] {
            EXPECT_EQ(Scene(), kScenePlay);
            ExpectStageStart(3);
        });
        Shot("play-hard");
        Check([this] { ExpectPixel(20, 300, 0x0c2644); });  // the night sea
        PlayUntilTimeRunsOut();
        Press("decide", kKeyReturn);
        Press("up", kKeyI);  // from the first entry up to the last: exit
        Check([this] { ExpectHighlightOn(2); });
        Press("decide", kKeyReturn, 0);
    }
};

TEST_F(WalkTest, EveryScreenFromTheMainMenuToTheExitEntry) {
    walk_.Add("watch", [&] { return true; });
    WalkTheMainMenu();
    WalkTheStageSelect();
    PlayEasyFromItsIntro();
    WalkTheOutroAndTheResult();
    PlayNormalSkippingIntroAndOutro();
    PlayHardToTheExitEntry();

    const int result = WinMain(&ProgramResources(), nullptr, nullptr, SW_SHOWDEFAULT);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(walk_.Finished());
    EXPECT_EQ(IsRunning, 0);
    EXPECT_TRUE(boxes_.Shown().empty());
}

// What a run leaves behind: the last frame and the next draws of the random generator.
struct RunOutcome {
    std::vector<std::uint32_t> pixels;
    std::vector<std::int32_t> draws;
    double stoodStill = -1.0;  // stage time a 60-s frame took
};

class ReplayTest : public WalkTest {
  protected:
    // Into the "Easy" stage, a few seconds of play with one frame after a minute's stand, then
    // the end of the program.
    RunOutcome PlayEasy() {
        clock_.Set(1000);
        capture_.pixels.clear();
        capture_.frames = 0;
        walk_ = Walk{};
        windows_.stepMs = 16;
        IsRunning = 1;
        RunOutcome outcome;
        auto timeLeft = [] {
            return CurrentStageState->remainingSeconds - TheStageObjectManager.accumulator;
        };
        IntoEasyPlay();
        Frames(120);
        auto before = std::make_shared<double>();
        auto framesBefore = std::make_shared<std::uint64_t>();
        Check([this, before, framesBefore, timeLeft] {
            *before = timeLeft();
            *framesBefore = capture_.frames;
            windows_.stepMs = 60000;  // the loop stands still for a minute before the next frame
        });
        Until("the frame after the stand", [this, before, framesBefore, timeLeft, &outcome] {
            if (capture_.frames == *framesBefore) return false;
            windows_.stepMs = 16;
            outcome.stoodStill = *before - timeLeft();
            return true;
        });
        Frames(120);
        Check([] { IsRunning = 0; });
        RunWalk();
        outcome.pixels = capture_.pixels;
        for (int i = 0; i < 4; ++i) outcome.draws.push_back(DrawRandom());
        return outcome;
    }
};

TEST_F(ReplayTest, APlayReplaysExactlyAndAStandCostsAQuarterSecond) {
    const RunOutcome first = PlayEasy();
    const RunOutcome second = PlayEasy();
    EXPECT_NEAR(first.stoodStill, 0.25, 1e-9);
    EXPECT_NEAR(second.stoodStill, 0.25, 1e-9);
    EXPECT_EQ(first.draws, second.draws) << "the same seed and the same draws";
    ASSERT_EQ(first.pixels.size(), 640u * 480u);
    EXPECT_TRUE(first.pixels == second.pixels) << "the same last frame";
    EXPECT_TRUE(boxes_.Shown().empty());
}

// A program's end leaves nothing for a later start in the same process: the select screen's
// actor at rest, no fraction in the stage clock, no stage objects, no sound loaded, no key held;
// the next start loads its sounds once, as the first did.
TEST_F(WalkTest, AProgramsEndLeavesNothingForTheNextStart) {
    Until("the main menu", [this] { return Scene() == kSceneMainMenu && capture_.frames > 5; });
    Press("decide", kKeyReturn);
    Until("the stage select", [] { return Scene() == kSceneStageSelect; });
    Until(
        "the actor walks", [] { return TheSSObjectManager.walkDirection != 0; }, 3000);
    Press("decide", kKeyReturn);
    Until("the intro", [] { return Scene() == kSceneIntro; });
    Frames(10);
    Press("decide", kKeyReturn);
    Until("play", [] { return Scene() == kScenePlay; });
    Frames(20);
    walk_.Add("hold lower", [this] {
        devices_.Key(kKeyK, true);
        return true;
    });
    Frames(3);
    int loaded = 0;
    Check([this, &loaded] {
        EXPECT_NE(TheSSObjectManager.walkDirection, 0);
        EXPECT_GT(TheStageObjectManager.accumulator, 0.0);
        EXPECT_EQ(TheInputState.button[kButtonDown], 1u);
        loaded = audio_.LiveSegments();
        IsRunning = 0;
    });
    RunWalk();
    devices_.Key(kKeyK, false);
    EXPECT_EQ(TheSSObjectManager.walkDirection, 0);
    EXPECT_EQ(TheSSObjectManager.walkTimer, 0.0f);
    EXPECT_EQ(TheStageObjectManager.accumulator, 0.0);
    EXPECT_EQ(TheStageObjectManager.Objects().Count(), 0u);
    EXPECT_EQ(TheStageObjectManager.baseObject, nullptr);
    EXPECT_EQ(CurrentStageState, nullptr);
    EXPECT_EQ(TheSceneState.scene, kSceneNone);
    EXPECT_EQ(audio_.LiveSegments(), 0);
    EXPECT_EQ(TheInputState.button[kButtonDown], 0u);

    walk_ = Walk{};
    capture_.frames = 0;
    IsRunning = 1;
    Until("the main menu again",
          [this] { return Scene() == kSceneMainMenu && capture_.frames > 5; });
    Check([this, &loaded] {
        EXPECT_GT(loaded, 0);
        EXPECT_EQ(audio_.LiveSegments(), loaded);
        IsRunning = 0;
    });
    RunWalk();
}

// A direction let go before a menu screen comes up (in the read that left the screen before, or
// while the outro ran) does not move the new screen's cursor; one pressed and let go once the
// screen is up does. The cursor of the stage select that down moves is the focus.
class LateReleaseTest : public WalkTest, public ::testing::WithParamInterface<const char*> {
  protected:
    // Down let go, then decide, in one read of the keyboard.
    void DownThenDecide() {
        walk_.Add("down and decide", [this] {
            devices_.Key(kKeyK, true);
            devices_.Key(kKeyK, false);
            devices_.Key(kKeyReturn, true);
            devices_.Key(kKeyReturn, false);
            return true;
        });
    }
};

TEST_P(LateReleaseTest, ADirectionLetGoBeforeAMenuComesUpDoesNotMoveIt) {
    const std::string screen = GetParam();
    std::int32_t (*cursor)() = [] { return static_cast<std::int32_t>(TheSceneState.menuCursor); };
    Until("the main menu", [this] { return Scene() == kSceneMainMenu && capture_.frames > 5; });
    if (screen == "stage select") {
        DownThenDecide();
        Until("the stage select", [] { return Scene() == kSceneStageSelect; });
        cursor = [] { return static_cast<std::int32_t>(TheSceneState.focus); };
    } else if (screen == "main menu") {
        Press("decide", kKeyReturn);
        Until("the stage select", [] { return Scene() == kSceneStageSelect; });
        Press("up: the menu", kKeyI);
        Press("left: back", kKeyJ);
        DownThenDecide();
        Until("the main menu again", [] { return Scene() == kSceneMainMenu; });
    } else {
        IntoEasyPlay();
        Check([] { CurrentStageState->remainingSeconds = 2; });
        walk_.Add("hold lower and right", [this] {
            devices_.Key(kKeyK, true);
            devices_.Key(kKeyL, true);
            return true;
        });
        Until(
            "the outro", [] { return Scene() == kSceneOutro; }, 400);
        walk_.Add("let go as the outro begins", [this] {
            devices_.Key(kKeyK, false);
            devices_.Key(kKeyL, false);
            return true;
        });
        Until(
            "the result screen",
            [] { return Scene() == kSceneOutro && TheSceneState.running == 0; }, 600);
    }
    Frames(3);
    Check([cursor, screen] { EXPECT_EQ(cursor(), 0) << "on the " << screen; });
    Press("down", kKeyK, 3);
    Check([cursor, screen] { EXPECT_EQ(cursor(), 1) << "on the " << screen; });
    Check([] { IsRunning = 0; });
    RunWalk();
}

INSTANTIATE_TEST_SUITE_P(Screens, LateReleaseTest,
                         ::testing::Values("stage select", "main menu", "result screen"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(WalkTest, AMissingHighlightEffectEndsTheStartWithTheReadErrorBox) {
    std::filesystem::remove(game_.Path() + "Effect/ElectricFlash01.txt");
    TheDataFileCache.Clear();  // the first walk may have read it
    EXPECT_EQ(WinMain(&ProgramResources(), nullptr, nullptr, SW_SHOWDEFAULT), 1);
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_NE(std::string(boxes_.Shown()[0].text).find("ElectricFlash01.txt"), std::string::npos);
    EXPECT_EQ(capture_.frames, 0u);
}

}  // namespace
}  // namespace qv::test

// The game under Xvfb, played with synthetic key presses from the main menu through the three
// stages to the exit entry of the last result screen. It runs on a copy of the built game folder
// whose stages last 15 seconds (repacked with the build's packer), so that it covers every
// screen in real time without playing two minutes a stage. Each screen is checked at a probe
// pixel and written to <build>/desktop-walk-<screen>.png.
#include "app/desktop/DesktopSupport.h"

// After gtest: the X headers define macros that its names would clash with.
#include <X11/extensions/XTest.h>

#include <regex>

namespace qv::test::desktop {
namespace {

constexpr int kShortStageSeconds = 15;

// The stage list's source with the stage's seconds (the second field of its state line) set;
// empty when the source has no state line.
std::string WithStageSeconds(const fs::path& source, int seconds) {
    std::ifstream in(source, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex stateLine(R"(\[StateInfo\]\r?\n,\s*-?\d+\s*,\s*(\d+))");
    std::smatch m;
    if (!std::regex_search(text, m, stateLine)) return {};
    const auto at = static_cast<std::size_t>(m.position(1));
    return text.substr(0, at) + std::to_string(seconds) +
           text.substr(at + static_cast<std::size_t>(m.length(1)));
}

class DesktopWalkTest : public DesktopTest {
  protected:
    // Packs text into the copied game folder as <stem>.bfe, stored as <stem>.txt.
    void PackIntoCopy(const std::string& stem, const std::string& text) {
        const std::string name = stem + ".txt";
        const fs::path plain = folder_ / ("plain-" + name);
        std::ofstream(plain, std::ios::binary) << text;
        const std::string packed = (folder_ / (stem + ".bfe")).string();
        const pid_t packer =
            Spawn({QV_PACKER, "--build-key", plain.string(), packed, name}, "", "");
        ASSERT_EQ(WaitExit(packer, 30s), 0) << "packing " << name;
        fs::remove(plain);
    }

    // The built game folder with short stages: each stage list repacked from its source.
    void CopyGameWithShortStages() {
        fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
        for (const char* stem : {"Stage01ObjectList", "Stage02ObjectList", "Stage03ObjectList"}) {
            const std::string text = WithStageSeconds(
                fs::path(QV_DATA_DIR) / (std::string(stem) + ".txt"), kShortStageSeconds);
            ASSERT_FALSE(text.empty()) << stem << " has no stage time";
            PackIntoCopy(stem, text);
            if (HasFatalFailure()) return;
        }
    }

    // The game's client area on the root window.
    void FindGame() {
        const Found w = WaitFor(
            x_, [](const Found& f) { return f.name.rfind("Quorvanta", 0) == 0; }, 20s);
        ASSERT_NE(w.window, 0u) << "no game window";
        window_ = w.window;
        Window child = 0;
        XTranslateCoordinates(x_, window_, DefaultRootWindow(x_), 0, 0, &left_, &top_, &child);
        XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
        XFlush(x_);
    }
    void Tap(const char* key) {
        const KeyCode code = XKeysymToKeycode(x_, XStringToKeysym(key));
        XTestFakeKeyEvent(x_, code, True, CurrentTime);
        XFlush(x_);
        std::this_thread::sleep_for(60ms);
        XTestFakeKeyEvent(x_, code, False, CurrentTime);
        XFlush(x_);
        std::this_thread::sleep_for(250ms);
    }
    // The colour of a pixel of the game's frame.
    std::uint32_t Pixel(int x, int y) { return RootPixel(x_, left_ + x, top_ + y); }
    // Waits until the probe shows the colour.
    void ExpectProbe(const std::string& name, int x, int y, std::uint32_t rgb,
                     std::chrono::seconds timeout = 10s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        std::uint32_t got = Pixel(x, y);
        while (!Near(got, rgb) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(100ms);
            got = Pixel(x, y);
        }
        EXPECT_TRUE(Near(got, rgb)) << name << ": pixel (" << x << ", " << y << ") is " << std::hex
                                    << got << ", not " << rgb;
    }
    // The same, then the screenshot.
    void ExpectScreen(const std::string& name, int x, int y, std::uint32_t rgb,
                      std::chrono::seconds timeout = 10s) {
        ExpectProbe(name, x, y, rgb, timeout);
        Screenshot(x_, std::string(QV_SHOT_DIR) + "/desktop-walk-" + name + ".png", left_, top_,
                   640, 480);
    }

    // Plays the stage out: its title comes down over the water once the time has run out.
    void WaitForTheOutro() {
        const std::uint32_t water = Pixel(320, 240);
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::seconds(kShortStageSeconds + 20);
        while (Near(Pixel(320, 240), water, 10) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(200ms);
        }
        EXPECT_FALSE(Near(Pixel(320, 240), water, 10)) << "no outro";
        std::this_thread::sleep_for(500ms);
    }

    Window window_ = 0;
    int left_ = 0;
    int top_ = 0;
};

TEST_F(DesktopWalkTest, EveryScreenThroughTheThreeStagesToTheExitEntry) {
    CopyGameWithShortStages();
    if (HasFatalFailure()) return;
    const pid_t game = StartGame("dummy");
    FindGame();
    if (HasFatalFailure()) return;

    ExpectScreen("main-menu", 20, 20, 0x87bfe5);
    Tap("k");
    Tap("i");
    Tap("i");
    Tap("k");  // back on the first entry
    Tap("Return");
    ExpectScreen("stage-select", 320, 110, 0xd2eeff);
    Tap("l");
    ExpectScreen("stage-select-normal", 320, 110, 0xffd09f);
    Tap("l");
    ExpectScreen("stage-select-hard", 320, 110, 0x2b3b69);
    Tap("l");  // wraps to "Easy"
    ExpectScreen("stage-select-easy", 320, 110, 0xd2eeff);

    // "Easy" with its whole intro and outro.
    Tap("Return");
    ExpectScreen("intro", 20, 300, 0x000000);       // the stage still black behind the title
    ExpectScreen("intro-fade", 20, 300, 0x144364);  // the water coming up out of black
    std::this_thread::sleep_for(1500ms);            // the intro is over
    ExpectScreen("play-easy", 20, 300, 0x267ebd);
    WaitForTheOutro();
    ExpectScreen("outro", 20, 300, 0x267ebd, 1s);
    ExpectScreen("result", 20, 300, 0x134060);  // the stage greyed behind the panel
    std::this_thread::sleep_for(300ms);
    Tap("k");
    Tap("Return");  // the stage select

    // "Normal": decide skips the intro and the outro; back to the main menu.
    ExpectScreen("stage-select-again", 320, 110, 0xd2eeff);
    Tap("l");
    Tap("Return");
    std::this_thread::sleep_for(500ms);
    Tap("Return");
    ExpectScreen("play-normal", 20, 300, 0x1d527e);
    WaitForTheOutro();
    Tap("Return");
    ExpectScreen("result-normal", 100, 120, 0x1b2838);  // the score's slot on the panel
    Tap("Return");
    ExpectScreen("main-menu-again", 20, 20, 0x87bfe5);

    // "Hard", then the exit entry of its result screen ends the program.
    Tap("Return");
    std::this_thread::sleep_for(500ms);
    Tap("j");
    Tap("Return");
    std::this_thread::sleep_for(500ms);
    Tap("Return");
    ExpectScreen("play-hard", 20, 300, 0x0c2644);
    WaitForTheOutro();
    Tap("Return");
    ExpectScreen("result-hard", 100, 120, 0x1b2838);
    Tap("i");  // from the first entry up to the last: exit
    Tap("Return");
    EXPECT_EQ(WaitExit(game, 15s), 0);
}

// A read error while the loop runs (the stage list, read on entering the stage) shows its box
// and ends the process with 1, not as a normal end.
TEST_F(DesktopWalkTest, AReadErrorInAStageListShowsTheBoxAndEndsWithCode1) {
    fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
    PackIntoCopy("Stage01ObjectList", "[NumListObject]\n");  // the count's value line is missing
    if (HasFatalFailure()) return;
    const pid_t game = StartGame("dummy");
    FindGame();
    if (HasFatalFailure()) return;
    ExpectProbe("main-menu", 20, 20, 0x87bfe5);
    Tap("Return");
    ExpectProbe("stage-select", 320, 110, 0xd2eeff);
    Tap("Return");  // "Easy"
    const Found box = WaitFor(
        x_, [](const Found& f) { return f.name == "ﾌｧｲﾙ読み込み時ｴﾗｰ"; }, 15s);
    ASSERT_NE(box.window, 0u) << "no read-error box";
    SendClose(x_, box.window);
    EXPECT_EQ(WaitExit(game, 15s), 1);
}

}  // namespace
}  // namespace qv::test::desktop

// The game under Xvfb, played with synthetic key presses from the main menu through the three
// stages to the exit entry of the last result screen, the turn remapped to T on the input
// configuration screen for the first stage and the defaults restored there after the second. It
// runs on a copy of the built game folder whose stages are short and whose hook meters hit
// wherever the indicator is (repacked with the build's packer), so that it covers every screen
// in real time without playing two minutes a stage and lands real catches without watching the
// meter. Each screen is checked at a probe pixel that nothing swimming can cover (the sky, the
// angler above the water, the panels) and written to <build>/desktop-walk-<screen>.png. A step
// that does not come ends the walk there, with the display kept (FailStep).
#include "app/desktop/DesktopGame.h"
#include "highscore/FakeServers.h"
#include "highscore/HighScoreFiles.h"

// After gtest: the X headers define macros that its names would clash with.
#include <X11/extensions/XTest.h>
#include <pwd.h>

#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <regex>
#include <utility>

namespace qv::test::desktop {
namespace {

// Easy is longer: the walk fishes, lands a chain and sets off a ball there.
constexpr int kStageSeconds[3] = {26, 15, 15};
// Two points of the result screen's orange exit entry, as drawn and as dimmed while a dialog
// of the game is open (every sprite then at 0.594 of its colour). Two, so that nothing else
// passing under one point is taken for the entry.
constexpr int kExitProbes[2][2] = {{540, 425}, {560, 440}};
constexpr std::uint32_t kExitShown[2] = {0xeb6e4b, 0xde5237};
constexpr std::uint32_t kExitDimmed[2] = {0x8c422d, 0x843121};

// The tables of a HighScore.dat, read by the game's own reader.
HighScoreTables ReadTables(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    HighScoreTables tables;
    ReadHighScoreFileBytes(bytes.data(), bytes.size(), &tables);
    return tables;
}

// A walk that failed at a step leaves the game where it stood: the fixture's end kills it.
class DesktopWalkTest : public DesktopGameTest {
  protected:
    // The built game folder with short stages and hook meters that always hit: each stage list
    // and hook meter repacked from its source.
    void CopyGameWithShortStages() {
        fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
        for (int stage = 0; stage < 3; ++stage) {
            const std::string stem = "Stage0" + std::to_string(stage + 1) + "ObjectList";
            const std::string text =
                WithStageSeconds(fs::path(QV_DATA_DIR) / (stem + ".txt"), kStageSeconds[stage]);
            ASSERT_FALSE(text.empty()) << stem << " has no stage time";
            PackIntoCopy(stem, text);
            if (HasFatalFailure()) return;
        }
        const int meters = RepackHookMetersToHit();
        if (HasFatalFailure()) return;
        ASSERT_GT(meters, 0) << "no hook meters";
        // A user name long enough for the upload button, and the address page on loopback by
        // its address: no name goes to the system's resolver.
        std::string settings = ReadWhole(fs::path(QV_DATA_DIR) / "Setting.txt");
        const std::pair<std::string, std::string> changes[] = {
            {"[HSUSERNAME]\n,\n", "[HSUSERNAME]\n,walker\n"},
            {"[IPURL_DOMAIN]\n,localhost\n", "[IPURL_DOMAIN]\n,127.0.0.1\n"},
        };
        for (const auto& [from, to] : changes) {
            const std::size_t at = settings.find(from);
            ASSERT_NE(at, std::string::npos) << "Setting.txt has no " << from;
            settings.replace(at, from.size(), to);
        }
        std::ofstream(folder_ / "Setting.txt", std::ios::binary | std::ios::trunc) << settings;
        WriteEasyRowsBelowAnyPlay();
    }
    // The rows of Easy's table, as the game stored them.
    std::string EasyRows() {
        const HighScoreTables tables = ReadTables(folder_ / "HighScore.dat");
        if (tables.list.empty()) return "no tables";
        const HighScoreTable& t = tables.list.front();
        std::string rows;
        for (std::size_t i = 0; i < t.rowCount && i < kHighScoreRows; ++i) {
            rows += std::to_string(i + 1) + ". " +
                    std::string(t.name[i], strnlen(t.name[i], kHighScoreNameSize)) + " " +
                    std::to_string(t.score[i]) + "\n";
        }
        return rows;
    }
    // A dialog of the game is open: a click on the game window brings it back with the focus;
    // keys pressed on the game window (the focus put there, as a window manager may) reach
    // nothing behind it, and the focus goes back to the dialog.
    void PressOnTheGameBehind(Window dialog, std::initializer_list<const char*> keys) {
        XTestFakeMotionEvent(x_, -1, left_ + 320, top_ + 240, CurrentTime);
        XTestFakeButtonEvent(x_, 1, True, CurrentTime);
        XTestFakeButtonEvent(x_, 1, False, CurrentTime);
        XFlush(x_);
        if (!WaitFocused(dialog))
            FailStep(x_, "click-behind", "a click on the game window kept the focus there");
        for (const char* key : keys) {
            const KeyCode code = XKeysymToKeycode(x_, XStringToKeysym(key));
            XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
            XTestFakeKeyEvent(x_, code, True, CurrentTime);
            XTestFakeKeyEvent(x_, code, False, CurrentTime);
            XFlush(x_);
            if (!WaitFocused(dialog))
                FailStep(x_, std::string("key-behind-") + key,
                         std::string(key) + " on the game window kept the focus there");
        }
        EXPECT_TRUE(GameRunning()) << "the keys on the game window ended the game";
    }

    // The key held for the time, then let go.
    void Hold(const char* key, std::chrono::milliseconds held) {
        Press(key);
        std::this_thread::sleep_for(held);
        Release(key);
    }
    // Waits until the probe shows the colour.
    void ExpectProbe(const std::string& name, int x, int y, std::uint32_t rgb,
                     std::chrono::seconds timeout = 10s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        std::uint32_t got = Pixel(x, y);
        while (!Near(got, rgb) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(100ms);
            got = Pixel(x, y);
        }
        if (!Near(got, rgb)) {
            char what[96];
            std::snprintf(what, sizeof what, "pixel (%d, %d) is %06x, not %06x", x, y, got, rgb);
            FailStep(x_, name, what);
        }
    }
    // The same, then the screenshot.
    void ExpectScreen(const std::string& name, int x, int y, std::uint32_t rgb,
                      std::chrono::seconds timeout = 10s) {
        ExpectProbe(name, x, y, rgb, timeout);
        Screenshot(x_, std::string(QV_SHOT_DIR) + "/desktop-walk-" + name + ".png", left_, top_,
                   640, 480);
    }

    // Waits until the probe shows the colour and holds it from one look to the next: a fade (the
    // intro's, over its last second) changes it in every frame until it ends.
    void ExpectFadeEnded(const std::string& name, int x, int y, std::uint32_t rgb) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        std::uint32_t before = Pixel(x, y);
        std::uint32_t got = before;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(50ms);  // frames apart at the game's pace
            got = Pixel(x, y);
            if (Near(got, rgb) && got == before) return;
            before = got;
        }
        char what[96];
        std::snprintf(what, sizeof what, "pixel (%d, %d) is %06x, not a steady %06x", x, y, got,
                      rgb);
        FailStep(x_, name, what);
    }
    // A dialog of the game (both high-score dialogs share the caption) written to
    // <build>/desktop-walk-<name>.png; 0 when none opened within the time.
    Window ShootDialog(const std::string& name, std::chrono::milliseconds timeout = 10s,
                       const std::string& title = "Quorvanta - ﾊｲｽｺｱ") {
        const Found d = WaitFor(
            x_, [&title](const Found& f) { return f.name == title; }, timeout);
        if (d.window == 0) return 0;
        std::this_thread::sleep_for(1500ms);  // filled and drawn
        int left = 0, top = 0;
        Window child = 0;
        XTranslateCoordinates(x_, d.window, DefaultRootWindow(x_), 0, 0, &left, &top, &child);
        Screenshot(x_, std::string(QV_SHOT_DIR) + "/desktop-walk-" + name + ".png", left, top,
                   d.width, d.height);
        return d.window;
    }
    // A name entry is open: Enter takes the name it offers. False when none opens within the
    // time.
    bool TakeOfferedName(const std::string& shot, std::chrono::milliseconds timeout) {
        const Window entry = ShootDialog(shot, timeout);
        if (entry == 0) return false;
        XSetInputFocus(x_, entry, RevertToParent, CurrentTime);
        XFlush(x_);
        std::this_thread::sleep_for(200ms);
        Tap("Return");
        WaitUntilClosed(shot, entry);
        return true;
    }
    // The uploader (dialog 136) from the tables' upload button (Alt+D): the address page
    // answers on loopback with loopback, where the server's port stays silent, so it shows
    // connecting until Esc cancels it. Skipped when port 80 is taken.
    void ShootUploader(Window tables) {
        Fd web(socket(AF_INET, SOCK_STREAM, 0));
        Fd enumPort(socket(AF_INET, SOCK_DGRAM, 0));
        const int on = 1;
        setsockopt(web.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in http = Loopback(80);
        const sockaddr_in server = Loopback(2305);
        if (bind(web.Get(), reinterpret_cast<const sockaddr*>(&http), sizeof http) != 0 ||
            listen(web.Get(), 4) != 0 ||
            bind(enumPort.Get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
            std::printf("desktop walk: loopback port 80 or 2305 is taken, no uploader shot\n");
            return;
        }
        std::thread page([&web] {
            const Fd peer = AcceptWithin(web.Get(), kWaitBound);
            if (peer.Get() < 0) return;
            std::string request;
            while (request.find("\r\n\r\n") == std::string::npos) {
                const Bytes got = ReadExact(peer.Get(), 1, kWaitBound);
                if (got.empty()) break;
                request += static_cast<char>(got[0]);
            }
            WriteAll(peer.Get(), Text("HTTP/1.0 200 OK\r\n\r\n**IP**127.0.0.1\r\n"));
        });
        XSetInputFocus(x_, tables, RevertToParent, CurrentTime);
        XFlush(x_);
        std::this_thread::sleep_for(300ms);
        const KeyCode alt = XKeysymToKeycode(x_, XStringToKeysym("Alt_L"));
        XTestFakeKeyEvent(x_, alt, True, CurrentTime);
        Tap("d");
        XTestFakeKeyEvent(x_, alt, False, CurrentTime);
        XFlush(x_);
        const Window uploader = ShootDialog("uploader", 10s, "Quorvanta - HighScoreUploader");
        page.join();
        if (uploader == 0) FailStep(x_, "uploader", "no uploader from Alt+D on the tables");
        XSetInputFocus(x_, uploader, RevertToParent, CurrentTime);
        XFlush(x_);
        std::this_thread::sleep_for(200ms);
        Tap("Escape");  // cancels: a failed upload ends without a box
        WaitUntilClosed("uploader", uploader, tables);
    }

    // Waits until the dialog of the step has gone and gives the focus back; the step fails as
    // "<step>-closing" when it stays.
    void WaitUntilClosed(const std::string& step, Window dialog, Window focus = 0) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        auto open = [&] {
            for (const Found& f : TopLevels(x_)) {
                if (f.window == dialog) return true;
            }
            return false;
        };
        while (open() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
        if (open())
            FailStep(x_, step + "-closing", "\"" + WindowName(x_, dialog) + "\" stays open");
        XSetInputFocus(x_, focus != 0 ? focus : window_, RevertToParent, CurrentTime);
        XFlush(x_);
        std::this_thread::sleep_for(300ms);
    }
    // The result screen, once its exit entry shows. A play that made a record opens the name
    // entry in the frame the screen comes up, so the entry shows dimmed from the start: then
    // the offered name is taken, however long the dialog takes to appear. False when the play
    // made no record.
    // pressBehind: the game window is clicked and keys pressed on it while the entry is open.
    bool ExpectResultScreen(const std::string& shot, const std::string& entryShot,
                            bool pressBehind = false) {
        const auto shows = [this](const std::uint32_t(&colours)[2]) {
            for (int i = 0; i < 2; ++i) {
                if (!Near(Pixel(kExitProbes[i][0], kExitProbes[i][1]), colours[i])) return false;
            }
            return true;
        };
        const auto end = std::chrono::steady_clock::now() + 10s;
        bool dimmed = false;
        while (!shows(kExitShown) && !(dimmed = shows(kExitDimmed)) &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(100ms);
        }
        if (dimmed && pressBehind) {
            const Found entry = AwaitWindow(
                x_, entryShot, [](const Found& f) { return f.name == "Quorvanta - ﾊｲｽｺｱ"; },
                kPatience);
            PressOnTheGameBehind(entry.window, {"Right", "Return", "Escape"});
            EXPECT_TRUE(shows(kExitDimmed)) << shot << ": the result screen went";
        }
        const bool named = dimmed && TakeOfferedName(entryShot, kPatience);
        if (named != dimmed)
            FailStep(x_, entryShot, "the screen is dimmed, but no name entry opened");
        ExpectScreen(shot, kExitProbes[0][0], kExitProbes[0][1], kExitShown[0]);
        return named;
    }
    // The score box on the bar at the top shows digits (it stays empty at 0).
    bool ScoreShown() {
        XImage* image = XGetImage(x_, DefaultRootWindow(x_), left_ + 70, top_ + 12, 170, 18,
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return false;
        bool lit = false;
        for (int y = 0; y < 18 && !lit; ++y) {
            for (int x = 0; x < 170 && !lit; ++x) {
                lit = Near(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF), 0xffffff,
                           50);
            }
        }
        XDestroyImage(image);
        return lit;
    }
    void StartPlayClock() { playStart_ = std::chrono::steady_clock::now(); }
    // The pixels of a rectangle of the game's frame, row by row.
    std::vector<std::uint32_t> Area(int x, int y, int width, int height) {
        std::vector<std::uint32_t> pixels;
        XImage* image =
            XGetImage(x_, DefaultRootWindow(x_), left_ + x, top_ + y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr) return pixels;
        for (int j = 0; j < height; ++j) {
            for (int i = 0; i < width; ++i)
                pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, i, j) & 0xFFFFFF));
        }
        XDestroyImage(image);
        return pixels;
    }
    // The intro is over and play has begun once the stage clock counts: the remaining seconds
    // on the bar change for the first time a second into play. The bar is read once the intro's
    // fade (which dims it too) has ended; the play clock is set to the second before the change.
    void WaitForTheClocksFirstTick() {
        ExpectFadeEnded("intro-over", 20, 60, 0x84cefc);
        constexpr int kSeconds[4] = {365, 8, 56, 27};  // the remaining seconds' box
        const std::vector<std::uint32_t> shown =
            Area(kSeconds[0], kSeconds[1], kSeconds[2], kSeconds[3]);
        const auto end = std::chrono::steady_clock::now() + 10s;
        bool ticked = false;
        while (!(ticked = Area(kSeconds[0], kSeconds[1], kSeconds[2], kSeconds[3]) != shown) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        if (!ticked) FailStep(x_, "play-clock", "the remaining seconds do not count down");
        playStart_ = std::chrono::steady_clock::now() - 1s;
    }

    // Plays the stage out: its title comes down over the water once the time has run out.
    // Fish swim over the water too, so nothing is taken for the outro before the stage can have
    // ended, and it takes a row of probes the title covers at once and a fish (two at most)
    // cannot.
    void WaitForTheOutro(int stageSeconds) {
        std::this_thread::sleep_until(playStart_ + std::chrono::seconds(stageSeconds - 2));
        constexpr int kProbes[] = {160, 240, 320, 400, 480};
        constexpr int kY = 200;
        std::uint32_t water[std::size(kProbes)];
        for (std::size_t i = 0; i < std::size(kProbes); ++i) water[i] = Pixel(kProbes[i], kY);
        const auto covered = [&] {
            std::size_t n = 0;
            for (std::size_t i = 0; i < std::size(kProbes); ++i)
                n += Near(Pixel(kProbes[i], kY), water[i], 10) ? 0 : 1;
            return n;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool outro = false;
        while (!(outro = covered() >= 4) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(200ms);
        }
        if (!outro)
            FailStep(x_, "outro", "no outro after " + std::to_string(stageSeconds) + " s of play");
        std::this_thread::sleep_for(500ms);
    }

    // An electric ball thrown, afloat, then set off once it may (2 s after the throw): the ball
    // and its ring while it grows, probed on the sky.
    void ThrowAndSetOffTheBall(const std::string& stage, std::uint32_t sky) {
        Hold("slash", 400ms);
        std::this_thread::sleep_for(1300ms);
        ExpectScreen("play-" + stage + "-ball", 20, 60, sky, 1s);
        std::this_thread::sleep_for(700ms);
        Tap("apostrophe");
        std::this_thread::sleep_for(1000ms);
        ExpectScreen("play-" + stage + "-ring", 20, 60, sky, 1s);
    }

    // A click on the screen at a point of its template, in dialog units (the window is the
    // template's 313 by 301 units, scaled).
    void ClickOnConfiguration(const Found& screen, double unitsX, double unitsY,
                              unsigned button = 1) {
        ClickOn(screen, unitsX, unitsY, 313, 301, button);
        std::this_thread::sleep_for(500ms);
    }
    void ShootWindow(const Found& w, const std::string& name) {
        int left = 0, top = 0;
        Window child = 0;
        XTranslateCoordinates(x_, w.window, DefaultRootWindow(x_), 0, 0, &left, &top, &child);
        Screenshot(x_, std::string(QV_SHOT_DIR) + "/desktop-walk-" + name + ".png", left, top,
                   w.width, w.height);
    }
    // OK by Return (the screen's default button); the focus back on the game.
    void AcceptConfiguration(const Found& screen) {
        Tap("Return");
        WaitUntilClosed("input-config", screen.window);
    }
    // The 入力 button of a row of the screen.
    void ClickCaptureButton(const Found& screen, int row) {
        ClickOnConfiguration(screen, 291, 7 + 12 * row + 5.5);
    }
    // T for the turn: its 入力 button (row 4), clicked again while it waits (a click on the
    // screen's own button is no control), then T pressed with the screen active. T pressed for
    // landing (row 5) is the turn's now: the screen asks, and Esc keeps it there. The mouse's
    // back button, pressed on the screen away from its controls, joins Space for landing.
    void RemapTurnAndLanding() {
        const Found screen = OpenConfiguration();
        ASSERT_NE(screen.window, 0u) << "no input configuration screen";
        ClickCaptureButton(screen, 4);
        ClickCaptureButton(screen, 4);
        ShootWindow(screen, "input-config-waiting");
        Tap("t");
        ShootWindow(screen, "input-config-taken");
        ClickCaptureButton(screen, 5);
        Tap("t");
        const Found asked = AwaitWindow(
            x_, "input-config-in-use",
            [&](const Found& f) { return f.name == "入力設定" && f.window != screen.window; },
            kPatience);
        XSetInputFocus(x_, asked.window, RevertToParent, CurrentTime);
        XFlush(x_);
        std::this_thread::sleep_for(500ms);  // drawn
        ShootWindow(asked, "input-config-in-use");
        Tap("Escape");
        WaitUntilClosed("input-config-in-use", asked.window, screen.window);
        ClickCaptureButton(screen, 5);
        ClickOnConfiguration(screen, 130, 272, 8);  // the back button, between 初期設定 and OK
        ShootWindow(screen, "input-config-mouse-taken");
        AcceptConfiguration(screen);
        EXPECT_NE(StoredMap().find("\n5=T\n6=Space, Mouse 4\n"), std::string::npos) << StoredMap();
    }
    // 初期設定, then OK: nothing of the player's own is left in the stored map.
    void RestoreDefaultControls() {
        const Found screen = OpenConfiguration();
        ASSERT_NE(screen.window, 0u) << "no input configuration screen";
        ClickOnConfiguration(screen, 32, 7 + 21 * 12 + 6 + 7);
        ShootWindow(screen, "input-config-defaults");
        AcceptConfiguration(screen);
        EXPECT_EQ(StoredMap(), "# Controls per action: number=control, control\n");
    }

    std::chrono::steady_clock::time_point playStart_;
};

TEST_F(DesktopWalkTest, EveryScreenThroughTheThreeStagesToTheExitEntry) {
    CopyGameWithShortStages();
    if (HasFatalFailure()) return;
    const pid_t game = game_ = StartGame("dummy");
    FindGame();
    if (HasFatalFailure()) return;

    ExpectScreen("main-menu", 20, 20, 0x87bfe5);
    // The menus walked with the arrow keys, as the stage select's hints draw them.
    Tap("Down");
    std::this_thread::sleep_for(1000ms);  // the cursor eases down to the second entry
    ExpectScreen("main-menu-arrows", 20, 20, 0x87bfe5);
    // The second entry: the turn remapped to T on the configuration screen, for the play below.
    RemapTurnAndLanding();
    if (HasFatalFailure()) return;
    Tap("Up");
    Tap("Up");
    Tap("Down");  // back on the first entry
    Tap("Return");
    ExpectScreen("stage-select", 320, 110, 0xd2eeff);
    Tap("Right");
    ExpectScreen("stage-select-normal", 320, 110, 0xffd09f);
    Tap("Right");
    ExpectScreen("stage-select-hard", 320, 110, 0x2b3b69);
    Tap("Right");  // wraps to "Easy"
    ExpectScreen("stage-select-easy", 320, 110, 0xd2eeff);

    // "Easy" with its whole intro and outro.
    Tap("Return");
    ExpectScreen("intro", 20, 300, 0x000000);       // the stage still black behind the title
    ExpectScreen("intro-fade", 20, 300, 0x144364);  // the water coming up out of black
    WaitForTheClocksFirstTick();
    ExpectScreen("play-easy", 20, 60, 0x84cefc);  // the sky over the lake

    // The angler turns to the left on T, no longer on ;, and lowers the bait: the line.
    Tap("semicolon");
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(Near(Pixel(332, 139), 0xf78a23)) << "; still turns";
    Tap("t");
    ExpectScreen("play-turned-with-t", 332, 139, 0xf78a23, 5s);  // the vest, now right of centre
    Hold("k", 1500ms);
    std::this_thread::sleep_for(700ms);  // the splash fades
    ExpectScreen("play-line", 20, 60, 0x84cefc);

    // Fishing: short raises bring the bait up; a raise while a fish bites catches it (any
    // other key then would lose it). Landed soon, before a bigger fish eats the chain; once
    // more when no fish bit, as the empty score on the bar shows.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) Hold("k", 800ms);
        for (auto end = std::chrono::steady_clock::now() + 5s;
             std::chrono::steady_clock::now() < end;) {
            // Short: a raise held in the frame of the bite reads the meter before it is drawn.
            Hold("i", 50ms);
            std::this_thread::sleep_for(150ms);
        }
        ExpectScreen("play-chain", 20, 60, 0x84cefc);
        Hold("i", 700ms);  // up to the rod tip
        Tap("space");      // lands the chain
        std::this_thread::sleep_for(400ms);
        ExpectScreen("play-landing", 20, 60, 0x84cefc);
        if (ScoreShown()) break;
    }
    ThrowAndSetOffTheBall("easy", 0x84cefc);
    WaitForTheOutro(kStageSeconds[0]);
    ExpectScreen("outro", 20, 60, 0x84cefc, 1s);  // not greyed yet
    // A landed chain ranks. Whether a fish bit in time is up to the fish, so no catch is no
    // failure.
    ExpectProbe("result", 20, 60, 0x43687f);  // the sky greyed behind the panel
    // Easy's rows stand below any play: the name entry opens; the game behind it takes nothing
    // (Right would move the cursor to the exit, Return leave the screen, Esc end the game).
    EXPECT_TRUE(ExpectResultScreen("result", "name-entry", true)) << "no record on Easy";
    const std::string rows = EasyRows();
    std::printf("desktop walk: Easy's rows after the name entry:\n%s", rows.c_str());
    // The name the entry offers: the player's login name.
    const passwd* login = getpwuid(getuid());
    ASSERT_NE(login, nullptr);
    const std::string name = std::string(login->pw_name).substr(0, kHighScoreNameSize - 1);
    EXPECT_EQ(rows.rfind("1. " + name + " ", 0), 0u) << "the record is not stored with its name";
    EXPECT_EQ(rows.find("1. " + name + " -1\n"), std::string::npos) << "no score stored";
    Tap("k");
    Tap("Return");  // the stage select

    // "Normal": decide skips the intro and the outro; both items thrown, the ball discharged;
    // back to the main menu.
    ExpectScreen("stage-select-again", 320, 110, 0xd2eeff);
    Tap("l");
    Tap("Return");
    std::this_thread::sleep_for(500ms);
    Tap("Return");
    StartPlayClock();
    ExpectScreen("play-normal", 20, 60, 0x93427a);  // the sunset over the harbour
    // Ground bait, then an electric ball: each key held for the throw meter, let go to throw.
    Hold("period", 400ms);
    std::this_thread::sleep_for(300ms);
    Hold("slash", 400ms);
    std::this_thread::sleep_for(1500ms);
    ExpectScreen("play-items", 20, 60, 0x93427a);
    // A ball discharges only 2 s after its throw; the ring is caught while it grows.
    std::this_thread::sleep_for(1000ms);
    Tap("apostrophe");
    std::this_thread::sleep_for(1000ms);
    ExpectScreen("play-discharge", 20, 60, 0x93427a, 1s);
    WaitForTheOutro(kStageSeconds[1]);
    Tap("Return");
    // A fish the ring killed scores, and the score may rank.
    ExpectResultScreen("result-normal", "name-entry-normal");
    Tap("Return");
    ExpectScreen("main-menu-again", 20, 20, 0x87bfe5);

    // The default controls back from the second entry; then the high-score tables from the
    // third, with the walk's record on "Easy".
    Tap("k");
    RestoreDefaultControls();
    Tap("k");
    Tap("Return");
    const Window tables = ShootDialog("highscore-tables");
    if (tables == 0) FailStep(x_, "highscore-tables", "no high-score tables");
    {
        // Up then Return on the menu behind would open the input configuration screen.
        PressOnTheGameBehind(tables, {"Up", "Return"});
        ShootUploader(tables);
        for (const Found& f : TopLevels(x_)) {
            EXPECT_NE(f.name, "入力設定")
                << "Return on the game window opened the configuration screen over the tables";
        }
        SendClose(x_, tables);
        WaitUntilClosed("highscore-tables", tables);
    }
    Tap("i");
    Tap("i");  // back on the first entry

    // "Hard", then the exit entry of its result screen ends the program.
    Tap("Return");
    std::this_thread::sleep_for(500ms);
    Tap("j");
    Tap("Return");
    std::this_thread::sleep_for(500ms);
    Tap("Return");
    StartPlayClock();
    // The fish swim in; the probe is the night sky.
    std::this_thread::sleep_for(1500ms);
    ExpectScreen("play-hard", 20, 60, 0x0a142f);
    ThrowAndSetOffTheBall("hard", 0x0a142f);
    WaitForTheOutro(kStageSeconds[2]);
    Tap("Return");
    ExpectResultScreen("result-hard", "name-entry-hard");  // the ring's catch may rank too
    // From the first entry up to the last: exit.
    Tap("i");
    Tap("Return");
    EXPECT_EQ(WaitExit(game, kPatience), 0);
}

// A read error while the loop runs (the stage list, read on entering the stage) shows its box
// and ends the process with 1, not as a normal end.
TEST_F(DesktopWalkTest, AReadErrorInAStageListShowsTheBoxAndEndsWithCode1) {
    fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
    PackIntoCopy("Stage01ObjectList", "[NumListObject]\n");  // the count's value line is missing
    if (HasFatalFailure()) return;
    const pid_t game = game_ = StartGame("dummy");
    FindGame();
    if (HasFatalFailure()) return;
    ExpectProbe("main-menu", 20, 20, 0x87bfe5);
    Tap("Return");
    ExpectProbe("stage-select", 320, 110, 0xd2eeff);
    Tap("Return");  // "Easy"
    const Found box = AwaitWindow(
        x_, "read-error-box", [](const Found& f) { return f.name == "ﾌｧｲﾙ読み込み時ｴﾗｰ"; },
        kPatience);
    SendClose(x_, box.window);
    EXPECT_EQ(WaitExit(game, kPatience), 1);
}

// SIGINT and SIGTERM end the game as its close box does, with code 0 and within moments, with
// the input configuration screen open: it holds the main thread in a loop of its own.
TEST_F(DesktopWalkTest, SignalsEndTheGameWithTheConfigurationScreenOpen) {
    fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        const pid_t game = game_ = StartGame("dummy");
        FindGame();
        if (HasFatalFailure()) return;
        ExpectProbe("main-menu", 20, 20, 0x87bfe5);
        Tap("Down");
        std::this_thread::sleep_for(1000ms);  // the cursor eases down to the second entry
        ASSERT_NE(OpenConfiguration().window, 0u) << "no input configuration screen";
        const auto sent = std::chrono::steady_clock::now();
        kill(game, signal);
        const int code = WaitExit(game, kPatience);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - sent)
                            .count();
        std::printf(
            "desktop signals: %s with the configuration screen open: ended with %d "
            "after %lld ms\n",
            signal == SIGTERM ? "SIGTERM" : "SIGINT", code, static_cast<long long>(ms));
        EXPECT_EQ(code, 0);
        EXPECT_LT(ms, 10000) << "the 2 s the game has, with room for a loaded machine";
    }
}

}  // namespace
}  // namespace qv::test::desktop

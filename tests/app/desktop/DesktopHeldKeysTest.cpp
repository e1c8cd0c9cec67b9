// Keys held with XTest across the start of a screen, the close of a dialog and the start of the
// program, through the real window under openbox: a key already down acts only once let go and
// pressed again, and a key let go while a dialog has the keyboard is up afterwards. What the
// game did is read from its frames; a check that something did not happen waits for frames the
// game drew after the key's event instead of a pause.
#include "app/desktop/DesktopGame.h"

// After gtest: the X headers define macros that its names would clash with.
#include <X11/extensions/Xdamage.h>

namespace qv::test::desktop {
namespace {

constexpr std::chrono::seconds kScreenBound{30};
// "Easy" lasts this long: the result screen comes after it and the outro.
constexpr int kStageSeconds = 5;

constexpr std::uint32_t kMainMenuSky = 0x87bfe5;  // at (20, 20)
constexpr std::uint32_t kEasy = 0xd2eeff;         // the stage select at (320, 110)
constexpr std::uint32_t kNormal = 0xffd09f;
constexpr std::uint32_t kHard = 0x2b3b69;
// The result screen's exit entry, at two points.
constexpr int kExitProbes[2][2] = {{540, 425}, {560, 440}};
constexpr std::uint32_t kExitShown[2] = {0xeb6e4b, 0xde5237};
constexpr const char* kTablesTitle = "Quorvanta - ﾊｲｽｺｱ";

// Its Tap, GameRunning and Shows wait on the game's frames and report its end: they stand for
// the base's.
class DesktopHeldKeysTest : public DesktopGameTest {
  protected:
    void TearDown() override {
        if (damage_ != 0) XDamageDestroy(x_, damage_);
        if (game_ > 0 && GameRunning()) WaitExit(game_, 0ms);
        DesktopGameTest::TearDown();
    }

    // The built game folder, "Easy" cut short so that its result screen comes soon.
    void CopyGame() {
        fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
        const std::string text =
            WithStageSeconds(fs::path(QV_DATA_DIR) / "Stage01ObjectList.txt", kStageSeconds);
        ASSERT_FALSE(text.empty()) << "the stage list has no stage time";
        PackIntoCopy("Stage01ObjectList", text);
    }
    void StartAndFindGame() {
        game_ = StartGame("dummy");
        FindGame();
        int event = 0, error = 0;
        ASSERT_TRUE(XDamageQueryExtension(x_, &event, &error)) << "no DAMAGE on the display";
        damageEvent_ = event + XDamageNotify;
        damage_ = XDamageCreate(x_, window_, XDamageReportNonEmpty);
        ASSERT_TRUE(FocusGame());
    }
    void Focus(Window w) {
        XSetInputFocus(x_, w, RevertToParent, CurrentTime);
        XSync(x_, False);
    }
    // The keyboard on the game window, and frames drawn since: the game has taken the
    // activation (a key pressed in the frame that brings it may be lost).
    ::testing::AssertionResult FocusGame() {
        Focus(window_);
        if (!Frames(3)) return ::testing::AssertionFailure() << "no frames with the focus";
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(x_, &focus, &revert);
        if (focus != window_) return ::testing::AssertionFailure() << "the focus went elsewhere";
        return ::testing::AssertionSuccess();
    }
    // The keyboard to nobody and back to the game window, as a switch to another program
    // and back does: X sends a key still held to the game window again.
    ::testing::AssertionResult FocusAwayAndBack() {
        XSetInputFocus(x_, None, RevertToNone, CurrentTime);
        XSync(x_, False);
        if (!Frames(3)) return ::testing::AssertionFailure() << "no frames without the focus";
        return FocusGame();
    }
    bool GameRunning() {
        if (ended_) return false;
        int status = 0;
        if (waitpid(game_, &status, WNOHANG) != game_) return true;
        ended_ = true;
        std::printf("desktop held keys: the game ended with %d\n",
                    WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
        return false;
    }

    // XSync: the server has handed the event to the game before the call returns.
    void Key(const char* key, bool down) {
        XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, XStringToKeysym(key)), down ? True : False,
                          CurrentTime);
        XSync(x_, False);
    }
    // Pressed and let go in frames of their own.
    void Tap(const char* key) {
        Key(key, true);
        ASSERT_TRUE(Frames(2));
        Key(key, false);
        ASSERT_TRUE(Frames(2));
    }
    // Waits until the game has shown n frames begun after everything sent so far: the first
    // may have read its input before, each later one read all of it. False when the frames
    // do not come within the bound (the game stopped drawing or ended).
    bool Frames(int n) {
        // Reports of frames from before go; a frame drawn while they are dropped stays
        // reported, as the second subtraction empties the region again.
        XSync(x_, False);
        XDamageSubtract(x_, damage_, None, None);
        XSync(x_, False);
        XEvent e;
        while (XCheckTypedEvent(x_, damageEvent_, &e)) {
        }
        XDamageSubtract(x_, damage_, None, None);
        XFlush(x_);
        const auto end = std::chrono::steady_clock::now() + kScreenBound;
        int seen = 0;
        while (seen < n + 1 && std::chrono::steady_clock::now() < end) {
            if (XCheckTypedEvent(x_, damageEvent_, &e)) {
                ++seen;
                XDamageSubtract(x_, damage_, None, None);
                XFlush(x_);
                continue;
            }
            if (!GameRunning()) break;
            std::this_thread::sleep_for(2ms);
        }
        if (seen < n + 1) Shoot("no-frames");
        return seen >= n + 1;
    }
    void Shoot(const std::string& what) {
        const std::string path = std::string(QV_SHOT_DIR) + "/desktop-held-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 "-" + what + ".png";
        Screenshot(x_, path, left_, top_, 640, 480);
    }
    // Waits until the probe shows the colour; on failure, what it showed (and the picture).
    ::testing::AssertionResult Shows(const std::string& screen, int x, int y, std::uint32_t rgb) {
        const auto end = std::chrono::steady_clock::now() + kScreenBound;
        std::uint32_t got = Pixel(x, y);
        while (!Near(got, rgb) && std::chrono::steady_clock::now() < end && GameRunning()) {
            std::this_thread::sleep_for(20ms);
            got = Pixel(x, y);
        }
        if (Near(got, rgb)) return ::testing::AssertionSuccess();
        Shoot(screen);
        return ::testing::AssertionFailure()
               << "no " << screen << ": pixel (" << x << ", " << y << ") is " << std::hex << got
               << ", not " << rgb << (GameRunning() ? "" : " (the game has ended)");
    }
    // What the probe shows now, after frames drawn since everything sent so far.
    ::testing::AssertionResult StillShows(const std::string& screen, int x, int y,
                                          std::uint32_t rgb) {
        if (!Frames(3)) return ::testing::AssertionFailure() << "no frames on " << screen;
        const std::uint32_t got = Pixel(x, y);
        if (Near(got, rgb)) return ::testing::AssertionSuccess();
        Shoot(screen);
        return ::testing::AssertionFailure() << screen << ": pixel (" << x << ", " << y << ") is "
                                             << std::hex << got << ", not " << rgb;
    }
    ::testing::AssertionResult MainMenu() { return Shows("main-menu", 20, 20, kMainMenuSky); }
    ::testing::AssertionResult StageSelect(std::uint32_t stage = kEasy) {
        return Shows("stage-select", 320, 110, stage);
    }
    ::testing::AssertionResult ResultScreen() {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        const auto shown = [this] {
            return Near(Pixel(kExitProbes[0][0], kExitProbes[0][1]), kExitShown[0]) &&
                   Near(Pixel(kExitProbes[1][0], kExitProbes[1][1]), kExitShown[1]);
        };
        while (!shown() && std::chrono::steady_clock::now() < end && GameRunning())
            std::this_thread::sleep_for(50ms);
        if (shown()) return ::testing::AssertionSuccess();
        Shoot("result");
        return ::testing::AssertionFailure() << "no result screen";
    }
    // Return on the main menu with its cursor where it should be, on the first entry: the stage
    // select. Any other entry shows what the cursor was on.
    ::testing::AssertionResult ReturnLeadsToTheStageSelect() {
        Tap("Return");
        const auto end = std::chrono::steady_clock::now() + kScreenBound;
        while (std::chrono::steady_clock::now() < end) {
            if (!GameRunning()) {
                return ::testing::AssertionFailure()
                       << "Return ended the game: the cursor was on the exit entry";
            }
            if (Near(Pixel(320, 110), kEasy)) return ::testing::AssertionSuccess();
            for (const Found& f : TopLevels(x_)) {
                if (f.name == "入力設定" || f.name == kTablesTitle) {
                    Shoot("not-stage-select");
                    return ::testing::AssertionFailure()
                           << "Return opened \"" << f.name << "\": the cursor had moved";
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        Shoot("not-stage-select");
        return ::testing::AssertionFailure() << "no stage select after Return";
    }
    Window WaitForTables() {
        return WaitFor(
                   x_, [](const Found& f) { return f.name == kTablesTitle; }, kPatience)
            .window;
    }
    bool TablesOpen() {
        for (const Found& f : TopLevels(x_)) {
            if (f.name == kTablesTitle) return true;
        }
        return false;
    }
    ::testing::AssertionResult Closed(Window dialog) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        auto open = [&] {
            for (const Found& f : TopLevels(x_)) {
                if (f.window == dialog) return true;
            }
            return false;
        };
        while (open() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
        if (!open()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the dialog stays open";
    }
    // The tables from the main menu's third entry (the cursor on the first).
    Window OpenTables() {
        Tap("Down");
        Tap("Down");
        Tap("Return");
        const Window tables = WaitForTables();
        if (tables != 0) Focus(tables);
        return tables;
    }

    bool ended_ = false;
    Damage damage_ = 0;
    int damageEvent_ = 0;
};

// Up held on the result screen as Return takes it to the main menu, let go there: the cursor
// stays on the first entry (Up would wrap it to the exit).
TEST_F(DesktopHeldKeysTest, UpHeldFromTheResultScreenMovesNoCursorOnTheMainMenu) {
    CopyGame();
    if (HasFatalFailure()) return;
    StartAndFindGame();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(MainMenu());
    Tap("Return");
    ASSERT_TRUE(StageSelect());
    Tap("Return");  // "Easy"
    ASSERT_TRUE(Frames(2));
    Tap("Return");  // the intro skipped
    ASSERT_TRUE(ResultScreen());
    Key("Up", true);
    ASSERT_TRUE(Frames(2));
    Tap("Return");
    ASSERT_TRUE(MainMenu());
    ASSERT_TRUE(Frames(3));
    Key("Up", false);
    ASSERT_TRUE(Frames(3));
    EXPECT_TRUE(ReturnLeadsToTheStageSelect());
}

// An arrow held on the main menu as Return brings the stage select up, let go there: no other
// difficulty. Pressed again, it moves.
TEST_F(DesktopHeldKeysTest, ArrowHeldFromTheMainMenuChangesNoDifficulty) {
    CopyGame();
    if (HasFatalFailure()) return;
    StartAndFindGame();
    if (HasFatalFailure()) return;
    const struct {
        const char* key;
        std::uint32_t next;
    } rows[] = {{"Right", kNormal}, {"Left", kHard}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        ASSERT_TRUE(MainMenu());
        Key(row.key, true);
        ASSERT_TRUE(Frames(2));
        Tap("Return");
        ASSERT_TRUE(StageSelect());
        ASSERT_TRUE(Frames(3));
        Key(row.key, false);
        EXPECT_TRUE(StillShows("stage-select-after-release", 320, 110, kEasy));
        Tap(row.key);
        EXPECT_TRUE(StageSelect(row.next)) << "pressed again";
        // Back to "Easy" and to the main menu (the stage select's first entry).
        Tap(row.key == std::string("Right") ? "Left" : "Right");
        ASSERT_TRUE(StageSelect());
        Tap("Up");  // the focus on the menu, its cursor on "start"
        Tap("Left");
        Tap("Down");  // the focus back on the pictures, kept for the next visit
        Tap("Return");
    }
}

// Down held while the program starts and its window comes up, and as the window gets the
// keyboard back after a switch away, where X repeats it: let go, it has moved nothing.
TEST_F(DesktopHeldKeysTest, DownHeldAsTheProgramStartsMovesNoCursor) {
    CopyGame();
    if (HasFatalFailure()) return;
    Key("Down", true);
    StartAndFindGame();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(MainMenu());
    ASSERT_TRUE(FocusAwayAndBack());
    // X repeats the held key to the window that has the keyboard now: a press there, each one.
    ASSERT_TRUE(WaitForDeliveredKeyPresses(display_.c_str(), XKeysymToKeycode(x_, XK_Down), 3, 10s))
        << "X did not repeat Down to the game's window";
    ASSERT_TRUE(Frames(3));
    Key("Down", false);
    ASSERT_TRUE(Frames(3));
    EXPECT_TRUE(ReturnLeadsToTheStageSelect());
}

// The tables closed by Return or Esc, the key still held as the game window gets the keyboard
// back, and again after a switch away and back: let go, it does nothing there (Return would open
// the tables again, Esc end the game); pressed again, it does.
TEST_F(DesktopHeldKeysTest, AKeyHeldAsTheTablesCloseActsOnlyOncePressedAgain) {
    CopyGame();
    if (HasFatalFailure()) return;
    StartAndFindGame();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(MainMenu());
    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        const Window tables = OpenTables();
        ASSERT_NE(tables, 0u) << "no high-score tables";
        ASSERT_TRUE(Frames(3));
        Key(key, true);
        ASSERT_TRUE(Closed(tables));
        ASSERT_TRUE(FocusGame());
        ASSERT_TRUE(MainMenu()) << "not back on the main menu";
        ASSERT_TRUE(FocusAwayAndBack());
        Key(key, false);
        ASSERT_TRUE(Frames(3)) << "the game ended or stopped drawing";
        EXPECT_TRUE(GameRunning());
        EXPECT_TRUE(StillShows("main-menu-after-release", 20, 20, kMainMenuSky))
            << "a dialog opened";
        EXPECT_FALSE(TablesOpen()) << "the tables opened again";
        if (key == std::string("Return")) {
            Tap("Return");
            const Window again = WaitForTables();
            EXPECT_NE(again, 0u) << "Return pressed again opened no tables";
            if (again == 0) return;
            SendClose(x_, again);
            ASSERT_TRUE(Closed(again));
            ASSERT_TRUE(FocusGame());
            ASSERT_TRUE(MainMenu());
            Tap("Up");
            Tap("Up");  // back on the first entry
        } else {
            Key(key, true);
            EXPECT_EQ(WaitExit(game_, kPatience), 0) << "Esc pressed again did not end the game";
            ended_ = true;
        }
    }
}

// Right held on the main menu as Return opens the tables, let go while they are open: once they
// are closed it is up, and its first press on the stage select acts.
TEST_F(DesktopHeldKeysTest, AKeyLetGoWhileTheTablesAreOpenIsUpAfterwards) {
    CopyGame();
    if (HasFatalFailure()) return;
    StartAndFindGame();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(MainMenu());
    Tap("Down");
    Tap("Down");
    Key("Right", true);
    ASSERT_TRUE(Frames(2));
    Tap("Return");
    const Window tables = WaitForTables();
    ASSERT_NE(tables, 0u) << "no high-score tables";
    Focus(tables);
    Key("Right", false);
    SendClose(x_, tables);
    ASSERT_TRUE(Closed(tables));
    ASSERT_TRUE(FocusGame());
    ASSERT_TRUE(MainMenu());
    Tap("Up");
    Tap("Up");
    Tap("Return");
    ASSERT_TRUE(StageSelect());
    Tap("Right");
    EXPECT_TRUE(StageSelect(kNormal)) << "the first press of Right after the tables";
}

// A key pressed as the game window gets the keyboard back, in the same moment: the first
// press on the screen acts.
TEST_F(DesktopHeldKeysTest, AKeyPressedAsTheKeyboardComesBackActs) {
    CopyGame();
    if (HasFatalFailure()) return;
    StartAndFindGame();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(MainMenu());
    Tap("Return");
    ASSERT_TRUE(StageSelect());
    XSetInputFocus(x_, None, RevertToNone, CurrentTime);
    XSync(x_, False);
    ASSERT_TRUE(Frames(3));
    XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
    XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, XStringToKeysym("Right")), True, CurrentTime);
    XSync(x_, False);
    ASSERT_TRUE(Frames(2));
    Key("Right", false);
    EXPECT_TRUE(StageSelect(kNormal)) << "the press that came with the keyboard";
}

}  // namespace
}  // namespace qv::test::desktop

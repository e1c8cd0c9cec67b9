// The game's window while a dialog or box of its own thread holds that thread: it answers the
// window manager's pings, shows its last frame again when uncovered, and its close box brings
// the box up; in full screen the configuration screen shows over the last frame and stays
// above the game when the game is clicked.
#include <X11/Xatom.h>

#include "app/desktop/DesktopGame.h"

namespace qv::test::desktop {
namespace {

constexpr const char* kConfiguration = "入力設定";
constexpr const char* kReadError = "ﾌｧｲﾙ読み込み時ｴﾗｰ";
constexpr std::uint32_t kMenuSky = 0x87bfe5;  // the main menu's sky at (20, 20)

class DesktopOwnerAliveTest : public DesktopGameTest {
  protected:
    // The read-error box of the main thread: Easy's list broken, the stage chosen.
    Found OpenTheReadErrorBox() {
        fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
        PackIntoCopy("Stage01ObjectList", "[NumListObject]\n");
        if (HasFatalFailure()) return {};
        StartOnMainMenu();
        if (HasFatalFailure()) return {};
        Tap("Return");
        EXPECT_TRUE(WaitProbe(320, 110, 0xd2eeff)) << "no stage select: " << Shows();
        Tap("Return");
        return WaitForTitle(kReadError);
    }

    // Sends the window manager's ping (EWMH) to the game's window; the time the answer, sent
    // to the root window, took; nullopt when none came within the bound.
    std::optional<std::chrono::milliseconds> Ping(std::chrono::milliseconds bound) {
        Display* watch = XOpenDisplay(display_.c_str());
        if (watch == nullptr) return std::nullopt;
        XSelectInput(watch, DefaultRootWindow(watch), SubstructureNotifyMask);
        XSync(watch, False);
        // Told apart from any other answer.
        const std::optional<std::chrono::milliseconds> took =
            PingWindow(watch, window_, ++pings_ * 1000 + 7, bound);
        XCloseDisplay(watch);
        return took;
    }

    // Covers the game's window with a black window of this client and takes it away again:
    // the game's window is exposed, with black where it has not drawn itself anew.
    void CoverAndUncover() {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = BlackPixel(x_, DefaultScreen(x_));
        const Window cover =
            XCreateWindow(x_, DefaultRootWindow(x_), left_, top_, 640, 480, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(x_, cover);
        XSync(x_, False);
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!Near(Pixel(20, 20), 0x000000, 4) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        XDestroyWindow(x_, cover);
        XSync(x_, False);
    }

    int pings_ = 0;
};

// The box of the game's own thread open: pings are answered within a second, each time (what
// keeps a desktop from offering to force the game to quit), the uncovered window shows its
// menu again, and its close box leaves the game running with the box up and focused.
TEST_F(DesktopOwnerAliveTest, TheGameWindowAnswersAndRedrawsWhileABoxOfItsThreadIsOpen) {
    const Found box = OpenTheReadErrorBox();
    ASSERT_NE(box.window, 0u) << "no read-error box: " << Shows();
    for (int i = 0; i < 3; ++i) {
        const auto took = Ping(1s);
        ASSERT_TRUE(took.has_value()) << "ping " << i << ": no answer within 1 s: " << Shows();
    }
    CoverAndUncover();
    EXPECT_TRUE(WaitProbe(20, 20, kMenuSky, 5s)) << "the uncovered window stays black: " << Shows();
    SendClose(x_, window_);
    EXPECT_TRUE(WaitFocused(box.window)) << "the close box did not bring the box up";
    EXPECT_TRUE(Open(box.window) && GameRunning()) << Shows();
    EXPECT_TRUE(Ping(1s).has_value()) << "no answer after the close box";
    Tap("Return");
    EXPECT_EQ(WaitExit(game_, kPatience), 1);
}

class DesktopFullScreenDialogTest : public DesktopOwnerAliveTest {
  protected:
    // At 2x: the sharp picture, 1280x960, leaves room around the screen and black bars at the
    // sides.
    DesktopFullScreenDialogTest() { screen_ = "1920x1080x24"; }
    static constexpr int kLeft = (1920 - 1280) / 2;
    static constexpr int kTop = (1080 - 960) / 2;
    static bool InPicture(int x, int y) {
        return x >= kLeft && y >= kTop && x < kLeft + 1280 && y < kTop + 960;
    }

    // The stacking order's place of the top-level window that holds w (its frame); -1 when
    // it is not on screen.
    int StackPlace(Window w) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) return -1;
        int place = -1;
        for (unsigned i = 0; i < count && place < 0; ++i) {
            for (Window at = w; at != 0 && at != root;) {
                if (at == children[i]) {
                    place = static_cast<int>(i);
                    break;
                }
                Window r = 0, up = 0, *kids = nullptr;
                unsigned n = 0;
                if (!XQueryTree(x_, at, &r, &up, &kids, &n)) break;
                if (kids) XFree(kids);
                at = up;
            }
        }
        if (children) XFree(children);
        return place;
    }
    // Screen pixels just outside the dialog on each side, and the picture's corners: none
    // black (the menu's frame shows there).
    std::string BlackAround(const Found& dialog) {
        int dx = 0, dy = 0;
        Window child = 0;
        XTranslateCoordinates(x_, dialog.window, DefaultRootWindow(x_), 0, 0, &dx, &dy, &child);
        const Probe probes[] = {
            {dx - 40, dy + dialog.height / 2}, {dx + dialog.width + 40, dy + dialog.height / 2},
            {dx + dialog.width / 2, dy - 60},  {dx + dialog.width / 2, dy + dialog.height + 40},
            {kLeft + 10, kTop + 10},           {kLeft + 1280 - 10, kTop + 960 - 10}};
        std::string black;
        for (const Probe& p : probes) {
            if (!InPicture(p.x, p.y)) {
                black += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ": a bar)";
                continue;
            }
            const std::uint32_t rgb = RootPixel(x_, p.x, p.y);
            if (Near(rgb, 0x000000, 8))
                black += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
        }
        return black;
    }
    struct Probe {
        int x;
        int y;
    };
};

// Full screen, the configuration screen opened from the menu: it shows over the menu's last
// frame, and a click on the game keeps it above the game, with the keyboard, the frame still
// there around it.
TEST_F(DesktopFullScreenDialogTest, TheConfigurationScreenShowsOverTheLastFrame) {
    fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
    WriteSettings(",1");
    game_ = StartGame("dummy");
    FindGame();
    // The menu's sky at (20, 20) of the picture, in 2 by 2 blocks.
    const int skyX = kLeft + 2 * 20;
    const int skyY = kTop + 2 * 20;
    const auto menu = std::chrono::steady_clock::now() + kPatience;
    while (!Near(RootPixel(x_, skyX, skyY), kMenuSky) && std::chrono::steady_clock::now() < menu)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(Near(RootPixel(x_, skyX, skyY), kMenuSky)) << "no full-screen menu: " << Shows();
    Tap("Down");
    Tap("Return");
    const Found screen = WaitForTitle(kConfiguration);
    ASSERT_NE(screen.window, 0u) << "no configuration screen: " << Shows();
    ASSERT_TRUE(WaitFocused(screen.window)) << "the screen came up without the focus";
    // What the screen's opening makes the game draw under it has been drawn once the game has
    // answered two pings sent since: its loop answers what it reads, then draws, so the second
    // answer comes from a later turn than any drawing the first turn's events asked for.
    ASSERT_TRUE(Ping(kPatience).has_value()) << "no answer to the first ping: " << Shows();
    ASSERT_TRUE(Ping(kPatience).has_value()) << "no answer to the second ping: " << Shows();
    EXPECT_EQ(BlackAround(screen), "") << "black around the screen";
    EXPECT_GT(StackPlace(screen.window), StackPlace(window_)) << "the screen is under the game";
    Screenshot(x_, std::string(QV_SHOT_DIR) + "/desktop-full-screen-dialog.png");

    // A click on the game, away from the screen.
    XTestFakeMotionEvent(x_, -1, 60, 660, CurrentTime);
    XTestFakeButtonEvent(x_, 1, True, CurrentTime);
    XTestFakeButtonEvent(x_, 1, False, CurrentTime);
    XFlush(x_);
    EXPECT_TRUE(WaitFocused(screen.window)) << "the click left the keyboard on the game";
    EXPECT_GT(StackPlace(screen.window), StackPlace(window_)) << "the click raised the game";
    EXPECT_EQ(BlackAround(screen), "") << "black around the screen after the click";
    EXPECT_TRUE(Ping(1s).has_value()) << "the game's window does not answer";
    SendClose(x_, screen.window);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (Open(screen.window) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(Open(screen.window)) << "the screen stays open";
    EXPECT_TRUE(GameRunning()) << Shows();
}

}  // namespace
}  // namespace qv::test::desktop

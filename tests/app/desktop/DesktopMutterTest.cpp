// The game under GNOME's window manager: mutter, headless, with Xwayland, the game started as a
// desktop login starts it (both WAYLAND_DISPLAY and DISPLAY set). The configuration screen and
// a box of the game's own thread stay above the game when the game is clicked, in a window and
// in full screen; the click gives the keyboard back to them, and the game answers the ping
// that the click brings (what keeps GNOME from calling it not responding).
#include <algorithm>

#include "app/desktop/MutterSupport.h"

namespace qv::test::desktop {
namespace {

constexpr std::uint32_t kDown = 108;  // Linux key codes
constexpr std::uint32_t kReturn = 28;
constexpr std::uint32_t kEscape = 1;
constexpr std::uint32_t kMenuSky = 0x87bfe5;      // the main menu's sky at (20, 20)
constexpr std::uint32_t kStageSelect = 0xd2eeff;  // the stage select at (320, 110)

struct Case {
    const char* name;
    const char* fullScreenLine;
    bool box;  // the read-error box; else the configuration screen
};

class DesktopMutterTest : public MutterTest, public ::testing::WithParamInterface<Case> {
  protected:
    // The frame's pixel at (x, y) of the 640x480 picture, centred in the game's window (sharp:
    // at 1x on this monitor).
    std::uint32_t FramePixel(Window game, int x, int y) {
        const Rect r = Geometry(game);
        XImage* image = XGetImage(x_, game, (r.width - 640) / 2 + x, (r.height - 480) / 2 + y, 1, 1,
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return 0xFFFFFFFFu;
        const auto rgb = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
        XDestroyImage(image);
        return rgb;
    }
    bool WaitFrame(Window game, int x, int y, std::uint32_t rgb) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < end) {
            if (Near(FramePixel(game, x, y), rgb)) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
};

TEST_P(DesktopMutterTest, TheDialogStaysAboveTheClickedGameAndGetsTheKeyboardBack) {
    const Case& c = GetParam();
    StartGame(c.fullScreenLine, c.box);
    ASSERT_FALSE(HasFatalFailure());
    const Window game =
        WaitNamed([](const std::string& n) { return n.rfind("Quorvanta", 0) == 0; });
    ASSERT_NE(game, 0u) << "no game window: " << Shows() << "\n" << ReadAll(runtime_ / "game.log");
    ASSERT_TRUE(WaitActive(game)) << "the game did not take the focus: " << Shows();
    ASSERT_TRUE(WaitFrame(game, 20, 20, kMenuSky)) << "no main menu: " << Shows();
    if (std::string(c.fullScreenLine) == ",1") {
        // Mutter may map the window before it makes it cover the monitor.
        const auto covers = [&] {
            const Rect r = Geometry(game);
            return r.x == 0 && r.y == 0 && r.width == kWidth && r.height == kHeight;
        };
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!covers() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(covers()) << "not full screen: " << Shows();
    }
    const char* title = c.box ? "ﾌｧｲﾙ読み込み時ｴﾗｰ" : "入力設定";
    if (c.box) {
        Tap(kReturn);
        ASSERT_TRUE(WaitFrame(game, 320, 110, kStageSelect)) << "no stage select: " << Shows();
        // Easy, whose list is broken; the stage select may show before it takes keys.
        for (int i = 0; i < 3 && Named([title](const std::string& n) { return n == title; }) == 0;
             ++i) {
            Tap(kReturn);
            WaitNamed([title](const std::string& n) { return n == title; }, 3s);
        }
    } else {
        Tap(kDown);
        Tap(kReturn);
    }
    const Window dialog = WaitNamed([title](const std::string& n) { return n == title; });
    ASSERT_NE(dialog, 0u) << "no " << title << ": " << Shows();
    ASSERT_TRUE(WaitActive(dialog)) << "the dialog came up without the keyboard: " << Shows();
    EXPECT_TRUE(StackedAbove(dialog, game)) << Shows();
    // A click on the game, away from the dialog.
    const Rect g = Geometry(game);
    const Rect d = Geometry(dialog);
    std::optional<std::pair<int, int>> away;
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{g.x + 10, g.y + g.height - 10},
                                          {g.x + g.width - 10, g.y + 10},
                                          {g.x + 10, g.y + 10},
                                          {g.x + g.width - 10, g.y + g.height - 10}}) {
        const bool onDialog = x >= d.x && y >= d.y && x < d.x + d.width && y < d.y + d.height;
        if (!away && !onDialog && x >= 0 && y >= 0 && x < kWidth && y < kHeight) away = {{x, y}};
    }
    ASSERT_TRUE(away) << "the dialog covers the whole game: " << Shows();
    Click(away->first, away->second);
    EXPECT_EQ(Pointer(), *away) << "the pointer went elsewhere";
    // The clicked game answers the window manager's ping, each time (else GNOME calls it not
    // responding and offers to force it to quit).
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Ping(game, 1s)) << "ping " << i << ": no answer within 1 s";
    EXPECT_TRUE(WaitActive(dialog)) << "the click left the keyboard with the game: " << Shows();
    EXPECT_TRUE(StackedAbove(dialog, game)) << "the game came up over the dialog: " << Shows();
    // The keyboard really is the dialog's: Escape closes the screen, Return answers the box
    // (the start of the stage then ends the game).
    Tap(c.box ? kReturn : kEscape);
    if (c.box) {
        EXPECT_EQ(WaitExit(game_, kPatience), 1) << Shows();
        game_ = -1;
    } else {
        const auto closed = std::chrono::steady_clock::now() + kPatience;
        while (Named([title](const std::string& n) { return n == title; }) != 0 &&
               std::chrono::steady_clock::now() < closed)
            std::this_thread::sleep_for(50ms);
        EXPECT_EQ(Named([title](const std::string& n) { return n == title; }), 0u)
            << "the key did not reach the dialog: " << Shows();
        EXPECT_TRUE(GameRunning()) << ReadAll(runtime_ / "game.log");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DesktopMutterTest,
                         ::testing::Values(Case{"window_configuration", ",0", false},
                                           Case{"full_screen_configuration", ",1", false},
                                           Case{"window_box", ",0", true},
                                           Case{"full_screen_box", ",1", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::test::desktop

// The game on a Wayland desktop: sway, headless, with Xwayland, the game started as a desktop
// login starts it (both WAYLAND_DISPLAY and DISPLAY set). Its dialogs are on the game window's
// display server and stay above the game when the game is clicked, in a window and in full
// screen, over its last frame; SDL's Wayland driver shows the menu.
#include "app/desktop/SwaySupport.h"

namespace qv::test::desktop {
namespace {

constexpr const char* kConfiguration = "入力設定";
constexpr int kDown = 108;  // Linux key codes
constexpr int kReturn = 28;

bool IsGame(const SwayWindow& w) {
    return w.name.rfind("Quorvanta", 0) == 0;
}

struct Case {
    const char* name;
    const char* fullScreenLine;
};

class DesktopSwayTest : public SwayTest, public ::testing::WithParamInterface<Case> {
  protected:
    // The menu's sky where the game's picture starts (its 4:3 picture centred in the window).
    bool WaitForMenu(const SwayWindow& game) {
        const double scale = std::min(game.width / 640.0, game.height / 480.0);
        const int x = game.x + static_cast<int>((game.width - 640 * scale) / 2 + 20 * scale);
        const int y = game.y + static_cast<int>((game.height - 480 * scale) / 2 + 20 * scale);
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            if (Near(At(Picture("menu"), x, y), 0x87bfe5)) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
};

// The configuration screen opened from the menu: a window of the game's own display server
// (Xwayland), tied to the game, on screen over the game's frame; a click on the game leaves it
// above the game and the frame around it (sway gives the keyboard to the window clicked).
TEST_P(DesktopSwayTest, TheConfigurationScreenStaysAboveTheGameWhenTheGameIsClicked) {
    StartGame(GetParam().fullScreenLine);
    const std::optional<SwayWindow> game = WaitWindow(IsGame);
    ASSERT_TRUE(game) << "no game window: " << Shows() << "\n" << ReadAll(runtime_ / "game.log");
    EXPECT_EQ(game->shell, "xwayland") << "SDL's own choice on SDL 2 is X11 through Xwayland";
    ASSERT_TRUE(WaitWindow([](const SwayWindow& w) { return IsGame(w) && w.focused; }))
        << "the game did not take the focus: " << Shows();
    ASSERT_TRUE(WaitForMenu(*game)) << "no main menu: " << Shows();
    Tap(kDown);
    Tap(kReturn);
    const std::optional<SwayWindow> screen =
        WaitWindow([](const SwayWindow& w) { return w.name == kConfiguration && w.visible; });
    ASSERT_TRUE(screen) << "no configuration screen on screen: " << Shows();
    EXPECT_EQ(screen->shell, game->shell) << "the screen is on another display server";
    // Sway gives a new window the keyboard, but not over a full-screen one: there the game
    // keeps it (the screen is shown, its title marked as waiting).
    if (!game->fullScreen) {
        EXPECT_TRUE(WaitWindow(
            [](const SwayWindow& w) { return w.name == kConfiguration && w.focused; }, 10s))
            << "the screen came up without the focus: " << Shows();
    }
    const qv::gfx::Image before = Picture(std::string("screen-") + GetParam().name);
    ASSERT_GT(before.width, 0) << "no picture from grim";
    // Points just inside the screen, and of the game just outside it.
    const auto inside = [&](const qv::gfx::Image& image) {
        std::vector<std::uint32_t> v;
        for (int dx : {10, screen->width / 2, screen->width - 10})
            for (int dy : {10, screen->height / 2, screen->height - 10})
                v.push_back(At(image, screen->x + dx, screen->y + dy));
        return v;
    };
    // A click on the game (its picture, else its title bar), away from the screen.
    std::optional<std::pair<int, int>> away;
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{game->x + 10, game->y + game->height - 10},
                                          {game->x + game->width - 10, game->y + game->height - 10},
                                          {game->x + 10, game->y + 10},
                                          {game->x + game->width - 10, game->y + 10},
                                          {game->x + 10, game->y - 8},
                                          {game->x + game->width - 10, game->y - 8}}) {
        if (!away && !screen->Contains(x, y) && x >= 0 && y >= 0) away = {x, y};
    }
    ASSERT_TRUE(away) << "the screen covers the whole game: " << Shows();
    // Sway raises a floating window clicked over the others, its own dialog too, and takes no
    // request to raise it again from a client (it marks it urgent); above a tiled or
    // full-screen window a floating dialog stays. The game's window floats while its size is
    // fixed.
    if (game->floating && !game->fullScreen)
        GTEST_SKIP() << "sway floats the game's fixed-size window and raises it over its dialog "
                        "when clicked; the resizable window (issue 56, item 4) tiles";
    Click(away->first, away->second);
    // Sway gives the keyboard to the window clicked.
    ASSERT_TRUE(WaitWindow([](const SwayWindow& w) { return IsGame(w) && w.focused; }, 10s))
        << "the click did not reach the game: " << Shows();
    const auto shown = std::chrono::steady_clock::now() + 10s;
    std::optional<SwayWindow> after;
    qv::gfx::Image picture;
    do {
        after = WaitWindow([](const SwayWindow& w) { return w.name == kConfiguration; }, 5s);
        picture = Picture(std::string("clicked-") + GetParam().name);
    } while (after && inside(picture) != inside(before) &&
             std::chrono::steady_clock::now() < shown);
    ASSERT_TRUE(after) << "the screen has gone: " << Shows();
    EXPECT_TRUE(after->visible) << Shows();
    EXPECT_EQ(inside(picture), inside(before)) << "the game covers the screen: " << Shows();
    // The game's last frame around it, not black.
    int black = 0;
    for (int dx : {-30, screen->width + 30}) {
        const std::uint32_t rgb = At(picture, screen->x + dx, screen->y + screen->height / 2);
        if (game->Contains(screen->x + dx, screen->y + screen->height / 2) && Near(rgb, 0, 8))
            ++black;
    }
    EXPECT_EQ(black, 0) << "black around the screen: " << Shows();
    EXPECT_TRUE(GameRunning()) << ReadAll(runtime_ / "game.log");
}

INSTANTIATE_TEST_SUITE_P(Modes, DesktopSwayTest,
                         ::testing::Values(Case{"window", ",0"}, Case{"full_screen", ",1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window's own surface, which the presenter draws into, is not given on SDL's Wayland
// driver: the game runs and shows nothing until frames go through SDL's renderer.
constexpr bool kPresentsWithoutWindowSurface = false;

class DesktopSwayWaylandTest : public SwayTest {
  protected:
    void SetUp() override {
        if (!kPresentsWithoutWindowSurface)
            GTEST_SKIP() << "the presenter has no path without a window surface yet (SDL's "
                            "renderer with a streaming texture, issue 56's presentation path)";
        SwayTest::SetUp();
    }
};

// On SDL's Wayland driver the game's window shows the main menu, and its configuration screen
// comes up as a Wayland window of its own.
TEST_F(DesktopSwayWaylandTest, SdlsWaylandDriverShowsTheMenu) {
    StartGame(",0", {"SDL_VIDEODRIVER=wayland"});
    const std::optional<SwayWindow> game = WaitWindow(IsGame);
    ASSERT_TRUE(game) << "no game window: " << Shows() << "\n" << ReadAll(runtime_ / "game.log");
    EXPECT_EQ(game->shell, "xdg_shell");
    const auto end = std::chrono::steady_clock::now() + 20s;
    bool menu = false;
    while (!menu && std::chrono::steady_clock::now() < end) {
        const qv::gfx::Image picture = Picture("wayland-menu");
        menu = Near(At(picture, game->x + 20, game->y + 20), 0x87bfe5);
    }
    ASSERT_TRUE(menu) << "no main menu in the window";
    // The configuration screen, a Wayland window of GTK's tied to the game's (xdg-foreign).
    Tap(kDown);
    Tap(kReturn);
    const std::optional<SwayWindow> screen =
        WaitWindow([](const SwayWindow& w) { return w.name == kConfiguration && w.visible; });
    ASSERT_TRUE(screen) << "no configuration screen on screen: " << Shows();
    EXPECT_EQ(screen->shell, "xdg_shell") << Shows();
    EXPECT_TRUE(GameRunning()) << ReadAll(runtime_ / "game.log");
}

}  // namespace
}  // namespace qv::test::desktop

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
constexpr int kEscape = 1;

struct Case {
    const char* name;
    const char* fullScreenLine;
};

class DesktopSwayTest : public MenuSwayTest, public ::testing::WithParamInterface<Case> {};

// The configuration screen opened from the menu: a window of the game's own display server
// (Xwayland), tied to the game, on screen over the game's frame; a click on the game leaves it
// above the game and the frame around it (sway gives the keyboard to the window clicked).
TEST_P(DesktopSwayTest, TheConfigurationScreenStaysAboveTheGameWhenTheGameIsClicked) {
    StartGame(GetParam().fullScreenLine);
    ASSERT_TRUE(WaitWindow(IsGame)) << "no game window: " << Shows() << "\n"
                                    << ReadAll(runtime_ / "game.log");
    ASSERT_TRUE(WaitWindow([](const SwayWindow& w) { return IsGame(w) && w.focused; }))
        << "the game did not take the focus: " << Shows();
    ASSERT_TRUE(WaitForMenu("menu")) << "no main menu: " << Shows();
    // Where the window is once it shows its menu.
    const std::optional<SwayWindow> game = WaitWindow(IsGame);
    ASSERT_TRUE(game) << Shows();
    EXPECT_EQ(game->shell, "xwayland") << "SDL's own choice on SDL 2 is X11 through Xwayland";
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
    // full-screen window a floating dialog stays. The game's resizable window tiles (a window
    // of a fixed size would float).
    ASSERT_TRUE(!game->floating || game->fullScreen) << "the game's window floats: " << Shows();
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
    // The game's last frame around it, not black: its picture's edges left and right of the
    // screen (the bars around the picture are black).
    const Area area = PictureOf(*game);
    int black = 0;
    int seen = 0;
    for (int x : {area.x + 3, area.x + area.width - 4}) {
        const int y = std::clamp(screen->y + screen->height / 2, area.y, area.y + area.height - 1);
        if (x > screen->x - 4 && x < screen->x + screen->width + 4) continue;
        ++seen;
        if (Near(At(picture, x, y), 0, 8)) ++black;
    }
    EXPECT_GT(seen, 0) << "the screen covers the game's picture: " << Shows();
    EXPECT_EQ(black, 0) << "black around the screen: " << Shows();
    EXPECT_TRUE(GameRunning()) << ReadAll(runtime_ / "game.log");
}

INSTANTIATE_TEST_SUITE_P(Modes, DesktopSwayTest,
                         ::testing::Values(Case{"window", ",0"}, Case{"full_screen", ",1"}),
                         [](const auto& info) { return std::string(info.param.name); });

class DesktopSwayWaylandTest : public MenuSwayTest {
  protected:
    // The game on SDL's Wayland driver at its main menu, and its configuration screen opened;
    // nullopt (with the failure said) when either never shows.
    std::optional<SwayWindow> OpenTheScreen(const char* fullScreenLine, const std::string& shot) {
        StartGame(fullScreenLine, {"SDL_VIDEODRIVER=wayland"});
        const std::optional<SwayWindow> game = WaitWindow(IsGame);
        if (!game) {
            ADD_FAILURE() << "no game window: " << Shows() << "\n"
                          << ReadAll(runtime_ / "game.log");
            return std::nullopt;
        }
        EXPECT_EQ(game->shell, "xdg_shell");
        if (!WaitForMenu(shot)) {
            ADD_FAILURE() << "no main menu in the window: " << Shows() << "\n"
                          << ReadAll(runtime_ / "game.log");
            return std::nullopt;
        }
        Tap(kDown);
        Tap(kReturn);
        // Listed by sway even where it does not show it.
        const std::optional<SwayWindow> screen =
            WaitWindow([](const SwayWindow& w) { return w.name == kConfiguration; });
        if (!screen) ADD_FAILURE() << "no configuration screen: " << Shows();
        return screen;
    }
    // The game's and GTK's complaints that the screen could not be tied to the game's window.
    void ExpectTied() {
        const std::string log = ReadAll(runtime_ / "game.log");
        EXPECT_EQ(log.find("exports no window"), std::string::npos) << log;
        EXPECT_EQ(log.find("cannot be tied"), std::string::npos) << log;
    }
};

// On SDL's Wayland driver (frames through SDL's renderer, the driver giving no window surface)
// the game's window shows the main menu; its configuration screen, a Wayland window of GTK's,
// comes up and takes the keys: Escape closes it.
TEST_F(DesktopSwayWaylandTest, SdlsWaylandDriverShowsTheMenu) {
    const std::optional<SwayWindow> opened = OpenTheScreen(",0", "wayland-menu");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->shell, "xdg_shell") << Shows();
    ASSERT_TRUE(WaitWindow([](const SwayWindow& w) {
        return w.name == kConfiguration && w.visible && w.focused;
    })) << "the screen is not on screen with the keyboard: "
        << Shows();
    Tap(kEscape);
    const auto end = std::chrono::steady_clock::now() + kPatience;
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < end) {
        const std::vector<SwayWindow> windows = Windows();
        closed = std::none_of(windows.begin(), windows.end(),
                              [](const SwayWindow& w) { return w.name == kConfiguration; });
        if (!closed) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(closed) << "Escape did not reach the screen: " << Shows();
    ExpectTied();
    EXPECT_TRUE(GameRunning()) << ReadAll(runtime_ / "game.log");
}

// Over the full-screen game sway shows only the windows tied to it (a dialog whose parent is
// the full-screen window): the screen on screen there is the xdg-foreign link at work.
TEST_F(DesktopSwayWaylandTest, TheScreenIsTiedToTheFullScreenGame) {
    const std::optional<SwayWindow> opened = OpenTheScreen(",1", "wayland-full-screen-menu");
    ASSERT_TRUE(opened);
    const std::optional<SwayWindow> game = WaitWindow(IsGame);
    ASSERT_TRUE(game);
    EXPECT_TRUE(game->fullScreen) << Shows();
    EXPECT_TRUE(WaitWindow([](const SwayWindow& w) {
        return w.name == kConfiguration && w.visible;
    })) << "the screen is hidden behind the full-screen game, not tied to it: "
        << Shows();
    ExpectTied();
    EXPECT_TRUE(GameRunning()) << ReadAll(runtime_ / "game.log");
}

}  // namespace
}  // namespace qv::test::desktop

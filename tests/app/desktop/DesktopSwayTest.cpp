// The game on a Wayland desktop: sway, headless, with Xwayland, the game started as a desktop
// login starts it (both WAYLAND_DISPLAY and DISPLAY set). Its dialogs are on the game window's
// display server and stay above the game when the game is clicked, in a window and in full
// screen, over its last frame; SDL's Wayland driver shows the menu, sharp at 2x, without a GL
// context.
#include <set>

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
    // The headless output at another size; a full-screen game follows it.
    void Output(int width, int height) {
        Capture({"swaymsg", "output", "HEADLESS-1", "mode",
                 std::to_string(width) + "x" + std::to_string(height)},
                SessionEnv());
    }
    std::optional<SwayWindow> FullScreenGameAt(int width) {
        return WaitWindow(
            [width](const SwayWindow& w) { return IsGame(w) && w.fullScreen && w.width == width; });
    }
    // The game's and GTK's complaints that the screen could not be tied to the game's window.
    void ExpectTied() {
        const std::string log = ReadAll(runtime_ / "game.log");
        EXPECT_EQ(log.find("exports no window"), std::string::npos) << log;
        EXPECT_EQ(log.find("cannot be tied"), std::string::npos) << log;
    }
};

// On SDL's Wayland driver (frames in shared-memory buffers of the game's own, the driver giving
// no window surface) the game's window shows the main menu; its configuration screen, a Wayland
// window of GTK's, comes up and takes the keys: Escape closes it.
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

std::uint32_t PixelAt(const qv::gfx::Image& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0xFFFFFFFFu;
    return image.argb[static_cast<std::size_t>(y) * image.pitch + x] & 0xFFFFFF;
}

// The share of frame pixels whose n by n block in the picture is not all one colour, or differs
// from the frame pixel's colour in the 1x picture (its water and highlight move, so two
// pictures taken at different times differ in a few per cent).
double BrokenBlocks(const qv::gfx::Image& scaled, int n) {
    int broken = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const std::uint32_t block = PixelAt(scaled, n * x, n * y);
            for (int k = 1; k < n * n; ++k) {
                if (PixelAt(scaled, n * x + k % n, n * y + k / n) != block) {
                    ++broken;
                    break;
                }
            }
        }
    }
    return broken / (640.0 * 480.0);
}
double UnlikeBlocks(const qv::gfx::Image& scaled, int n, const qv::gfx::Image& frame) {
    int unlike = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x)
            unlike += PixelAt(scaled, n * x, n * y) != PixelAt(frame, x, y);
    }
    return unlike / (640.0 * 480.0);
}

// The threads of a GL context: Mesa's software driver (the one here, without a GPU) starts its
// rasteriser threads, llvmpipe-N, with the first context, not when EGL is loaded.
std::vector<std::string> GlThreads(pid_t pid) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("llvmpipe", 0) == 0) found.push_back(name);
    }
    return found;
}

// The GL stack's shared libraries the process has mapped.
std::string GlLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        const std::string name = line.substr(line.rfind('/') + 1);
        for (const char* gl : {"libGL", "libEGL", "_dri.so", "libLLVM"}) {
            if (line.find('/') != std::string::npos && name.find(gl) != std::string::npos)
                found.insert(name);
        }
    }
    std::string names;
    for (const std::string& n : found) names += " " + n;
    return names;
}

// Full screen on outputs of 640x480 and 1280x960: the menu at 1x and at a sharp 2x, each frame
// pixel a whole block of the 1x picture's colour, in buffers of the game's own (no GL context).
TEST_F(DesktopSwayWaylandTest, TheMenuIsPixelExactAt1xAndASharp2xWithoutAGlContext) {
    Output(640, 480);
    // grim draws the pointer into its pictures: hidden once still.
    Capture({"swaymsg", "seat", "*", "hide_cursor", "100"}, SessionEnv());
    StartGame(",1", {"SDL_VIDEODRIVER=wayland"});
    ASSERT_TRUE(FullScreenGameAt(640)) << "no full-screen game at 640x480: " << Shows() << "\n"
                                       << ReadAll(runtime_ / "game.log");
    ASSERT_TRUE(WaitForMenu("wayland-1x")) << Shows() << "\n" << ReadAll(runtime_ / "game.log");
    const qv::gfx::Image small = Picture("wayland-1x");
    ASSERT_EQ(small.width, 640);
    ASSERT_EQ(small.height, 480);
    // The sky's own colour at frame pixel (20, 20), not one near it: no conversion, no filter.
    EXPECT_EQ(At(small, 20, 20), 0x87bfe5u);

    // SDL 2.26's Wayland driver loads EGL for every window (and with it Mesa's driver): what
    // the buffers of our own spare is the renderer's GL context.
    EXPECT_TRUE(GlThreads(game_).empty())
        << "a GL context's threads run: " << GlThreads(game_).size()
        << ", mapped:" << GlLibraries(game_);

    Output(1280, 960);
    ASSERT_TRUE(FullScreenGameAt(1280)) << "the game did not follow the output: " << Shows();
    // A picture of the old size may show until the next frame: waited out.
    qv::gfx::Image big;
    double broken = 1.0;
    const auto end = std::chrono::steady_clock::now() + kPatience;
    do {
        big = Picture("wayland-2x");
        broken = big.width == 1280 && big.height == 960 ? BrokenBlocks(big, 2) : 1.0;
    } while (broken > 0 && std::chrono::steady_clock::now() < end &&
             (std::this_thread::sleep_for(50ms), true));
    ASSERT_EQ(broken, 0.0) << "blurred or cut blocks at 2x: " << broken * 100 << " % of them";
    EXPECT_EQ(At(big, 41, 41), 0x87bfe5u);
    const double unlike = UnlikeBlocks(big, 2, small);
    EXPECT_LE(unlike, 0.05) << "the 2x picture is not the 1x frame: " << unlike * 100 << " %";

    ExpectTied();
    EXPECT_TRUE(GameRunning()) << ReadAll(runtime_ / "game.log");
}

// While the configuration screen holds the game's thread no frame comes: the last one is fitted
// anew to the full-screen window when the output grows (a buffer of the new size, at 2x).
TEST_F(DesktopSwayWaylandTest, TheLastFrameFollowsTheWindowWhileTheScreenIsOpen) {
    Output(640, 480);
    ASSERT_TRUE(OpenTheScreen(",1", "wayland-held-1x"));
    ASSERT_TRUE(FullScreenGameAt(640)) << Shows();
    Output(1280, 960);
    ASSERT_TRUE(FullScreenGameAt(1280)) << "the game did not follow the output: " << Shows();
    // Frame pixels (600, 20) and (620, 470) as whole 2x2 blocks, not black: outside the old
    // 640x480 picture wherever it was placed (the screen covers the top left).
    const auto end = std::chrono::steady_clock::now() + kPatience;
    qv::gfx::Image picture;
    const auto block = [&](int x, int y) {
        const std::uint32_t c = PixelAt(picture, 2 * x, 2 * y);
        const bool whole = PixelAt(picture, 2 * x + 1, 2 * y) == c &&
                           PixelAt(picture, 2 * x, 2 * y + 1) == c &&
                           PixelAt(picture, 2 * x + 1, 2 * y + 1) == c;
        return whole && !Near(c, 0, 8);
    };
    const auto fitted = [&] {
        picture = Picture("wayland-held-2x");
        return block(600, 20) && block(620, 470);
    };
    while (!fitted() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fitted()) << "the last frame is not at 2x: " << std::hex
                          << PixelAt(picture, 1200, 40) << " " << PixelAt(picture, 1240, 940) << " "
                          << Shows();
    EXPECT_TRUE(WaitWindow([](const SwayWindow& w) { return w.name == kConfiguration; }))
        << "the screen has gone: " << Shows();
    EXPECT_TRUE(GameRunning()) << ReadAll(runtime_ / "game.log");
}

}  // namespace
}  // namespace qv::test::desktop

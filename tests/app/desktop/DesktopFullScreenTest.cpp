// Full screen on a 1280x720 display without a window manager: the root window holds the whole
// main menu, centred with black around it: sharp (by default) at the largest whole multiple
// that fits, smooth filling it with its aspect kept, also after the window has been resized
// under the game. The probes are compared with the same game's windowed frame.
#include <algorithm>
#include <array>

#include "app/desktop/DesktopSupport.h"

namespace qv::test::desktop {
namespace {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr std::uint32_t kMenuSky = 0x87bfe5;  // the main menu's sky at (20, 20)

struct Probe {
    int x;
    int y;
};
// The four corners (a few pixels in, clear of the filter's edge) and the centre of the frame.
constexpr std::array<Probe, 5> kProbes{{{6, 6},
                                        {kFrameWidth - 7, 6},
                                        {6, kFrameHeight - 7},
                                        {kFrameWidth - 7, kFrameHeight - 7},
                                        {kFrameWidth / 2, kFrameHeight / 2}}};

struct Geometry {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class DesktopFullScreenTest : public DesktopTest {
  protected:
    DesktopFullScreenTest() { screen_ = "1280x720x24"; }

    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
        ReadWindowedProbes();
    }

    Geometry GeometryOf(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(x_, w, &a);
        Window child = 0;
        Geometry g{0, 0, a.width, a.height};
        XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &g.left, &g.top, &child);
        return g;
    }

    Window StartAndFind(const char* fullScreenLine) {
        WriteSettings(fullScreenLine);
        game_ = StartGame("dummy");
        return FindGame().window;
    }

    // Where frame pixel (x, y) shows on the root window when the frame is centred in g at the
    // whole multiple, or (0) filling g with its aspect.
    Probe OnRoot(const Geometry& g, int x, int y) const {
        const double scale = whole_ > 0 ? whole_
                                        : std::min(static_cast<double>(g.width) / kFrameWidth,
                                                   static_cast<double>(g.height) / kFrameHeight);
        const double left = g.left + (g.width - kFrameWidth * scale) / 2;
        const double top = g.top + (g.height - kFrameHeight * scale) / 2;
        return {static_cast<int>(left + (x + 0.5) * scale),
                static_cast<int>(top + (y + 0.5) * scale)};
    }

    bool WaitForMenu(const Geometry& g) const {
        const Probe sky = OnRoot(g, 20, 20);
        const auto end = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < end) {
            if (Near(RootPixel(x_, sky.x, sky.y), kMenuSky)) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The probes of the windowed frame: the colours the full-screen picture must show.
    void ReadWindowedProbes() {
        const Window w = StartAndFind(",0");
        ASSERT_NE(w, 0u) << "no windowed game window";
        const Geometry g = GeometryOf(w);
        ASSERT_EQ(g.width, kFrameWidth);
        ASSERT_EQ(g.height, kFrameHeight);
        ASSERT_TRUE(WaitForMenu(g)) << "no main menu in the window";
        for (std::size_t i = 0; i < kProbes.size(); ++i) {
            windowed_[i] = RootPixel(x_, g.left + kProbes[i].x, g.top + kProbes[i].y);
        }
        SendClose(x_, w);
        ASSERT_EQ(WaitExit(game_, kPatience), 0);
        game_ = -1;
    }

    // Waits until the window has the size, then checks the whole menu in it and the black
    // around the picture, and writes the root window's screenshot.
    void ExpectWholeMenu(Window w, int width, int height, const std::string& shot) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        Geometry g = GeometryOf(w);
        while ((g.width != width || g.height != height) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(50ms);
            g = GeometryOf(w);
        }
        ASSERT_EQ(g.width, width);
        ASSERT_EQ(g.height, height);
        ASSERT_TRUE(WaitForMenu(g)) << "no main menu at " << width << "x" << height;
        // A slow machine may still be presenting the first frames at the new size.
        std::array<std::uint32_t, kProbes.size()> got{};
        const auto settled = std::chrono::steady_clock::now() + 10s;
        for (bool all = false; !all && std::chrono::steady_clock::now() < settled;) {
            std::this_thread::sleep_for(100ms);
            all = true;
            for (std::size_t i = 0; i < kProbes.size(); ++i) {
                const Probe at = OnRoot(g, kProbes[i].x, kProbes[i].y);
                got[i] = RootPixel(x_, at.x, at.y);
                all = all && Near(got[i], windowed_[i]);
            }
        }
        for (std::size_t i = 0; i < kProbes.size(); ++i) {
            const Probe at = OnRoot(g, kProbes[i].x, kProbes[i].y);
            EXPECT_TRUE(Near(got[i], windowed_[i]))
                << width << "x" << height << ": frame pixel (" << kProbes[i].x << ", "
                << kProbes[i].y << ") at (" << at.x << ", " << at.y << ") is " << std::hex << got[i]
                << ", windowed " << windowed_[i];
        }
        // The bars: just outside the picture's left and top edges, inside the window.
        const Probe first = OnRoot(g, 0, 0);
        if (first.x - g.left >= 4) {
            EXPECT_EQ(RootPixel(x_, first.x - 3, g.top + g.height / 2), 0x000000u)
                << width << "x" << height << ": left bar";
        }
        if (first.y - g.top >= 4) {
            EXPECT_EQ(RootPixel(x_, g.left + g.width / 2, first.y - 3), 0x000000u)
                << width << "x" << height << ": top bar";
        }
        Screenshot(x_, std::string(QV_SHOT_DIR) + "/desktop-" + shot + ".png");
    }

    std::array<std::uint32_t, kProbes.size()> windowed_{};
    int whole_ = 0;  // the multiple the picture shows at; 0: filling the window
};

TEST_F(DesktopFullScreenTest, TheWholeMenuFillsTheDisplayWithoutAWindowManager) {
    // Sharp: 1280x720 holds the frame once, centred.
    whole_ = 1;
    const Window w = StartAndFind(",1");
    ASSERT_NE(w, 0u) << "no full-screen window";
    ExpectWholeMenu(w, 1280, 720, "full-screen");
    // Closing ends it (its exit code is the smoke test's, windowed).
    SendClose(x_, w);
    EXPECT_NE(WaitExit(game_, kPatience), -1) << "the game did not end on close";
    game_ = -1;
}

TEST_F(DesktopFullScreenTest, TheWholeMenuFollowsTheWindowResizedWhileItRuns) {
    std::ofstream(folder_ / "Window.txt") << "scaling=smooth\n";
    const Window w = StartAndFind(",1");
    ASSERT_NE(w, 0u) << "no full-screen window";
    ExpectWholeMenu(w, 1280, 720, "full-screen-before-resize");
    if (HasFatalFailure()) return;
    // Wider than the frame, then taller: bars at the sides, then above and below.
    const Geometry sizes[] = {{100, 40, 1000, 500}, {300, 10, 600, 700}};
    for (const Geometry& s : sizes) {
        XMoveResizeWindow(x_, w, s.left, s.top, static_cast<unsigned>(s.width),
                          static_cast<unsigned>(s.height));
        XSync(x_, False);
        ExpectWholeMenu(w, s.width, s.height,
                        "full-screen-" + std::to_string(s.width) + "x" + std::to_string(s.height));
        if (HasFatalFailure()) return;
    }
    // Closing ends it (its exit code is the smoke test's, windowed).
    SendClose(x_, w);
    EXPECT_NE(WaitExit(game_, kPatience), -1) << "the game did not end on close";
    game_ = -1;
}

}  // namespace
}  // namespace qv::test::desktop

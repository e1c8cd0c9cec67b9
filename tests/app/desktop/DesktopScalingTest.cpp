// The game window on a 3840x2160 display under a window manager: it opens at the largest whole
// multiple of the frame the desktop has room for, shows the menu in whole blocks of pixels at
// 3x, remembers the size it was left at, and in smooth scaling fills the window at 4:3, also in
// the desktop's own full screen.
#include <X11/Xatom.h>

#include <algorithm>
#include <array>
#include <optional>

#include "app/desktop/DesktopSupport.h"

namespace qv::test::desktop {
namespace {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr std::uint32_t kMenuSky = 0x87bfe5;  // the main menu's sky at (20, 20)

// A window's pixels as 0xRRGGBB, row by row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

class DesktopScalingTest : public DesktopTest {
  protected:
    DesktopScalingTest() {
        screen_ = "3840x2160x24";
        withWindowManager_ = true;
    }
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
        WriteSettings(",0");
    }

    Found Start() {
        game_ = StartGame("dummy");
        return FindGame();
    }
    void Quit(const Found& w) {
        SendClose(x_, w.window);
        const int code = WaitExit(game_, kPatience);
        game_ = -1;
        ASSERT_EQ(code, 0) << "the game did not end with 0 on close";
    }
    std::pair<int, int> SizeOf(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(x_, w, &a);
        return {a.width, a.height};
    }
    // Asks the window manager for the size, as a player dragging the frame does, and waits.
    void ResizeTo(const Found& w, int width, int height) {
        XResizeWindow(x_, w.window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(x_, False);
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (SizeOf(w.window) != std::make_pair(width, height) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        if (SizeOf(w.window) != std::make_pair(width, height)) {
            const auto [got, gotHeight] = SizeOf(w.window);
            FailStep(x_, "resize to " + std::to_string(width),
                     "the window is " + std::to_string(got) + "x" + std::to_string(gotHeight));
        }
    }
    Picture Capture(Window w) {
        Picture p;
        std::tie(p.width, p.height) = SizeOf(w);
        XImage* image = XGetImage(x_, w, 0, 0, static_cast<unsigned>(p.width),
                                  static_cast<unsigned>(p.height), AllPlanes, ZPixmap);
        if (image == nullptr) return Picture{};
        p.rgb.resize(static_cast<std::size_t>(p.width) * p.height);
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                p.rgb[static_cast<std::size_t>(y) * p.width + x] =
                    static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
            }
        }
        XDestroyImage(image);
        return p;
    }
    // Waits until the window shows the menu's sky where frame pixel (20, 20) lands.
    void AwaitMenu(const Found& w, int left, int top, double scale, const std::string& step) {
        const int x = left + static_cast<int>(20.5 * scale);
        const int y = top + static_cast<int>(20.5 * scale);
        const auto end = std::chrono::steady_clock::now() + kPatience;
        std::uint32_t got = 0;
        while (std::chrono::steady_clock::now() < end) {
            const Picture p = Capture(w.window);
            if (x < p.width && y < p.height && Near(got = p.At(x, y), kMenuSky)) return;
            std::this_thread::sleep_for(100ms);
        }
        char what[96];
        std::snprintf(what, sizeof what, "frame pixel (20, 20) at (%d, %d) is %06x", x, y, got);
        FailStep(x_, step, what);
    }
    // Waits until the picture spans the window's height from x left, width wide, black on
    // either side: the menu at the left edge, the bars beside it.
    void AwaitPicture(const Found& w, int left, int width, const std::string& step) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        std::string what = "no picture";
        while (std::chrono::steady_clock::now() < end) {
            const Picture p = Capture(w.window);
            if (p.width > left + width + 4) {
                const int middle = p.height / 2;
                const std::uint32_t bar = p.At(left - 4, middle);
                const std::uint32_t edge = p.At(left + 4, 4);
                const std::uint32_t otherBar = p.At(left + width + 3, middle);
                if (bar == 0 && otherBar == 0 && Near(edge, kMenuSky)) return;
                char text[96];
                std::snprintf(text, sizeof text, "bars %06x and %06x, picture's corner %06x", bar,
                              otherBar, edge);
                what = text;
            }
            std::this_thread::sleep_for(100ms);
        }
        FailStep(x_, step, what);
    }
    void WriteWindowFile(const std::string& text) { std::ofstream(folder_ / "Window.txt") << text; }
    std::string WindowFile() {
        std::ifstream in(folder_ / "Window.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// How far apart two pictures of the menu may be: its water and highlight move, so two frames
// drawn at different times differ in a few per cent of their pixels, a picture scaled or placed
// wrongly in most of them.
constexpr double kMostUnlike = 0.05;

// The share of frame pixels whose n by n block in the scaled picture is not all one colour;
// 1 for a picture of another size.
double BrokenBlocks(const Picture& scaled, int n) {
    if (scaled.width != kFrameWidth * n || scaled.height != kFrameHeight * n) return 1.0;
    int broken = 0;
    for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) {
            const std::uint32_t block = scaled.At(n * x, n * y);
            for (int k = 1; k < n * n; ++k) {
                if (scaled.At(n * x + k % n, n * y + k / n) != block) {
                    ++broken;
                    break;
                }
            }
        }
    }
    return broken / (static_cast<double>(kFrameWidth) * kFrameHeight);
}

// The share of frame pixels whose block differs from the frame's pixel.
double UnlikeBlocks(const Picture& scaled, int n, const Picture& frame) {
    if (scaled.width != kFrameWidth * n || scaled.height != kFrameHeight * n ||
        frame.width != kFrameWidth || frame.height != kFrameHeight)
        return 1.0;
    int unlike = 0;
    for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) unlike += scaled.At(n * x, n * y) != frame.At(x, y);
    }
    return unlike / (static_cast<double>(kFrameWidth) * kFrameHeight);
}

TEST_F(DesktopScalingTest, SharpShowsWholeBlocksAtTheSizesItOpensAndIsLeftAt) {
    // No size remembered: the largest whole multiple inside 3840x2160 is 4 (4.5 in height).
    Found w = Start();
    EXPECT_EQ(SizeOf(w.window), std::make_pair(4 * kFrameWidth, 4 * kFrameHeight));
    AwaitMenu(w, 0, 0, 4, "the menu at 4x");

    // At 3x: every frame pixel a whole block of 3 by 3 (a frame of the old size, drawn before
    // the window had the new one, has blocks of 4: waited out).
    ResizeTo(w, 3 * kFrameWidth, 3 * kFrameHeight);
    Picture big;
    const auto whole = [&] {
        big = Capture(w.window);
        return BrokenBlocks(big, 3) == 0.0;
    };
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!whole() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    Screenshot(x_, std::string(QV_SHOT_DIR) + "/desktop-sharp-3x.png", 0, 0, 3840, 2160);
    ASSERT_TRUE(whole()) << "blurred or cut blocks at 3x: " << BrokenBlocks(big, 3) * 100
                         << " % of them";

    // The same picture as the frame at 1x, but for what moved between the two.
    ResizeTo(w, kFrameWidth, kFrameHeight);
    double unlike = 1.0;
    const auto same = [&] {
        unlike = UnlikeBlocks(big, 3, Capture(w.window));
        return unlike <= kMostUnlike;
    };
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!same() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    std::printf(
        "desktop sharp: %.2f %% of the frame's pixels differ between the 3x and 1x pictures\n",
        unlike * 100);
    EXPECT_LE(unlike, kMostUnlike) << "the 3x picture is not the 1x frame";

    // Left at 1x then 3x: the next start opens at 3x.
    ResizeTo(w, 3 * kFrameWidth, 3 * kFrameHeight);
    Quit(w);
    EXPECT_NE(WindowFile().find("size=1920x1440"), std::string::npos) << WindowFile();
    w = Start();
    EXPECT_EQ(SizeOf(w.window), std::make_pair(3 * kFrameWidth, 3 * kFrameHeight));
    AwaitMenu(w, 0, 0, 3, "the menu at 3x after the restart");
    Quit(w);
}

TEST_F(DesktopScalingTest, SmoothFillsTheWindowAt4To3AndSoDoesTheDesktopsFullScreen) {
    WriteWindowFile("scaling=smooth\nsize=1000x750\n");
    const Found w = Start();
    EXPECT_EQ(SizeOf(w.window), std::make_pair(1000, 750));
    AwaitMenu(w, 0, 0, 1000.0 / kFrameWidth, "the smooth menu at 1000x750");
    {
        // No bar: the picture reaches every edge.
        const Picture p = Capture(w.window);
        for (const auto& [x, y] : {std::pair{0, 0}, {999, 0}, {0, 749}, {999, 749}, {500, 0}}) {
            EXPECT_NE(p.At(x, y), 0x000000u) << "black at (" << x << ", " << y << ")";
        }
    }
    ResizeTo(w, 1920, 1080);  // wider: 1440x1080 from x 240
    AwaitPicture(w, 240, 1440, "the smooth menu at 1920x1080");
    // The desktop's full screen (what a shortcut or wmctrl -b add,fullscreen asks): the
    // window covers the display and the picture fills its height at 4:3.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.window;
    e.xclient.message_type = XInternAtom(x_, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // add
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(x_, "_NET_WM_STATE_FULLSCREEN", False));
    e.xclient.data.l[3] = 1;
    XSendEvent(x_, DefaultRootWindow(x_), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    XSync(x_, False);
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (SizeOf(w.window) != std::make_pair(3840, 2160) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(SizeOf(w.window), std::make_pair(3840, 2160));
    AwaitPicture(w, 480, 2880, "the smooth menu in the desktop's full screen");
    Screenshot(x_, std::string(QV_SHOT_DIR) + "/desktop-smooth-full-screen.png");
    Quit(w);
    // Full screen is not a size the player left the window at.
    EXPECT_NE(WindowFile().find("size=1920x1080"), std::string::npos) << WindowFile();
    EXPECT_NE(WindowFile().find("scaling=smooth"), std::string::npos) << WindowFile();
}

}  // namespace
}  // namespace qv::test::desktop

// The SDL presenter on a virtual display of its own: a window of the frame's size shows the
// frame's colours exactly, pixel for pixel; a larger one shows them in whole blocks (sharp) or
// filling it at 4:3 (smooth), through the window's surface and through a renderer alike; mouse
// positions come back in frame pixels.
// GoogleTest before Xlib, whose macros (Bool, None, Status) would rename its names.
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/GfxEnvironment.h"
#include "platform/gfx/Presenter.h"
#include "platform/window/SdlWindow.h"
#include "support/VirtualDisplay.h"
#include "support/Waits.h"

namespace qv::window {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPitch = kWidth + 1;  // the back buffer's padded rows

class SdlPresenterTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        display_ = std::make_unique<test::VirtualDisplay>("3840x2160x24");
        x_ = display_->X();
        if (x_ == nullptr) return;
        // A window being resized may be read at its old size: that read fails, and is tried again.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    static void TearDownTestSuite() {
        x_ = nullptr;
        display_.reset();
    }
    void SetUp() override {
        if (x_ == nullptr) GTEST_SKIP() << "Xvfb is not installed or did not start";
    }

    // The mapped top-level window with the name; 0 when none shows within the bound.
    static Window WaitForWindow(SdlWindows& windows, const std::string& name) {
        const auto end = std::chrono::steady_clock::now() + test::kWaitBound;
        while (std::chrono::steady_clock::now() < end) {
            windows.Pump();
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            Window found = 0;
            if (XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) {
                for (unsigned c = 0; c < count && found == 0; ++c) {
                    XWindowAttributes a{};
                    char* got = nullptr;
                    if (XGetWindowAttributes(x_, children[c], &a) && a.map_state == IsViewable &&
                        XFetchName(x_, children[c], &got) && got != nullptr && name == got)
                        found = children[c];
                    if (got != nullptr) XFree(got);
                }
                if (children != nullptr) XFree(children);
            }
            if (found != 0) return found;
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }

    static inline std::unique_ptr<test::VirtualDisplay> display_;
    static inline Display* x_ = nullptr;
};

TEST_F(SdlPresenterTest, AWindowOfTheFramesSizeShowsItsColoursExactly) {
    SdlWindows windows;
    int marker = 0;  // the handle only names the window here
    const HWND handle = reinterpret_cast<HWND>(&marker);
    ASSERT_TRUE(windows.Open(handle, WindowSetup{"presenter", kWidth, kHeight, false}));
    windows.Show(handle, SW_SHOWDEFAULT);
    const Window window = WaitForWindow(windows, "presenter");
    ASSERT_NE(window, 0u) << "no window";
    ASSERT_NE(gfx::Environment().presenter, nullptr);

    // Every pixel its own colour and an alpha of its own; the pad column holds a marker that
    // must not show.
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(kPitch) * kHeight, 0xFFFF00FFu);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const auto i = static_cast<std::uint32_t>(y * kWidth + x);
            frame[static_cast<std::size_t>(y) * kPitch + x] = (i * 2654435761u) ^ (i << 3);
        }
    }
    // The pixels that differ, the first five reported when asked.
    const auto wrongPixels = [&](bool report) {
        XSync(x_, False);
        XImage* image = XGetImage(x_, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (image == nullptr) return kWidth * kHeight;
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t want =
                    frame[static_cast<std::size_t>(y) * kPitch + x] & 0xFFFFFFu;
                const auto got = static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
                if (got != want && wrong++ < 5 && report) {
                    ADD_FAILURE() << "(" << x << ", " << y << ") is " << std::hex << got << ", not "
                                  << want;
                }
            }
        }
        XDestroyImage(image);
        return wrong;
    };
    // A frame may land before the window is mapped: shown again until it is there.
    const auto end = std::chrono::steady_clock::now() + test::kWaitBound;
    do {
        gfx::Environment().presenter->Show(
            gfx::FrameView{frame.data(), kWidth, kHeight, kPitch, true, handle});
        windows.Pump();
    } while (wrongPixels(false) != 0 && std::chrono::steady_clock::now() < end);
    EXPECT_EQ(wrongPixels(true), 0);
    windows.Close(handle);
    EXPECT_EQ(gfx::Environment().presenter, nullptr);
}

// A frame of a colour for each pixel, and the window it is shown in at a size of the test's.
class ScaledPresenterTest : public SdlPresenterTest,
                            public ::testing::WithParamInterface<SdlPresentation> {
  protected:
    void SetUp() override {
        SdlPresenterTest::SetUp();
        if (IsSkipped()) return;
        // SDL's own software renderer: the path's texture, fit and filtering without a GL
        // driver, which is unloaded at the end with allocations the leak check cannot name.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        frame_.assign(static_cast<std::size_t>(kPitch) * kHeight, 0);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const auto i = static_cast<std::uint32_t>(y * kWidth + x);
                frame_[static_cast<std::size_t>(y) * kPitch + x] = (i * 2654435761u) ^ (i << 3);
            }
        }
    }
    // Opens the window, resizes it under the program (no window manager here) and shows frames
    // until the window has the size; false when it never does.
    bool OpenAt(SdlWindows& windows, int width, int height, FrameScaling scaling) {
        WindowSetup setup{"scaled", kWidth, kHeight, false};
        setup.resizable = true;
        if (!windows.Open(handle_, setup)) return false;
        windows.SetScaling(handle_, scaling);
        windows.Show(handle_, SW_SHOWDEFAULT);
        window_ = WaitForWindow(windows, "scaled");
        if (window_ == 0) return false;
        // In the corner: a window read back must lie on the screen whole.
        XMoveResizeWindow(x_, window_, 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
        XSync(x_, False);
        return test::WaitUntil([&] {
            ShowFrame(windows);
            XWindowAttributes a{};
            return XGetWindowAttributes(x_, window_, &a) && a.width == width && a.height == height;
        });
    }
    void ShowFrame(SdlWindows& windows) {
        windows.Pump();
        gfx::Environment().presenter->Show(
            gfx::FrameView{frame_.data(), kWidth, kHeight, kPitch, true, handle_});
    }
    std::uint32_t FramePixel(int x, int y) const {
        return frame_[static_cast<std::size_t>(y) * kPitch + x] & 0xFFFFFFu;
    }
    // The window's pixels that are not what the fit shows: frame pixel (x / n, y / n) inside it,
    // black around it. The first five reported when asked.
    int WrongBlocks(int width, int height, int n, int left, int top, bool report) {
        XSync(x_, False);
        XImage* image = XGetImage(x_, window_, 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr) return width * height;
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool inside =
                    x >= left && y >= top && x < left + kWidth * n && y < top + kHeight * n;
                const std::uint32_t want =
                    inside ? FramePixel((x - left) / n, (y - top) / n) : 0x000000u;
                const auto got = static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
                if (got != want && wrong++ < 5 && report) {
                    ADD_FAILURE() << "(" << x << ", " << y << ") is " << std::hex << got << ", not "
                                  << want;
                }
            }
        }
        XDestroyImage(image);
        return wrong;
    }

    int marker_ = 0;
    const HWND handle_ = reinterpret_cast<HWND>(&marker_);
    Window window_ = 0;
    std::vector<std::uint32_t> frame_;
};

TEST_P(ScaledPresenterTest, SharpShowsEachFramePixelAsAWholeBlockWithBarsAround) {
    const struct {
        int width, height, n, left, top;
    } cases[] = {
        {1920, 1440, 3, 0, 0},     // exactly 3x
        {2000, 1000, 2, 360, 20},  // 2x with bars all round
    };
    SdlWindows windows(GetParam());
    for (const auto& c : cases) {
        ASSERT_TRUE(OpenAt(windows, c.width, c.height, FrameScaling::kSharp))
            << c.width << "x" << c.height;
        const bool shown = test::WaitUntil([&] {
            ShowFrame(windows);
            return WrongBlocks(c.width, c.height, c.n, c.left, c.top, false) == 0;
        });
        EXPECT_TRUE(shown) << c.width << "x" << c.height;
        EXPECT_EQ(WrongBlocks(c.width, c.height, c.n, c.left, c.top, true), 0)
            << c.width << "x" << c.height;
        windows.Close(handle_);
    }
}

TEST_P(ScaledPresenterTest, SmoothFillsTheWindowAt4To3) {
    // One colour: a filtered picture keeps it, so the fit shows where the colour ends.
    std::fill(frame_.begin(), frame_.end(), 0xFF3080C0u);
    const struct {
        int width, height, left, top, pictureWidth, pictureHeight;
    } cases[] = {
        {1000, 750, 0, 0, 1000, 750}, {1920, 1080, 240, 0, 1440, 1080},  // bars left and right
    };
    SdlWindows windows(GetParam());
    for (const auto& c : cases) {
        ASSERT_TRUE(OpenAt(windows, c.width, c.height, FrameScaling::kSmooth));
        const auto at = [&](int x, int y) {
            XSync(x_, False);
            XImage* image = XGetImage(x_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
            if (image == nullptr) return 0xFFFFFFFFu;
            const auto rgb = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
            XDestroyImage(image);
            return rgb;
        };
        const int right = c.left + c.pictureWidth - 1;
        const int bottom = c.top + c.pictureHeight - 1;
        EXPECT_TRUE(test::WaitUntil([&] {
            ShowFrame(windows);
            return at(c.left, c.top) == 0x3080C0u && at(right, bottom) == 0x3080C0u;
        })) << c.width
            << "x" << c.height << ": the picture's corners are " << std::hex << at(c.left, c.top)
            << " and " << at(right, bottom);
        if (c.left > 0) {
            EXPECT_EQ(at(c.left - 1, c.height / 2), 0u) << "left bar";
            EXPECT_EQ(at(right + 1, c.height / 2), 0u) << "right bar";
        }
        windows.Close(handle_);
    }
}

// An expose or a resize while no frame comes (a modal holds the game's thread): the last frame
// comes back fitted to the window as it is now, from what the presenter kept, not from the
// caller's buffer, which the next frame reuses.
TEST_P(ScaledPresenterTest, TheLastFrameComesBackFittedToANewSizeWithoutANewFrame) {
    SdlWindows windows(GetParam());
    ASSERT_TRUE(OpenAt(windows, kWidth, kHeight, FrameScaling::kSharp));
    ASSERT_TRUE(test::WaitUntil([&] {
        ShowFrame(windows);
        return WrongBlocks(kWidth, kHeight, 1, 0, 0, false) == 0;
    })) << "the frame never showed at 1x";
    const std::vector<std::uint32_t> shown = frame_;
    std::fill(frame_.begin(), frame_.end(), 0xFFFF00FFu);
    XMoveResizeWindow(x_, window_, 0, 0, 2000, 1000);
    XSync(x_, False);
    frame_ = shown;  // what the window must show
    const bool fitted = test::WaitUntil([&] {
        windows.Pump();
        windows.PresentLastFrame(handle_);
        return WrongBlocks(2000, 1000, 2, 360, 20, false) == 0;
    });
    EXPECT_TRUE(fitted);
    EXPECT_EQ(WrongBlocks(2000, 1000, 2, 360, 20, true), 0);
    windows.Close(handle_);
}

// The button presses the input hook was handed, in frame pixels.
struct Presses {
    static void Hook(const void* event, void* context) {
        const auto& e = *static_cast<const SDL_Event*>(event);
        if (e.type == SDL_MOUSEBUTTONDOWN) {
            static_cast<Presses*>(context)->at.push_back({e.button.x, e.button.y});
        }
    }
    std::vector<std::pair<int, int>> at;
};

TEST_P(ScaledPresenterTest, AClickReachesTheInputAtTheFramePixelUnderIt) {
    const struct {
        int width, height, clickX, clickY, frameX, frameY;
    } cases[] = {
        {640, 480, 100, 50, 100, 50},                      // 1x
        {1920, 1440, 3 * 100 + 2, 3 * 50 + 1, 100, 50},    // 3x: the same pixel
        {2560, 1440, 320 + 3 * 100, 3 * 50 + 2, 100, 50},  // 3x with bars at the sides
        {2560, 1440, 100, 3 * 50, 0, 50},                  // on the bar: the edge pixel
    };
    SdlWindows windows(GetParam());
    for (const auto& c : cases) {
        Presses presses;
        windows.SetEventHook(&Presses::Hook, &presses);
        ASSERT_TRUE(OpenAt(windows, c.width, c.height, FrameScaling::kSharp));
        int left = 0;
        int top = 0;
        Window child = 0;
        XTranslateCoordinates(x_, window_, DefaultRootWindow(x_), 0, 0, &left, &top, &child);
        // SDL takes a click that comes with the window's focus for the focus alone: clicked
        // again until one arrives.
        const auto click = [&] {
            XTestFakeMotionEvent(x_, -1, left + c.clickX, top + c.clickY, CurrentTime);
            XTestFakeButtonEvent(x_, 1, True, CurrentTime);
            XTestFakeButtonEvent(x_, 1, False, CurrentTime);
            XSync(x_, False);
        };
        int passes = 0;
        ASSERT_TRUE(test::WaitUntil([&] {
            if (passes++ % 100 == 0) click();
            ShowFrame(windows);
            return !presses.at.empty();
        })) << c.width
            << "x" << c.height << ": no press";
        EXPECT_EQ(presses.at.front(), std::make_pair(c.frameX, c.frameY))
            << c.width << "x" << c.height << " at (" << c.clickX << ", " << c.clickY << ")";
        windows.SetEventHook(nullptr, nullptr);
        windows.Close(handle_);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ScaledPresenterTest,
                         ::testing::Values(SdlPresentation::kAuto, SdlPresentation::kRenderer),
                         [](const ::testing::TestParamInfo<SdlPresentation>& info) {
                             return info.param == SdlPresentation::kAuto ? "WindowSurface"
                                                                         : "Renderer";
                         });

}  // namespace
}  // namespace qv::window

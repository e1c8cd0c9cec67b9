// The SDL presenter on a virtual display of its own: a window of the frame's size shows the
// frame's colours exactly, pixel for pixel.
// GoogleTest before Xlib, whose macros (Bool, None, Status) would rename its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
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
        server_ = test::StartXvfb("1024x768x24");
        if (server_.display.empty()) return;
        setenv("DISPLAY", server_.display.c_str(), 1);
        x_ = XOpenDisplay(server_.display.c_str());
    }
    static void TearDownTestSuite() {
        if (x_ != nullptr) XCloseDisplay(x_);
        x_ = nullptr;
        test::StopXvfb(server_);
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

    static inline test::XvfbServer server_;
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

}  // namespace
}  // namespace qv::window

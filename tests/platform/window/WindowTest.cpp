// The window service: the queue any thread posts to, the peek that never blocks, activation
// only on a change, accelerators and the clock.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/common/PlatformWindow.h"

#include "platform/gfx/GfxEnvironment.h"
#include "platform/window/Clock.h"
#include "platform/window/HeadlessWindow.h"
#include "platform/window/Window.h"

namespace qv::window {
namespace {

std::vector<MSG> g_seen;

LRESULT RecordingProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back(MSG{w, message, wParam, lParam});
    return 0;
}

constexpr AcceleratorEntry kEntries[] = {{FALT, '?', 104}, {FALT, '/', 104}};
constexpr AcceleratorTable kTables[] = {{109, kEntries}};
constexpr StringResource kStrings[] = {{103, "Quorvanta"}};
constexpr ModuleResources kModule{kStrings, kTables, {}, {}};

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gfx::ResetEnvironment();
        g_seen.clear();
        SetWindowBackend(&backend);
        WNDCLASSEX wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "TEST";
        ASSERT_NE(RegisterClassEx(&wc), 0);
        window = CreateWindowEx(0, "TEST", "caption", WS_SYSMENU, 0, 0, 640, 480, nullptr, nullptr,
                                &kModule, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        DestroyWindow(window);
        UnregisterClass("TEST", &kModule);
        SetWindowBackend(nullptr);
    }
    std::vector<UINT> Drain() {
        std::vector<UINT> out;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) out.push_back(msg.message);
        return out;
    }
    HeadlessWindows backend;
    HWND window = nullptr;
};

TEST_F(WindowTest, PostsFromAnyThreadArriveInOrderAndPeekNeverBlocks) {
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    std::thread other([this] {
        for (UINT i = 0; i < 100; ++i) PostMessage(window, WM_USER + i, i, 0);
    });
    other.join();
    const std::vector<UINT> got = Drain();
    ASSERT_EQ(got.size(), 100u);
    for (UINT i = 0; i < 100; ++i) EXPECT_EQ(got[i], WM_USER + i);
    EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0));
}

TEST_F(WindowTest, ShowActivatesOnceAndFocusChangesBecomeActivationMessages) {
    ShowWindow(window, SW_SHOWDEFAULT);
    ASSERT_EQ(g_seen.size(), 1u);  // sent inside the call
    EXPECT_EQ(g_seen[0].message, WM_ACTIVATE);
    EXPECT_EQ(g_seen[0].wParam, WA_ACTIVE);

    backend.Script({NativeEvent::Kind::kFocusGained});  // no change: nothing
    backend.Script({NativeEvent::Kind::kFocusLost});
    backend.Script({NativeEvent::Kind::kFocusLost});
    backend.Script({NativeEvent::Kind::kClose});
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_ACTIVATE);
    EXPECT_EQ(msg.wParam, WA_INACTIVE);
    EXPECT_FALSE(gfx::Environment().windowActive);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_CLOSE);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

// The keyboard coming back activates the window inside the pump that brings it: what the same
// pump hands on next (a key pressed with it) finds the window active.
TEST_F(WindowTest, FocusGainedActivatesInsideThePump) {
    ShowWindow(window, SW_SHOWDEFAULT);
    backend.Script({NativeEvent::Kind::kFocusLost});
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    DispatchMessage(&msg);
    g_seen.clear();
    backend.Script({NativeEvent::Kind::kFocusGained});
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, WM_ACTIVATE);
    EXPECT_EQ(g_seen[0].wParam, WA_ACTIVE);
    EXPECT_TRUE(IsWindowActiveNow(window));

    // Lost and back in one pump: the deactivation, then the activation, both handled there.
    g_seen.clear();
    backend.Script({NativeEvent::Kind::kFocusLost});
    backend.Script({NativeEvent::Kind::kFocusGained});
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].wParam, WA_INACTIVE);
    EXPECT_EQ(g_seen[1].wParam, WA_ACTIVE);
}

struct KeyCase {
    char32_t key;
    bool alt;
    int translated;
};

class Accelerators : public WindowTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Accelerators, AltSlashAndAltQuestionMarkGiveCommand104) {
    HACCEL table = LoadAccelerators(&kModule, MAKEINTRESOURCE(109));
    ASSERT_NE(table, nullptr);
    backend.Script({NativeEvent::Kind::kChar, GetParam().key, GetParam().alt});
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    g_seen.clear();
    EXPECT_EQ(TranslateAccelerator(window, table, &msg), GetParam().translated);
    if (GetParam().translated) {
        ASSERT_EQ(g_seen.size(), 1u);
        EXPECT_EQ(g_seen[0].message, WM_COMMAND);
        EXPECT_EQ(LOWORD(g_seen[0].wParam), 104);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, Accelerators,
                         ::testing::Values(KeyCase{U'?', true, 1}, KeyCase{U'/', true, 1},
                                           KeyCase{U'/', false, 0}, KeyCase{U'x', true, 0}));

TEST_F(WindowTest, CaptionAndClientSizeAndStrings) {
    SetWindowText(window, "Quorvanta -- FramePerSec : 60");
    EXPECT_EQ(WindowCaption(window), "Quorvanta -- FramePerSec : 60");
    EXPECT_EQ(backend.Captions().back(), "Quorvanta -- FramePerSec : 60");
    EXPECT_EQ(SetupOf(window).width, 640);
    EXPECT_EQ(SetupOf(window).height, 480);
    char text[4];
    EXPECT_EQ(LoadString(&kModule, 103, text, sizeof text), 3);  // bounded
    EXPECT_STREQ(text, "Quo");
    EXPECT_EQ(LoadString(&kModule, 999, text, sizeof text), 0);
}

// Records whose modal the user reached for.
struct RecordingFront : qv::common::ModalFront {
    void RaiseModalOf(qv::common::WindowRef owner) override { raised.push_back(owner.handle); }
    std::vector<HWND> raised;
};

// The close box of a window that a dialog or box disables closes nothing: the dialog comes up.
TEST_F(WindowTest, TheCloseBoxOfADisabledWindowBringsItsDialogUpInstead) {
    RecordingFront front;
    qv::common::SetModalFront(&front);
    const auto closes = [this] {
        backend.Script({NativeEvent::Kind::kClose});
        int n = 0;
        for (UINT m : Drain()) n += m == WM_CLOSE;
        return n;
    };
    {
        const qv::common::DisabledOwner box(window);
        EXPECT_EQ(closes(), 0);
        EXPECT_EQ(front.raised, std::vector<HWND>{window});
    }
    EXPECT_EQ(closes(), 1);
    EXPECT_EQ(front.raised.size(), 1u);
    qv::common::SetModalFront(nullptr);
}

// A window that owns two modals is enabled only when both have gone; an owner that went
// before its box leaves a later window nothing, whatever address that window gets.
TEST_F(WindowTest, OnlyTheLastModalEnablesItsOwnWindowAndNoLaterOne) {
    auto box = std::make_unique<qv::common::DisabledOwner>(window);
    {
        const qv::common::DisabledOwner dialog(window);
        EXPECT_FALSE(qv::common::IsWindowEnabled(window));
    }
    EXPECT_FALSE(qv::common::IsWindowEnabled(window)) << "enabled with its box still open";
    box.reset();
    EXPECT_TRUE(qv::common::IsWindowEnabled(window));

    // Windows made one after another until one gets an address an earlier one had.
    box = std::make_unique<qv::common::DisabledOwner>(window);
    const HWND old = window;
    DestroyWindow(window);
    window = nullptr;
    std::vector<HWND> kept;
    for (int i = 0; i < 64 && window != old; ++i) {
        if (window != nullptr) kept.push_back(window);
        window = CreateWindowEx(0, "TEST", "caption", WS_SYSMENU, 0, 0, 640, 480, nullptr, nullptr,
                                &kModule, nullptr);
        ASSERT_NE(window, nullptr);
    }
    for (HWND w : kept) DestroyWindow(w);
    {
        const qv::common::DisabledOwner own(window);
        box.reset();  // answered after its owner went
        EXPECT_FALSE(qv::common::IsWindowEnabled(window)) << "the old box enabled a new window";
    }
    EXPECT_TRUE(qv::common::IsWindowEnabled(window));
}

TEST(ClockTest, ManualClockDrivesTimeGetTimeAndWraps) {
    ManualClock clock(0xFFFFFFFFu);
    SetClock(&clock);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFFFu);
    clock.Advance(2);
    EXPECT_EQ(timeGetTime(), 1u);
    SetClock(nullptr);
    const DWORD a = timeGetTime();
    Sleep(2);
    EXPECT_GE(static_cast<DWORD>(timeGetTime() - a), 2u);
}

}  // namespace
}  // namespace qv::window

// The dialog model: a modal loop per dialog, nesting on one thread, timers on the manual
// clock, and calls from other threads that only queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/DialogDriver.h"
#include "platform/window/Clock.h"

namespace qv::ui {
namespace {

// Both dialogs use these controls: label 10, edit 11, a default OK, and button 20, which opens the
// inner dialog.
constexpr ControlTemplate kControls[] = {
    {ControlKind::kStatic, 10, "first", 0, 0, 0, 50, 8},
    {ControlKind::kEdit, 11, "", 0, 0, 10, 50, 12},
    {ControlKind::kDefPushButton, IDOK, "OK", 0, 0, 30, 50, 14},
    {ControlKind::kPushButton, 20, "Nested", 0, 60, 30, 50, 14},
};
constexpr DialogTemplate kDialogs[] = {
    {1, "Outer", 120, 60, "Noto Sans CJK JP", 9, kControls},
    {2, "Inner", 120, 60, "Noto Sans CJK JP", 9, kControls},
};
constexpr ModuleResources kModule{{}, {}, kDialogs, {}};

// Atomic because the procedures run on dialog threads while the test reads them.
std::atomic<int> g_timerTicks{0};
std::atomic<int> g_changes{0};

INT_PTR TestProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            // lParam picks the set-up. With 1, timer 7 starts at 100 ms. With 2, a 50 ms delay
            // comes first, then label 10 is changed before initialisation returns.
            if (lParam == 1) SetTimer(dialog, 7, 100, nullptr);
            if (lParam == 2) {  // a slow set-up
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                SetDlgItemText(dialog, 10, "ready");
            }
            return TRUE;
        case WM_TIMER:
            if (wParam == 7) ++g_timerTicks;
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == 11 && HIWORD(wParam) == EN_CHANGE) ++g_changes;
            if (LOWORD(wParam) == 20) {
                // The outer dialog is the owner, so the inner dialog's modal loop runs inside this
                // call on the same thread. The call returns only when the inner one ends.
                const INT_PTR inner =
                    DialogBoxParam(&kModule, MAKEINTRESOURCE(2), dialog, TestProc, 0);
                SetDlgItemText(dialog, 10, inner == 42 ? "inner 42" : "inner ?");
                return TRUE;
            }
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                // The inner template always ends with 42, so the outer can tell the result was
                // passed back to it.
                EndDialog(dialog, TemplateIdOf(dialog) == 2 ? 42 : LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

// What reaches it of the user's keys and mouse; button 20 starts the capture, the key with
// Linux code 1 (Esc) ends it.
std::mutex g_inputMutex;
// Filled on the dialog's thread and read by the test, so g_inputMutex guards it.
std::vector<std::pair<UINT, WPARAM>> g_input;

INT_PTR CaptureProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == 20) CaptureDlgInput(dialog, TRUE);
            if (LOWORD(wParam) == IDOK) EndDialog(dialog, IDOK);
            return TRUE;
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
        case WM_MOUSEWHEEL: {
            std::lock_guard lock(g_inputMutex);
            g_input.emplace_back(message, wParam);
            // Key 1 is recorded first, then capture ends, so later input is dropped.
            if (message == WM_KEYDOWN && wParam == 1) CaptureDlgInput(dialog, FALSE);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// Each call runs the dialog on a new thread; the future returns what DialogBoxParam returned.
std::future<INT_PTR> RunOnThread(int templateId, LPARAM param) {
    return std::async(std::launch::async, [=] {
        return DialogBoxParam(&kModule, MAKEINTRESOURCE(static_cast<std::uint16_t>(templateId)),
                              nullptr, TestProc, param);
    });
}

TEST(DialogTest, UnknownTemplateGivesMinusOne) {
    // Template 99 is not in kDialogs, so the call returns -1 without opening anything.
    EXPECT_EQ(DialogBoxParam(&kModule, MAKEINTRESOURCE(99), nullptr, TestProc, 0), -1);
}

TEST(DialogTest, DriverTypesReadsAndClicks) {
    g_changes = 0;
    auto result = RunOnThread(1, 0);
    HWND d = DialogDriver::WaitForDialog(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DialogDriver::Title(d), "Outer");
    EXPECT_EQ(DialogDriver::Text(d, 10), "first");
    // One Type call must raise exactly one EN_CHANGE, as g_changes shows after the dialog ends.
    DialogDriver::Type(d, 11, "名前");
    DialogDriver::Click(d, IDOK);
    EXPECT_EQ(result.get(), IDOK);
    EXPECT_EQ(g_changes, 1);
    EXPECT_TRUE(OpenDialogs().empty());
}

TEST(DialogTest, KeysAndTheMouseReachTheProcedureOnlyWhileItCaptures) {
    {
        std::lock_guard lock(g_inputMutex);
        g_input.clear();
    }
    auto result = std::async(std::launch::async, [] {
        return DialogBoxParam(&kModule, MAKEINTRESOURCE(1), nullptr, CaptureProc, 0);
    });
    HWND d = DialogDriver::WaitForDialog(1);
    ASSERT_NE(d, nullptr);
    UserPressesKey(d, 20);  // not capturing yet: dropped
    DialogDriver::Click(d, 20);
    ASSERT_TRUE(DialogDriver::WaitIdle(d));
    EXPECT_TRUE(CapturesInput(d));
    UserPressesKey(d, 23);
    for (int button = 0; button < 5; ++button) UserPressesMouseButton(d, button);
    // Buttons 0 to 4 map to left, right, middle, X1 and X2. Button 5 has no mapping, so the call
    // returns false and nothing is recorded.
    EXPECT_FALSE(UserPressesMouseButton(d, 5));
    // One notch down arrives as -WHEEL_DELTA in the high word of wParam.
    UserTurnsWheel(d, -1);
    UserPressesKey(d, 1);   // ends the capture
    UserPressesKey(d, 30);  // dropped
    ASSERT_TRUE(DialogDriver::WaitIdle(d));
    EXPECT_FALSE(CapturesInput(d));
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_KEYDOWN, 23},
        {WM_LBUTTONDOWN, 0},
        {WM_RBUTTONDOWN, 0},
        {WM_MBUTTONDOWN, 0},
        {WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1)},
        {WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON2)},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<std::uint16_t>(-WHEEL_DELTA))},
        {WM_KEYDOWN, 1}};
    {
        std::lock_guard lock(g_inputMutex);
        EXPECT_EQ(g_input, expected);
    }
    DialogDriver::Click(d, IDOK);
    EXPECT_EQ(result.get(), IDOK);
}

TEST(DialogTest, TitleBarCloseBecomesCancel) {
    auto result = RunOnThread(1, 0);
    HWND d = DialogDriver::WaitForDialog(1);
    ASSERT_NE(d, nullptr);
    // TestProc has no WM_CLOSE case, so the close ends the dialog as IDCANCEL.
    DialogDriver::Close(d);
    EXPECT_EQ(result.get(), IDCANCEL);
}

TEST(DialogTest, NestedDialogRunsOnTheSameThreadAndReturnsToTheOuter) {
    auto result = RunOnThread(1, 0);
    HWND outer = DialogDriver::WaitForDialog(1);
    ASSERT_NE(outer, nullptr);
    DialogDriver::Click(outer, 20);
    HWND inner = DialogDriver::WaitForDialog(2);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(OpenDialogs().size(), 2u);
    DialogDriver::Click(inner, IDOK);
    ASSERT_TRUE(DialogDriver::WaitClosed(inner));
    // The outer's label is set on the dialog's thread after the inner returns, so poll for up to
    // about a second.
    for (int i = 0; i < 1000 && DialogDriver::Text(outer, 10) != "inner 42"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(DialogDriver::Text(outer, 10), "inner 42");
    DialogDriver::Click(outer, IDOK);
    EXPECT_EQ(result.get(), IDOK);
}

TEST(DialogTest, TimersFollowTheManualClock) {
    // Timers measure from this clock's 5000, not from real time.
    window::ManualClock clock(5000);
    window::SetClock(&clock);
    g_timerTicks = 0;
    auto result = RunOnThread(1, 1);
    HWND d = DialogDriver::WaitForDialog(1);
    ASSERT_NE(d, nullptr);
    // The dialog's thread takes what was queued, then runs its timers before the next turn.
    const auto timersRan = [d] { return DialogDriver::WaitIdle(d) && DialogDriver::WaitIdle(d); };
    ASSERT_TRUE(timersRan());
    EXPECT_EQ(g_timerTicks, 0);  // no time has passed on the dialog clock
    // 99 ms is one short of the 100 ms period, so no tick yet. One more ms gives exactly one tick,
    // and after KillTimer another 500 ms add none.
    clock.Advance(99);
    ASSERT_TRUE(timersRan());
    EXPECT_EQ(g_timerTicks, 0);
    clock.Advance(1);
    ASSERT_TRUE(timersRan());
    EXPECT_EQ(g_timerTicks, 1);
    KillTimer(d, 7);  // from this thread: queued like the rest
    ASSERT_TRUE(timersRan());
    clock.Advance(500);
    ASSERT_TRUE(timersRan());
    EXPECT_EQ(g_timerTicks, 1);
    EndDialog(d, 5);  // from this thread: queued, never waits
    EXPECT_EQ(result.get(), 5);
    // The clock is local to this test, so it must be unset before it is destroyed.
    window::SetClock(nullptr);
}

// Two dialogs on two threads; one call ends both with IDCANCEL.
TEST(DialogTest, EndAllDialogsEndsDialogsOfEveryThread) {
    auto a = RunOnThread(1, 0);
    auto b = RunOnThread(2, 0);
    ASSERT_NE(DialogDriver::WaitForDialog(1), nullptr);
    ASSERT_NE(DialogDriver::WaitForDialog(2), nullptr);
    EndAllDialogs(IDCANCEL);
    EXPECT_EQ(a.get(), IDCANCEL);
    EXPECT_EQ(b.get(), IDCANCEL);
}

// A backend slow to hear of a dialog, as a toolkit building its window can be.
class SlowBackend : public DialogBackend {
  public:
    // The delay comes before the count, so seeing 1 right after WaitForDialog shows the wait
    // covered Opened.
    void Opened(const DialogView&) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++opened;
    }
    void Closed(HWND) override {}
    void TextChanged(HWND, std::int32_t, const std::string&) override {}
    std::atomic<int> opened{0};
};

TEST(DialogTest, ADialogIsFoundOpenOnlyOnceTheBackendAndItsProcedureHaveSetItUp) {
    SlowBackend backend;
    SetDialogBackend(&backend);
    auto result = RunOnThread(1, 2);
    HWND d = DialogDriver::WaitForDialog(1);
    ASSERT_NE(d, nullptr);
    // Both checks pass right after WaitForDialog. So it waited for the 50 ms Opened and for the
    // slow WM_INITDIALOG that sets "ready".
    EXPECT_EQ(backend.opened, 1);
    EXPECT_EQ(DialogDriver::Text(d, 10), "ready");
    DialogDriver::Click(d, IDOK);
    EXPECT_EQ(result.get(), IDOK);
    // The backend is local, so it is unset before it goes out of scope.
    SetDialogBackend(nullptr);
}

}  // namespace
}  // namespace qv::ui

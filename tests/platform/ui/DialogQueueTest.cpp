// The dialog's queue: what the user does is taken ahead of work queued for the dialog's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "platform/ui/DialogDriver.h"

namespace qv::ui {
namespace {

constexpr ControlTemplate kControls[] = {
    {ControlKind::kPushButton, IDCANCEL, "Cancel", 0, 0, 0, 50, 14},
};
constexpr DialogTemplate kDialogs[] = {
    {5, "Queue", 120, 60, "Noto Sans CJK JP", 9, kControls},
};
constexpr ModuleResources kModule{{}, {}, kDialogs, {}};

// Ends only on an IDCANCEL command. Esc and the title-bar close both have to arrive as that
// command.
INT_PTR CancelProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

TEST(DialogQueueTest, CancelIsTakenAheadOfQueuedWork) {
    const struct {
        const char* name;
        bool (*cancel)(HWND);
    } ways[] = {{"Esc", UserPressesEscape}, {"the title bar's close", UserCloses}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto result = std::async(std::launch::async, [] {
            return DialogBoxParam(&kModule, MAKEINTRESOURCE(5), nullptr, CancelProc, 0);
        });
        HWND d = DialogDriver::WaitForDialog(5);
        ASSERT_NE(d, nullptr);
        // The dialog's thread is held while work and then the cancel are queued.
        std::promise<void> holding;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // The first task blocks the dialog's thread until release. The 1000 increments and then
        // the cancel all queue behind it.
        ASSERT_TRUE(RunOnDialogThread(d, [&holding, released] {
            holding.set_value();
            released.wait();
        }));
        holding.get_future().wait();
        std::atomic<int> ran{0};
        // Each task only counts. A nonzero count would show that queued work ran before the
        // cancel.
        for (int i = 0; i < 1000; ++i) ASSERT_TRUE(RunOnDialogThread(d, [&ran] { ++ran; }));
        ASSERT_TRUE(way.cancel(d));
        release.set_value();
        EXPECT_EQ(result.get(), IDCANCEL);
        // The dialog must have returned before any of the 1000 tasks ran, so the cancel was taken
        // first.
        EXPECT_EQ(ran.load(), 0) << "the cancel waited behind queued work";
    }
}

}  // namespace
}  // namespace qv::ui

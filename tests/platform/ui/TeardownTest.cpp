// The teardown of dialogs and boxes: a dialog refused while it is set up still gets WM_DESTROY,
// a box asked while dialogs are refused is answered at once, and the box threads are answered
// and waited for before their backend goes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"

namespace qv::ui {
namespace {

using namespace std::chrono_literals;

constexpr ControlTemplate kControls[] = {
    {ControlKind::kDefPushButton, IDOK, "OK", 0, 0, 30, 50, 14},
};
constexpr DialogTemplate kDialogs[] = {
    {1, "Slow", 120, 60, "Noto Sans CJK JP", 9, kControls},
};
constexpr ModuleResources kModule{{}, {}, kDialogs, {}};

// What the procedure heard; its set-up waits until the test lets it go.
struct HeldSetUp {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
    std::vector<UINT> heard;
};
HeldSetUp* g_held = nullptr;

INT_PTR SlowProc(HWND, UINT message, WPARAM, LPARAM) {
    std::unique_lock lock(g_held->mutex);
    g_held->heard.push_back(message);
    if (message == WM_INITDIALOG) {
        g_held->started = true;
        g_held->changed.notify_all();
        g_held->changed.wait(lock, [] { return g_held->released; });
    }
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

TEST(TeardownTest, ADialogRefusedDuringItsSetUpEndsWithDestroyOnceTheSetUpReturns) {
    HeldSetUp setUp;
    g_held = &setUp;
    auto result = std::async(std::launch::async, [] {
        return DialogBoxParam(&kModule, MAKEINTRESOURCE(1), nullptr, SlowProc, 0);
    });
    {
        std::unique_lock lock(setUp.mutex);
        ASSERT_TRUE(setUp.changed.wait_for(lock, 5s, [&] { return setUp.started; }));
    }
    RefuseDialogs(true);
    EndAllDialogs(IDCANCEL);  // not open yet: nothing to end
    {
        std::lock_guard lock(setUp.mutex);
        setUp.released = true;
        setUp.changed.notify_all();
    }
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready) << "it ran its loop";
    RefuseDialogs(false);
    EXPECT_EQ(result.get(), IDCANCEL);
    std::lock_guard lock(setUp.mutex);
    EXPECT_EQ(setUp.heard, (std::vector<UINT>{WM_INITDIALOG, WM_DESTROY}));
    EXPECT_TRUE(OpenDialogs().empty());
    g_held = nullptr;
}

// Holds every box until the teardown's cancel (or 10 s); counts what it was asked.
class HeldUntilCancel : public MessageBoxBackend {
  public:
    int Show(const MessageBoxRequest&) override {
        std::unique_lock lock(mutex_);
        ++shown_;
        changed_.notify_all();
        // Bounded, so that a box nobody cancels fails the test instead of hanging it.
        changed_.wait_for(lock, 10s, [this] { return cancelled_; });
        return IDNO;  // not the default: the box itself answered
    }
    void CancelAll() override {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }
    bool WaitShown(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return shown_ >= n; });
    }
    int Shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int shown_ = 0;
    bool cancelled_ = false;
};

TEST(TeardownTest, WhileDialogsAreRefusedABoxGetsItsDefaultAnswerAtOnce) {
    HeldUntilCancel held;
    SetMessageBoxBackend(&held);
    RefuseDialogs(true);
    EXPECT_EQ(MessageBox(nullptr, "question", "caption", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(MessageBox(nullptr, "notice", "caption", MB_OK), IDOK);
    RefuseDialogs(false);
    EXPECT_EQ(held.Shown(), 0);
    SetMessageBoxBackend(nullptr);
}

TEST(TeardownTest, BoxThreadsAreAnsweredAndWaitedForBeforeTheirBackendGoes) {
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        HeldUntilCancel held;
        SetMessageBoxBackend(&held);
        std::atomic<int> finished{0};
        std::vector<int> answers(4, 0);
        for (int i = 0; i < 4; ++i) {
            // Three boxes in a row, as the refused-upload boxes come: the later ones are asked
            // while the threads are being ended.
            ASSERT_TRUE(RunBoxThread([&, i] {
                for (int box = 0; box < 3; ++box) {
                    answers[i] += MessageBox(nullptr, "refused", "caption", MB_OK);
                }
                ++finished;
            }));
        }
        ASSERT_TRUE(held.WaitShown(1));
        SetMessageBoxBackend(nullptr);  // ends them first
        EXPECT_EQ(finished.load(), 4);
        for (int a : answers) EXPECT_GE(a, 3 * IDOK);  // every box answered
    }
}

}  // namespace
}  // namespace qv::ui

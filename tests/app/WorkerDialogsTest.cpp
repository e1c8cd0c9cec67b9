// The worker of the start-up notice: one at a time, and WM_USER+100 brings back the idle state.
#include <condition_variable>
#include <mutex>

#include "app/support/ShellFixture.h"
#include "support/Waits.h"

namespace qv::test {
namespace {

// Keeps each box open until the test lets it close.
class HeldBoxes : public ui::MessageBoxBackend {
  public:
    int Show(const ui::MessageBoxRequest& request) override {
        std::unique_lock lock(mutex_);
        shown_.push_back(request);
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        return IDOK;
    }
    void CancelAll() override { Release(); }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool WaitShown(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitBound, [&] { return shown_.size() >= n; });
    }
    std::vector<ui::MessageBoxRequest> Shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ui::MessageBoxRequest> shown_;
    bool released_ = false;
};

using WorkerDialogsTest = ShellFixture;

TEST_F(WorkerDialogsTest, SetCopiesBoundedAndTerminated) {
    MessageBoxRequest r;
    const std::string longText(2000, 'x');
    r.Set(nullptr, longText.c_str(), longText.c_str(), MB_ICONHAND);
    EXPECT_EQ(std::string(r.text).size(), 1023u);
    EXPECT_EQ(std::string(r.caption).size(), 255u);
    EXPECT_EQ(r.style, MB_ICONHAND);
    EXPECT_EQ(r.result, 0);
}

TEST_F(WorkerDialogsTest, SecondRequestIsRefusedUntilTheWorkerHasEnded) {
    OpenMainWindow();
    HeldBoxes held;
    ui::SetMessageBoxBackend(&held);
    NoticeRequest.Set(MainWindowHandle, "サウンドデバイスがありません", "Notice", MB_OK);

    IsModal = static_cast<std::uint8_t>(StartNoticeThread());
    EXPECT_EQ(IsModal, 1);
    ASSERT_TRUE(held.WaitShown(1));
    EXPECT_EQ(IsModalThreadOpen, 1);
    EXPECT_EQ(StartNoticeThread(), 0u);  // one worker at a time
    EXPECT_EQ(StartHighScoreDialog(), 0u);

    held.Release();
    ShowWindow(MainWindowHandle, SW_MINIMIZE);
    // The worker posts WM_USER+100; the loop hands it to the window procedure.
    ASSERT_TRUE(WaitUntil([this] {
        PumpMessages();
        return !HasModalThread();
    })) << "the worker did not end";
    EXPECT_EQ(IsModalThreadOpen, 0);
    EXPECT_EQ(IsModal, 0);
    EXPECT_FALSE(window::IsWindowMinimized(MainWindowHandle));  // restored
    ASSERT_EQ(held.Shown().size(), 1u);
    EXPECT_EQ(held.Shown()[0].text, "サウンドデバイスがありません");

    ui::SetMessageBoxBackend(&boxes);
    EXPECT_EQ(StartNoticeThread(), 1u);  // idle again
    CloseModalThread();
}

TEST_F(WorkerDialogsTest, ShutdownEndsAnOpenNoticeAndJoinsItsThread) {
    OpenMainWindow();
    HeldBoxes held;
    ui::SetMessageBoxBackend(&held);
    ASSERT_EQ(StartNoticeThread(), 1u);
    ASSERT_TRUE(held.WaitShown(1));
    CloseModalThread();  // must not hang on the open box
    EXPECT_FALSE(HasModalThread());
    ui::SetMessageBoxBackend(&boxes);
}

}  // namespace
}  // namespace qv::test

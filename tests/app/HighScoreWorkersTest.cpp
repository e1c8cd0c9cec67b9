// The workers of dialogs 130 and 132: owned by the main window, one at a time, WM_USER+100
// at the end; and a play's record taken through 132 into the table 130 shows.
#include <mutex>

#include "app/HighScoreSortState.h"
#include "app/support/ShellFixture.h"
#include "engine/GameState.h"
#include "highscore/PlayResult.h"
#include "platform/ui/DialogDriver.h"
#include "support/TestFolder.h"
#include "support/Waits.h"

namespace qv::test {
namespace {

// Remembers the owner each dialog opened with.
class OwnerBackend : public ui::DialogBackend {
  public:
    // Dialogs may open off the test's thread, so each owner is added under the lock that Owners
    // also takes.
    void Opened(const ui::DialogView& view) override {
        std::lock_guard lock(mutex_);
        owners_.push_back(view.owner);
    }
    void Closed(HWND) override {}
    void TextChanged(HWND, std::int32_t, const std::string&) override {}
    // Returns a copy made under the lock, so the caller can index it while more dialogs open.
    std::vector<HWND> Owners() {
        std::lock_guard lock(mutex_);
        return owners_;
    }

  private:
    std::mutex mutex_;
    std::vector<HWND> owners_;
};

class HighScoreWorkersTest : public ShellFixture {
  protected:
    // The backend is set before the window opens, so every dialog opened in the test is recorded;
    // teardown frees the sort arrays only after the shell has shut down.
    void SetUp() override {
        ShellFixture::SetUp();
        AllocateSortDirectionArrays();
        ui::SetDialogBackend(&owners_);
        OpenMainWindow();
    }
    void TearDown() override {
        ui::SetDialogBackend(nullptr);
        ShellFixture::TearDown();
        FreeSortDirectionArrays();
        // Points at a test-local StageState in one test, so it is cleared before that object is
        // gone.
        CurrentStageState = nullptr;
        ThePlayResult.Reset();
    }
    // Lets the main window handle the worker's WM_USER+100.
    void WaitIdle() {
        // Each poll pumps messages so the main window handles the worker's WM_USER+100; only then
        // does HasModalThread turn false.
        ASSERT_TRUE(WaitUntil([this] {
            PumpMessages();
            return !HasModalThread();
        })) << "the worker did not end";
        EXPECT_EQ(IsModalThreadOpen, 0);
    }
    TestFolder folder_;
    OwnerBackend owners_;
};

TEST_F(HighScoreWorkersTest, OneDialogAtATimeOwnedByTheMainWindow) {
    // The result is stored in IsModal, whose return to 0 after the worker ends is checked below.
    IsModal = static_cast<std::uint8_t>(StartHighScoreDialog());
    EXPECT_EQ(IsModal, 1);
    HWND d = ui::DialogDriver::WaitForDialog(IDD_HIGHSCORE, kWaitBound);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(IsModalThreadOpen, 1);
    // With a worker running, both starts return 0 and open nothing, so exactly one owner is
    // recorded.
    EXPECT_EQ(StartHighScoreDialog(), 0u);  // the command pressed twice
    EXPECT_EQ(StartNameEntryDialog(), 0u);
    ASSERT_EQ(owners_.Owners().size(), 1u);
    EXPECT_EQ(owners_.Owners()[0], MainWindowHandle);
    ui::DialogDriver::Click(d, IDOK);
    WaitIdle();
    EXPECT_EQ(IsModal, 0);
    // At once the next can open.
    EXPECT_EQ(StartHighScoreDialog(), 1u);
    ASSERT_NE(ui::DialogDriver::WaitForDialog(IDD_HIGHSCORE, kWaitBound), nullptr);
}

TEST_F(HighScoreWorkersTest, ARankedPlayTypedInto132ShowsIn130) {
    StageState state;
    CurrentStageState = &state;
    ThePlayResult.BeginStage(1);  // writes the default tables
    state.integerScore = 4321;
    // The score of 4321 is given to CheckNewRecords, which must report one new record before the
    // name entry is opened.
    ASSERT_EQ(ThePlayResult.CheckNewRecords(0), 1u);

    ASSERT_EQ(StartNameEntryDialog(), 1u);
    HWND entry = ui::DialogDriver::WaitForDialog(IDD_NAMEENTRY, kWaitBound);
    ASSERT_NE(entry, nullptr);
    // Waits until the dialog settles so the typed name reaches its field.
    ASSERT_TRUE(ui::DialogDriver::WaitIdle(entry, kWaitBound));
    ui::DialogDriver::Type(entry, IDC_NAME, "ﾀﾛｳ");
    ui::DialogDriver::Click(entry, IDOK);
    WaitIdle();

    ASSERT_EQ(StartHighScoreDialog(), 1u);
    HWND table = ui::DialogDriver::WaitForDialog(IDD_HIGHSCORE, kWaitBound);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(ui::DialogDriver::WaitIdle(table, kWaitBound));
    const std::optional<ui::ControlView> list = ui::ControlState(table, IDC_SCORELIST);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rows.size(), 10u);
    // The new record heads the ten rows, its score padded to five digits, while the next row still
    // holds a default entry.
    EXPECT_EQ(list->rows[0].cells[1], "04321 点");
    EXPECT_EQ(list->rows[0].cells[2], "ﾀﾛｳ");
    EXPECT_EQ(list->rows[1].cells[2], "DefaultPlayer");
    ui::DialogDriver::Click(table, IDOK);
    WaitIdle();
}

}  // namespace
}  // namespace qv::test

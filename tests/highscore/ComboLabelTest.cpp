// Dialog 130 names a combo row by the level of its record, whatever slot holds it: tables from
// a server or an older file need not keep the levels in slot order.
#include <array>
#include <future>

#include "highscore/HighScoreDialogs.h"
#include "highscore/HighScoreTestSupport.h"
#include "highscore/TableDialogContext.h"
#include "platform/ui/DialogDriver.h"
#include "resources/Resources.h"

namespace qv::test {
namespace {

using qv::ui::DialogDriver;

class ComboLabelTest : public HighScoreTest, protected TableDialogContext {
  protected:
    void SetUp() override {}
    // Cancels any dialog still open so the async DialogBoxParam returns, then waits on its future
    // before the base teardown runs, so the dialog thread is finished first.
    void TearDown() override {
        qv::ui::EndAllDialogs(IDCANCEL);
        if (result_.valid()) result_.wait();
        HighScoreTest::TearDown();
    }
    // The combo rows of Easy as (first cell, best) pairs.
    std::vector<std::pair<std::string, std::string>> EasyCombos() {
        // The modal dialog runs on its own thread so this one can drive it; result_ keeps the
        // future for teardown and each case to wait on.
        result_ = std::async(std::launch::async, [this] {
            return DialogBoxParam(&ProgramResources(), MAKEINTRESOURCE(IDD_HIGHSCORE), nullptr,
                                  HighScoreDlgProc, reinterpret_cast<LPARAM>(&context_));
        });
        // When no dialog appears, the failure is recorded and empty rows are returned, so the
        // comparison fails instead of touching a null window.
        HWND d = DialogDriver::WaitForDialog(IDD_HIGHSCORE);
        std::vector<std::pair<std::string, std::string>> rows;
        if (d == nullptr) {
            ADD_FAILURE() << "no dialog";
            return rows;
        }
        DialogDriver::WaitIdle(d);
        // Picks entry 1 of the record-kind control; WaitIdle then lets the list refill before its
        // rows are read.
        EXPECT_TRUE(qv::ui::UserSelects(d, IDC_RECORDKIND, 1));
        DialogDriver::WaitIdle(d);
        const auto list = qv::ui::ControlState(d, IDC_SCORELIST);
        if (!list) {
            ADD_FAILURE() << "no list";
            return rows;
        }
        // at() throws when a row has fewer than two cells.
        for (const auto& row : list->rows) rows.emplace_back(row.cells.at(0), row.cells.at(1));
        return rows;
    }

    std::future<INT_PTR> result_;
};

TEST_F(ComboLabelTest, RowsAreNamedByTheRecordsLevel) {
    struct Case {
        const char* name;
        std::array<std::uint32_t, 3> levels;  // by slot
        std::uint8_t count;
        std::vector<std::pair<std::string, std::string>> rows;  // sorted by the first column
    };
    // Best is 100 times the level, so each row's score shows which record it came from: level 4
    // gives "00400 点". With count 2 and levels {4, 2, 3}, only the first two slots are shown.
    const Case cases[] = {
        {"in slot order",
         {2, 3, 4},
         3,
         {{"LVL2", "00200 点"}, {"LVL3", "00300 点"}, {"LVL4", "00400 点"}}},
        {"reversed",
         {4, 3, 2},
         3,
         {{"LVL2", "00200 点"}, {"LVL3", "00300 点"}, {"LVL4", "00400 点"}}},
        {"two, level 4 first", {4, 2, 3}, 2, {{"LVL2", "00200 点"}, {"LVL4", "00400 点"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HighScoreTables tables;
        MakeDefaultHighScores(&tables);
        HighScoreTable* easy = tables.FindStage(1);
        ASSERT_NE(easy, nullptr);
        easy->comboCount = c.count;
        for (std::size_t i = 0; i < 3; ++i) {
            easy->combos[i].level = c.levels[i];
            easy->combos[i].best = static_cast<std::int32_t>(100 * c.levels[i]);
        }
        // The tables are written before each dialog opens, so each case's dialog reads its own
        // file.
        folder_.Write("HighScore.dat", Enciphered(BuildHighScoreImage(tables)));
        EXPECT_EQ(EasyCombos(), c.rows);
        // Closes this case's dialog and waits for it, so the next WaitForDialog cannot find the
        // old one.
        qv::ui::EndAllDialogs(IDCANCEL);
        result_.wait();
    }
}

}  // namespace
}  // namespace qv::test

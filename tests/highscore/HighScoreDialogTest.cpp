// Dialogs 130 and 132 driven headless as a player would: stages, kinds, radios, the account
// fields, the sort by clicked column, and the name entry's commit.
#include <netdb.h>

#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "base/GameSystem.h"
#include "engine/GameState.h"
#include "highscore/HighScoreDialogs.h"
#include "highscore/HighScoreTestSupport.h"
#include "highscore/PlayResult.h"
#include "highscore/TableDialogContext.h"
#include "highscore/Uploader.h"
#include "platform/fs/System.h"
#include "platform/ui/DialogDriver.h"
#include "platform/ui/MessageBox.h"
#include "resources/Resources.h"

namespace qv::test {
namespace {

using qv::ui::DialogDriver;

// Runs each dialog on a thread of its own while the test thread drives it. The inherited sort
// state (lastColumns_, directions_) is checked directly, because context_ is handed to the dialog
// as its LPARAM.
class HighScoreDialogTest : public HighScoreTest, protected TableDialogContext {
  protected:
    void SetUp() override {
        // Message boxes are recorded in boxes_ instead of shown, so the tests can check caption,
        // text and style afterwards. The backend is unset in TearDown before boxes_ goes away.
        qv::ui::SetMessageBoxBackend(&boxes_);
        // The uploader stays on this machine: no address page, no broadcast.
        UploaderSettings settings;
        settings.client.subnetTarget = "127.0.0.1";
        settings.client.enumPort = 9;
        // Every lookup fails with EAI_NONAME, so no host is resolved and the upload in the account
        // test ends in the "gethostbyname Failed" box.
        settings.lookup.resolve = [](const std::string&, std::vector<std::string>&) {
            return EAI_NONAME;
        };
        SetUploaderSettings(settings);
    }
    void TearDown() override {
        // A dialog left open is ended with IDCANCEL so that its DialogBoxParam returns. Then the
        // thread is waited for, because its lambda captures this and must not outlive the fixture.
        qv::ui::EndAllDialogs(IDCANCEL);
        if (result_.valid()) result_.wait();
        qv::ui::SetMessageBoxBackend(nullptr);
        // Records set up by PlayACatchRecord are cleared here so they cannot reach the next test.
        ThePlayResult.Reset();
        HighScoreTest::TearDown();
    }
    HWND Open(std::uint16_t id) {
        // Only two dialogs are handled: any id other than IDD_HIGHSCORE gets the name-entry
        // procedure.
        const DLGPROC proc = id == IDD_HIGHSCORE ? HighScoreDlgProc : NameEntryDlgProc;
        // DialogBoxParam blocks until the dialog ends, so it runs on its own thread, and result_
        // later yields the value the dialog ended with.
        result_ = std::async(std::launch::async, [this, id, proc] {
            return DialogBoxParam(&ProgramResources(), MAKEINTRESOURCE(id), nullptr, proc,
                                  reinterpret_cast<LPARAM>(&context_));
        });
        // This may give nullptr if the dialog never appears; Settle skips a null handle and each
        // test asserts on it.
        HWND d = DialogDriver::WaitForDialog(id);
        Settle(d);
        return d;
    }
    // Waits until the dialog's thread has handled everything queued so far.
    static void Settle(HWND d) {
        if (d != nullptr) DialogDriver::WaitIdle(d);
    }
    // Waits up to five seconds, but get() blocks regardless of that wait. get() also empties
    // result_, so TearDown's valid() check then skips its wait.
    INT_PTR Result() {
        EXPECT_EQ(result_.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        return result_.get();
    }
    // Reads the rows in their displayed order, so a sort shows here. A row without that cell gives
    // "", which keeps the size equal to the row count.
    static std::vector<std::string> Column(HWND d, int column) {
        std::vector<std::string> out;
        const auto list = qv::ui::ControlState(d, IDC_SCORELIST);
        if (!list) {
            ADD_FAILURE() << "no list";
            return out;
        }
        for (const auto& row : list->rows) {
            // A negative column turns into a huge size_t here and so also reads as "".
            out.push_back(static_cast<std::size_t>(column) < row.cells.size() ? row.cells[column]
                                                                              : "");
        }
        return out;
    }
    static std::vector<std::string> Headers(HWND d) {
        std::vector<std::string> out;
        const auto list = qv::ui::ControlState(d, IDC_SCORELIST);
        if (!list) {
            ADD_FAILURE() << "no list";
            return out;
        }
        for (const auto& c : list->columns) out.push_back(c.header);
        return out;
    }
    // ASSERT_TRUE returns only from Act, so the calling test goes on after a failed action. Settle
    // makes sure the dialog has handled the action before anything is checked.
    void Act(HWND d, bool ok) {
        ASSERT_TRUE(ok);
        Settle(d);
    }

    qv::ui::RecordingMessageBoxes boxes_;
    std::future<INT_PTR> result_;
};

TEST_F(HighScoreDialogTest, TableDialogWalksItsStagesKindsAndRadios) {
    folder_.Write("HighScore.dat", Enciphered(HighScoreFixture("played.bin")));
    CopyRecordName(user_, "\xC0\xDB\xB3");  // ﾀﾛｳ
    ShowLocalHighScores = 0;                // left on the server tables by an earlier opening
    HWND d = Open(IDD_HIGHSCORE);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DialogDriver::Title(d), "Quorvanta - ﾊｲｽｺｱ");
    // Opening the table dialog turns the local tables back on, even though the test left them off.
    EXPECT_EQ(ShowLocalHighScores, 1);
    EXPECT_EQ(qv::ui::ControlState(d, IDC_STAGE)->items,
              (std::vector<std::string>{"Easy", "Normal", "Hard"}));
    EXPECT_EQ(qv::ui::ControlState(d, IDC_RECORDKIND)->items,
              (std::vector<std::string>{"ﾊｲｽｺｱ", "ｺﾝﾎﾞﾊｲｽｺｱ", "釣り上げ個数記録", "痺れ個数記録"}));
    EXPECT_EQ(IsDlgButtonChecked(d, IDC_LOCALSCORES), BST_CHECKED);
    EXPECT_EQ(qv::ui::FocusedControl(d), IDC_STAGE);
    EXPECT_EQ(DialogDriver::Text(d, IDC_USERNAME), "ﾀﾛｳ");

    // Easy, the score table: 31 columns, ten rows in rank order.
    EXPECT_EQ(Headers(d).size(), 31u);
    EXPECT_EQ(Headers(d)[2], "ﾌﾟﾚｲﾔｰ");
    EXPECT_EQ(Headers(d)[30], "得点");
    // Rank and score are zero-padded, to two and five digits in these cells.
    EXPECT_EQ(Column(d, 0).front(), "01 位");
    EXPECT_EQ(Column(d, 1).front(), "08990 点");
    EXPECT_EQ(Column(d, 2).front(), "釣り人");
    EXPECT_EQ(Column(d, 2)[4], "表示ソフト");
    EXPECT_EQ(Column(d, 4).front(), "00010 点");  // 10.5 truncated
    EXPECT_EQ(Column(d, 0).size(), 10u);

    Act(d, qv::ui::UserSelects(d, IDC_STAGE, 1));  // Normal
    EXPECT_EQ(Column(d, 1).front(), "08980 点");
    Act(d, qv::ui::UserSelects(d, IDC_RECORDKIND, 1));  // combos
    EXPECT_EQ(Headers(d).size(), 9u);
    // The combo kind lists three rows, LVL2 to LVL4, and has 9 columns instead of 31.
    EXPECT_EQ(Column(d, 0), (std::vector<std::string>{"LVL2", "LVL3", "LVL4"}));
    EXPECT_EQ(Column(d, 7)[1], "2.00 倍");
    Act(d, qv::ui::UserSelects(d, IDC_RECORDKIND, 2));  // catch counts
    EXPECT_EQ(Headers(d), (std::vector<std::string>{"種類", "釣り上げ個数", "ﾌﾟﾚｲﾔｰ"}));
    EXPECT_EQ(Column(d, 0),
              (std::vector<std::string>{"魚LVL1", "魚LVL1-死骸", "魚LVL2", "魚LVL2-死骸", "魚LVL3",
                                        "魚LVL3-死骸", "魚LVL4"}));
    Act(d, qv::ui::UserSelects(d, IDC_RECORDKIND, 3));  // paralysis counts: fish before enemies
    EXPECT_EQ(Column(d, 0), (std::vector<std::string>{"魚LVL1", "魚LVL2", "魚LVL3", "魚LVL4",
                                                      "敵LVL1", "敵LVL2", "敵LVL3"}));
    // Row 4 is the first enemy row, coming after the four fish; counts are padded to three digits.
    EXPECT_EQ(Column(d, 1)[4], "005 回");

    // The server tables: none without "ServerHS.dat", loaded once it exists.
    Act(d, DialogDriver::Click(d, IDC_SERVERSCORES));
    EXPECT_EQ(ShowLocalHighScores, 0);
    EXPECT_EQ(IsDlgButtonChecked(d, IDC_LOCALSCORES), BST_UNCHECKED);
    // With no ServerHS.dat the server view has no rows at all.
    EXPECT_TRUE(Column(d, 0).empty());
    folder_.Write("ServerHS.dat", Enciphered(HighScoreFixture("played.bin")));
    // Selecting a kind again refills the list. Because the server file was only written after the
    // radio click, the refill itself must be what reads it.
    Act(d, qv::ui::UserSelects(d, IDC_RECORDKIND, 2));
    EXPECT_EQ(Column(d, 0).size(), 7u);
    EXPECT_EQ(ServerHighScores.count, 3u);
    Act(d, DialogDriver::Click(d, IDC_LOCALSCORES));
    EXPECT_EQ(ShowLocalHighScores, 1);

    // Escape ends the dialog with IDCANCEL.
    Act(d, qv::ui::UserPressesEscape(d));
    EXPECT_EQ(Result(), IDCANCEL);
}

TEST_F(HighScoreDialogTest, AccountFieldsNeedFourBytesAndThePasswordForTheNetRank) {
    HWND d = Open(IDD_HIGHSCORE);
    ASSERT_NE(d, nullptr);
    // Three bytes is under the minimum of four, so the net-rank click stops at the length error.
    Act(d, DialogDriver::Type(d, IDC_USERNAME, "abc"));
    Act(d, DialogDriver::Click(d, IDC_NETRANK));
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].caption, "文字数エラー");
    EXPECT_EQ(boxes_.Shown()[0].text,
              "ユーザー名が最低文字数に達していません。\n最低文字数は4です。");
    EXPECT_EQ(boxes_.Shown()[0].style & MB_ICONMASK, MB_ICONERROR);
    EXPECT_STREQ(user_, "");  // nothing stored
    EXPECT_TRUE(qv::ui::ControlState(d, IDC_NETRANK)->enabled);

    // Four bytes passes the length check, and the name is stored before the empty password is
    // reported.
    Act(d, DialogDriver::Type(d, IDC_USERNAME, "abcd"));
    Act(d, DialogDriver::Click(d, IDC_NETRANK));
    ASSERT_EQ(boxes_.Shown().size(), 2u);
    EXPECT_EQ(boxes_.Shown()[1].text, "接続用パスワードが空です。");
    EXPECT_EQ(boxes_.Shown()[1].caption, "Quorvanta");
    EXPECT_STREQ(user_, "abcd");

    // A name past the typed limit keeps its first 15 bytes.
    Act(d, DialogDriver::Type(d, IDC_USERNAME, "abcdefghijklmnopq"));
    Act(d, DialogDriver::Type(d, IDC_PASSWORD, "secret"));
    // The uploader opens; cancelled during its search, a failed upload shows nothing more. The
    // address page is asked beside the dialog: once its box has come, the subnet is searched.
    ASSERT_TRUE(DialogDriver::Click(d, IDC_UPLOAD));
    HWND uploader = DialogDriver::WaitForDialog(IDD_UPLOADER);
    ASSERT_NE(uploader, nullptr);
    // Polls every 2 ms, for up to five seconds, until a third box has been recorded. On timeout
    // the loop just ends, and the box count is checked once the uploader has closed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (boxes_.Shown().size() < 3 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(DialogDriver::WaitIdle(uploader));  // the box answered, the search started
    // Cancelling while the search runs still leaves exactly one failure box.
    ASSERT_TRUE(DialogDriver::Click(uploader, IDCANCEL));
    EXPECT_TRUE(DialogDriver::WaitClosed(uploader));
    Settle(d);
    ASSERT_EQ(boxes_.Shown().size(), 3u);
    EXPECT_EQ(boxes_.Shown()[2].caption, "gethostbyname Failed");
    // Seventeen bytes were typed and fifteen were kept, both in the stored name and in the edit
    // field.
    EXPECT_STREQ(user_, "abcdefghijklmno");
    EXPECT_STREQ(pass_, "secret");
    EXPECT_EQ(DialogDriver::Text(d, IDC_USERNAME), "abcdefghijklmno");
    Act(d, DialogDriver::Close(d));
    // Closing the window ends the dialog with 0, not IDCANCEL.
    EXPECT_EQ(Result(), 0);
}

// A stage whose three rows caught 10, 9 and 2 level-1 fish.
HighScoreTable CountTable(std::uint8_t stage) {
    HighScoreTable t;
    t.stage = stage;
    t.rowCount = 3;
    const std::uint32_t caught[3] = {10, 9, 2};
    for (int i = 0; i < 3; ++i) {
        t.stats[i].caught[0] = caught[i];
        // The scores are 300, 299 and 298, so rank order matches the row index and the score
        // column reads "00300 点" first.
        t.score[i] = 300 - i;
    }
    return t;
}

TEST_F(HighScoreDialogTest, ClickedColumnsSortByTextAndARefillKeepsTheOrder) {
    HighScoreTables tables;
    tables.list = {CountTable(1), CountTable(2), CountTable(3)};
    tables.count = 3;
    // SaveHighScores gives 1 once the three tables are written.
    ASSERT_EQ(TheGameSystem.SaveHighScores(&tables), 1);
    HWND d = Open(IDD_HIGHSCORE);
    ASSERT_NE(d, nullptr);
    using V = std::vector<std::string>;
    EXPECT_EQ(Column(d, 3), (V{"10 匹", "9 匹", "2 匹"}));  // rank order
    Act(d, qv::ui::UserClicksColumn(d, IDC_SCORELIST, 3));
    // The first click on a column sorts its text in descending order. Here '9' > '2' > '1', so "10
    // 匹" ends up last.
    EXPECT_EQ(Column(d, 3), (V{"9 匹", "2 匹", "10 匹"}));  // descending text
    EXPECT_EQ(lastColumns_[0], 3);
    EXPECT_EQ(directions_[0][3], -1);
    // A second click on the same column reverses to ascending text: "10" < "2" < "9".
    Act(d, qv::ui::UserClicksColumn(d, IDC_SCORELIST, 3));
    EXPECT_EQ(Column(d, 3), (V{"10 匹", "2 匹", "9 匹"}));
    // The stage change refills the list and sorts it again by the remembered column and direction.
    Act(d, qv::ui::UserSelects(d, IDC_STAGE, 2));  // another stage, the same order
    EXPECT_EQ(Column(d, 3), (V{"10 匹", "2 匹", "9 匹"}));
    // The list has 31 columns, so column 40 is ignored and the last sort stays.
    Act(d, qv::ui::UserClicksColumn(d, IDC_SCORELIST, 40));  // no such column: order kept
    EXPECT_EQ(Column(d, 3), (V{"10 匹", "2 匹", "9 匹"}));
    // Zero padding gives every score the same width, so text order agrees with numeric order.
    Act(d, qv::ui::UserClicksColumn(d, IDC_SCORELIST, 1));  // padded scores sort numerically
    EXPECT_EQ(Column(d, 1), (V{"00300 点", "00299 点", "00298 点"}));
    // Enter ends the dialog with IDOK.
    Act(d, qv::ui::UserPressesEnter(d));
    EXPECT_EQ(Result(), IDOK);
}

TEST_F(HighScoreDialogTest, NoLocalTablesLeaveTheTableDialogEmpty) {
    // The player folder points at a path that does not exist, so there are no local tables to
    // list.
    SetShellFolder(PlayerDirectory, (folder_ / "missing").c_str());
    HWND d = Open(IDD_HIGHSCORE);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(qv::ui::ControlState(d, IDC_STAGE)->items.empty());
    EXPECT_TRUE(qv::ui::ControlState(d, IDC_SCORELIST)->rows.empty());
    Act(d, DialogDriver::Click(d, IDOK));
    EXPECT_EQ(Result(), IDOK);
}

class NameEntryDialogTest : public HighScoreDialogTest {
  protected:
    // A play of "Normal" that only beat the level-1 catch record.
    void PlayACatchRecord() {
        // Stage 2 is the one the message names as Normal.
        ThePlayResult.BeginStage(2);
        ASSERT_EQ(ThePlayResult.UpdateCatchRecord(1, 3, 0), 1u);
        ASSERT_EQ(ThePlayResult.CheckNewRecords(0), 1u);
        // A ranked value of 0 leaves the score rows alone, which the end of the commit test
        // checks.
        ASSERT_EQ(ThePlayResult.ranked, 0u);
    }
};

TEST_F(NameEntryDialogTest, OkCommitsTheTypedNameCutToFourteenBytes) {
    PlayACatchRecord();
    HWND d = Open(IDD_NAMEENTRY);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DialogDriver::Text(d, IDC_MESSAGE),
              "おめでとうございます！！！\nNormalｽﾃｰｼﾞで、ﾊｲｽｺｱを記録しました！！");
    EXPECT_EQ(qv::ui::ControlState(d, IDC_RECORDKIND)->items,
              (std::vector<std::string>{"釣り上げ個数記録"}));
    EXPECT_EQ(Headers(d), (std::vector<std::string>{"種類", "釣り上げ個数", "以前のﾌﾟﾚｲﾔｰ"}));
    EXPECT_EQ(Column(d, 0), (std::vector<std::string>{"魚LVL1"}));
    EXPECT_EQ(Column(d, 1), (std::vector<std::string>{"003 匹"}));
    EXPECT_EQ(Column(d, 2), (std::vector<std::string>{"DefaultPlayer"}));
    EXPECT_EQ(qv::ui::FocusedControl(d), IDC_NAME);
    // The name field starts with the system user name.
    EXPECT_EQ(DialogDriver::Text(d, IDC_NAME), qv::fs::UserName());

    // Nine two-byte characters are typed. The field keeps seven of them, fourteen bytes, without
    // splitting one.
    Act(d, DialogDriver::Type(d, IDC_NAME, "釣り人釣り人釣り人"));
    EXPECT_EQ(DialogDriver::Text(d, IDC_NAME), "釣り人釣り人釣");
    Act(d, DialogDriver::Click(d, IDOK));
    EXPECT_EQ(Result(), IDOK);
    HighScoreTables t;
    TheGameSystem.LoadHighScores(&t);
    const HighScoreTable* normal = t.FindStage(2);
    ASSERT_NE(normal, nullptr);
    // The commit stores the catch of 3 together with the cut name as its fourteen bytes.
    EXPECT_EQ(normal->catchRecords[0].best, 3);
    EXPECT_EQ(std::string(normal->catchRecords[0].name),
              "\x92\xDE\x82\xE8\x90\x6C\x92\xDE\x82\xE8\x90\x6C\x92\xDE");
    EXPECT_STREQ(normal->name[0], "DefaultPlayer");  // not ranked: the rows stay
}

TEST_F(NameEntryDialogTest, CancelAndCloseCommitNothing) {
    PlayACatchRecord();
    const auto before = folder_.Read("HighScore.dat");
    HWND d = Open(IDD_NAMEENTRY);
    ASSERT_NE(d, nullptr);
    Act(d, DialogDriver::Click(d, IDCANCEL));
    EXPECT_EQ(Result(), IDCANCEL);
    // get() emptied result_, so it can take the next dialog's future.
    d = Open(IDD_NAMEENTRY);
    ASSERT_NE(d, nullptr);
    Act(d, DialogDriver::Close(d));
    EXPECT_EQ(Result(), 0);
    EXPECT_EQ(folder_.Read("HighScore.dat"), before);
}

TEST_F(NameEntryDialogTest, AFailedSaveEndsWithTwo) {
    PlayACatchRecord();
    HWND d = Open(IDD_NAMEENTRY);
    ASSERT_NE(d, nullptr);
    // The folder is moved away after the dialog has opened, so the save on OK fails. The dialog
    // then ends with IDCANCEL, which is 2.
    SetShellFolder(PlayerDirectory, (folder_ / "gone").c_str());
    Act(d, DialogDriver::Click(d, IDOK));
    EXPECT_EQ(Result(), IDCANCEL);
}

}  // namespace
}  // namespace qv::test

// The dialog model's richer controls: radio groups, drop-down lists, report lists and their
// sort, enable and focus, typed limits, the keys, and the teardown's refusal of new dialogs.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ui/DialogDriver.h"

namespace qv::ui {
namespace {

// Dialog 1 has no default button, so Enter does nothing in it. The list's clickable headers are
// what make a column click reach the procedure.
constexpr ControlTemplate kControls[] = {
    {ControlKind::kRadioButton, 21, "A", 0, 0, 0, 40, 10},
    {ControlKind::kRadioButton, 22, "B", 0, 40, 0, 40, 10},
    {ControlKind::kComboBox, 30, "", 0, 0, 12, 60, 60},
    {ControlKind::kListView, 40, "", 0, 0, 30, 100, 60, kStyleClickableHeaders},
    {ControlKind::kEdit, 50, "", 0, 0, 95, 60, 12},
    {ControlKind::kPushButton, 60, "Go", 0, 70, 95, 40, 14},
};
// Dialog 2's only control is a default OK button, which Enter presses.
constexpr ControlTemplate kDefaultControls[] = {
    {ControlKind::kDefPushButton, IDOK, "OK", 0, 0, 0, 40, 14},
};
constexpr DialogTemplate kDialogs[] = {
    {1, "Controls", 120, 120, "Noto Sans CJK JP", 9, kControls},
    {2, "Default", 60, 30, "Noto Sans CJK JP", 9, kDefaultControls},
};
constexpr ModuleResources kModule{{}, {}, kDialogs, {}};

std::mutex g_mutex;
// g_mutex guards the log because Proc writes it on the dialog's thread while the test thread reads
// it.
std::vector<std::string> g_log;  // what the procedure was told

void Log(std::string s) {
    std::lock_guard lock(g_mutex);
    g_log.push_back(std::move(s));
}
// Returns and empties the log under one lock, so each check sees only what came since the last
// take.
std::vector<std::string> TakeLog() {
    std::lock_guard lock(g_mutex);
    return std::exchange(g_log, {});
}

// Column 0 texts, compared as plain bytes.
int CompareColumn0(LPARAM a, LPARAM b, LPARAM dialog) {
    // Eight bytes are enough here, because the tests put single letters in column 0.
    char x[8];
    char y[8];
    // The dialog handle comes through the sort's extra argument. Each item is found by its lParam
    // (100+i) to get its current row.
    auto* d = reinterpret_cast<HWND>(dialog);
    ListGetItemText(d, 40, ListFindItem(d, 40, a), 0, x, sizeof x);
    ListGetItemText(d, 40, ListFindItem(d, 40, b), 0, y, sizeof y);
    // Returns -1, 0 or 1 by byte order of the two cells.
    return std::string(x).compare(y) < 0 ? -1 : std::string(x) == y ? 0 : 1;
}

INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            ComboAddString(dialog, 30, "one");
            ComboAddString(dialog, 30, "two");
            ListInsertColumn(dialog, 40, 0, "first", 50);
            ListInsertColumn(dialog, 40, 1, "second", 60);
            LimitDlgItemText(dialog, 50, 4);
            // Sent and handled at once, so "user" is logged before "init done".
            SendDlgMessage(dialog, WM_USER, 0, 0);  // at once, inside the initialisation
            Log("init done");
            return TRUE;
        case WM_USER:
            Log("user");
            return TRUE;
        // Returning 77 here makes a title-bar close end dialog 1 with 77 instead of IDCANCEL.
        case WM_CLOSE:
            Log("close " + std::to_string(wParam));
            EndDialog(dialog, 77);
            return TRUE;
        case WM_NOTIFY: {
            const auto* n = reinterpret_cast<const NMLISTVIEW*>(lParam);
            Log("notify " + std::to_string(n->hdr.idFrom) + " " + std::to_string(n->iSubItem) +
                (n->hdr.code == LVN_COLUMNCLICK ? " click" : ""));
            return TRUE;
        }
        case WM_COMMAND:
            Log("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
            // Only OK and Cancel end the dialog; every other command is just logged.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
                EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        default:
            return FALSE;
    }
}

std::future<INT_PTR> RunDialog(std::uint16_t id) {
    return std::async(std::launch::async, [id] {
        return DialogBoxParam(&kModule, MAKEINTRESOURCE(id), nullptr, Proc, 0);
    });
}

// Clears the log first so an earlier test's entries don't leak in. WaitIdle lets the
// initialisation's entries land before the caller takes them.
HWND Open(std::uint16_t id, std::future<INT_PTR>* result) {
    TakeLog();
    *result = RunDialog(id);
    HWND d = DialogDriver::WaitForDialog(id);
    if (d != nullptr) DialogDriver::WaitIdle(d);
    return d;
}

TEST(DialogControlsTest, RadiosCombosFocusEnableAndSentMessages) {
    std::future<INT_PTR> result;
    HWND d = Open(1, &result);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"user", "init done"}));

    // Checks 21 and clears the rest of the range 21 to 22. A call from the program logs no
    // command.
    EXPECT_EQ(CheckRadioButton(d, 21, 22, 21), TRUE);
    EXPECT_EQ(IsDlgButtonChecked(d, 21), BST_CHECKED);
    DialogDriver::Click(d, 22);  // an auto radio: checks itself, clears its group
    DialogDriver::WaitIdle(d);
    EXPECT_EQ(IsDlgButtonChecked(d, 21), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, 22), BST_CHECKED);

    // Nothing is selected at first. An index past the two entries reads "" and cannot be selected.
    EXPECT_EQ(ComboGetCurSel(d, 30), -1);
    EXPECT_EQ(ComboGetText(d, 30, 1), "two");
    EXPECT_EQ(ComboGetText(d, 30, 5), "");
    EXPECT_EQ(ComboSetCurSel(d, 30, 9), FALSE);
    // The user's pick logs command 30 with notification code 1. Index 7 has no entry, so it logs
    // nothing.
    UserSelects(d, 30, 1);
    UserSelects(d, 30, 7);  // no such entry: nothing
    DialogDriver::WaitIdle(d);
    EXPECT_EQ(ComboGetCurSel(d, 30), 1);

    EnableDlgItem(d, 60, FALSE);
    DialogDriver::Click(d, 60);  // a disabled button takes no click
    DialogDriver::WaitIdle(d);
    EnableDlgItem(d, 60, TRUE);
    DialogDriver::Click(d, 60);
    DialogDriver::WaitIdle(d);
    // Only three commands: the click on disabled button 60 and the program's own CheckRadioButton
    // added none.
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"command 22 0", "command 30 1", "command 60 0"}));

    EXPECT_EQ(SetDlgItemFocus(d, 50), TRUE);
    EXPECT_EQ(FocusedControl(d), 50);
    EXPECT_EQ(SetDlgItemFocus(d, 99), FALSE);

    // The header click arrives as WM_NOTIFY with LVN_COLUMNCLICK for column 1. Esc becomes command
    // 2 (IDCANCEL), which ends the dialog.
    UserClicksColumn(d, 40, 1);
    UserPressesEscape(d);
    EXPECT_EQ(result.get(), IDCANCEL);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"notify 40 1 click", "command 2 0"}));
}

TEST(DialogControlsTest, ReportListColumnsRowsTextsAndAStableSort) {
    std::future<INT_PTR> result;
    HWND d = Open(1, &result);
    ASSERT_NE(d, nullptr);
    const char* texts[] = {"b", "a", "b", "c", "a"};
    for (int i = 0; i < 5; ++i) {
        // Each item's lParam is 100+i and its column 1 holds i, so the sorted order can be read
        // back.
        EXPECT_EQ(ListInsertItem(d, 40, i, texts[i], 100 + i), i);
        EXPECT_EQ(ListSetItemText(d, 40, i, 1, std::to_string(i).c_str()), TRUE);
    }
    EXPECT_EQ(ListSetItemText(d, 40, 0, 5, "x"), FALSE);  // no column 5
    char cell[300];
    EXPECT_EQ(ListGetItemText(d, 40, 0, 4, cell, sizeof cell), 0);  // a missing column: ""
    EXPECT_STREQ(cell, "");
    EXPECT_EQ(ListFindItem(d, 40, 103), 3);
    EXPECT_EQ(ListFindItem(d, 40, 7), -1);

    ASSERT_EQ(ListSortItems(d, 40, CompareColumn0, reinterpret_cast<LPARAM>(d)), TRUE);
    std::vector<std::string> order;
    const std::optional<ControlView> list = ControlState(d, 40);
    ASSERT_TRUE(list);
    for (const ListRow& r : list->rows) order.push_back(r.cells[1]);
    // Column 0 reads b,a,b,c,a for items 0 to 4. A stable sort gives a(1), a(4), b(0), b(2), c(3).
    EXPECT_EQ(order, (std::vector<std::string>{"1", "4", "0", "2", "3"}));  // equals keep order

    // A long cell reads back at most 255 bytes, never half a character.
    std::string longText = "a";
    for (int i = 0; i < 100; ++i) longText += "魚";
    ListSetItemText(d, 40, 0, 1, longText.c_str());
    // One byte plus 100 three-byte characters is 301 bytes. The largest prefix of whole characters
    // within 255 is 1 + 84*3 = 253.
    EXPECT_EQ(ListGetItemText(d, 40, 0, 1, cell, sizeof cell), 253);

    // After the sort, row 1 is item 4, whose column 0 is "a". The insert moves it to column 1, and
    // the delete moves it back.
    ListInsertColumn(d, 40, 0, "new", 30);  // the cells move right with their column
    EXPECT_EQ(ListColumnCount(d, 40), 3);
    ListGetItemText(d, 40, 1, 1, cell, sizeof cell);
    EXPECT_STREQ(cell, "a");
    ListDeleteColumn(d, 40, 0);
    ListGetItemText(d, 40, 1, 0, cell, sizeof cell);
    EXPECT_STREQ(cell, "a");
    EXPECT_EQ(ControlState(d, 40)->columns[1].header, "second");
    EXPECT_EQ(ListDeleteAllItems(d, 40), TRUE);
    EXPECT_EQ(ListItemCount(d, 40), 0);
    // The close reaches Proc as WM_CLOSE with wParam 0, which logs "close 0" and ends with 77.
    DialogDriver::Close(d);
    EXPECT_EQ(result.get(), 77);
    EXPECT_EQ(TakeLog().back(), "close 0");
}

TEST(DialogControlsTest, TypedTextsKeepToTheirLimitInCodePage932Bytes) {
    std::future<INT_PTR> result;
    HWND d = Open(1, &result);
    ASSERT_NE(d, nullptr);
    struct Case {
        const char* typed;
        const char* kept;
    };
    // The limit of 4 bytes was set in WM_INITDIALOG, and each kana is two CP932 bytes. So "あいう" (6
    // bytes) keeps "あい" (4), and "aあい" (5) keeps "aあ" (3), since adding い would make 5. The emoji
    // has no CP932 form, so the earlier "aあ" stays.
    for (const Case& c : {Case{"abc", "abc"}, Case{"abcdef", "abcd"}, Case{"あいう", "あい"},
                          Case{"aあい", "aあ"}, Case{"😀", "aあ"} /* no CP932 form: refused */}) {
        DialogDriver::Type(d, 50, c.typed);
        DialogDriver::WaitIdle(d);
        EXPECT_EQ(DialogDriver::Text(d, 50), c.kept) << c.typed;
    }
    SetDlgItemText(d, 50, "longer than four");  // the program's own text is not cut
    DialogDriver::WaitIdle(d);
    EXPECT_EQ(DialogDriver::Text(d, 50), "longer than four");
    // Dialog 1 has no default button, so no command 1 is ever logged, as the last line checks.
    UserPressesEnter(d);  // no default button: nothing
    DialogDriver::WaitIdle(d);
    EndDialog(d, 5);
    EXPECT_EQ(result.get(), 5);
    for (const std::string& line : TakeLog()) EXPECT_NE(line, "command 1 0");
}

TEST(DialogControlsTest, EnterPressesTheDefaultButtonAndTeardownRefusesNewDialogs) {
    std::future<INT_PTR> result;
    HWND d = Open(2, &result);
    ASSERT_NE(d, nullptr);
    UserPressesEnter(d);
    EXPECT_EQ(result.get(), IDOK);

    // While refusing, DialogBoxParam returns IDCANCEL at once. Once refusal is off, EndAllDialogs
    // ends the dialog that is open with the given code.
    RefuseDialogs(true);
    EXPECT_EQ(RunDialog(2).get(), IDCANCEL);
    RefuseDialogs(false);
    d = Open(2, &result);
    ASSERT_NE(d, nullptr);
    EndAllDialogs(IDCANCEL);
    EXPECT_EQ(result.get(), IDCANCEL);
}

}  // namespace
}  // namespace qv::ui

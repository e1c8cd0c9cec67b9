// The score list (report list 1005) that both high-score dialogs fill: its column sets per
// record kind, its cells, its sort by clicked column, and the state the two dialogs share.
// Table names are code page 932 bytes; the dialog layer's texts are UTF-8: this file converts.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "highscore/HighScoreTable.h"
#include "platform/ui/Dialog.h"

// The sort state the shell keeps for the run, handed to a dialog with its parameter.
struct ScoreListSortState {
    std::int32_t* directions[kRecordKindCount];  // per kind index and column: 0, -1 or +1
    std::size_t lengths[kRecordKindCount];       // 31, 9, 3, 3
    std::int32_t* lastSortColumns;               // per kind index
};

// What a high-score dialog gets from the shell: the sort state, the account strings (code page
// 932, fieldSize bytes each, terminated) and what the uploader needs of the settings.
struct HighScoreDialogContext {
    ScoreListSortState sort;
    char* userName;
    char* password;
    std::size_t fieldSize;
    const char* ipUrlDomain;  // the host and folder of the address page; null: none
    const char* ipUrlDir;
    const char* protectFolder;               // where the key protecting the stored password lives
    std::atomic<std::int32_t>* networkBusy;  // 1 while the uploader runs; null: not kept
};

// The dialog whose list 1005 was set up last (the list has no handle of its own); null before.
extern HWND ScoreListView;
extern std::int32_t ScoreListColumnCount;
extern const ScoreListSortState* ScoreListSort;

// The four kind labels of the record-kind combo, kind order.
extern const char* const kRecordKindLabels[kRecordKindCount];

enum class ScoreListOwner { kHighScoreDialog, kNameEntryDialog };

// Binds the list of the dialog being set up and gives it the three starting columns.
void BindScoreList(HWND dialog, const HighScoreDialogContext* context, ScoreListOwner owner);
// Step 1 and 2 of a fill: rows gone, the kind's columns in place.
void PrepareScoreList(HWND dialog, std::uint32_t kind, ScoreListOwner owner);
// Appends one row; cells in column order.
void AddScoreListRow(HWND dialog, std::uint32_t kind, const std::string* cells, std::size_t count);
// Sorts by the kind index's last column (the selection of combo 1002).
void SortScoreList(HWND dialog);

// The cells of one row of each kind.
std::size_t ScoreRowCells(std::int32_t rank, std::int32_t score, const char* name,
                          const CatchStats& stats, std::string* out);
std::size_t ComboRowCells(std::uint32_t shownLevel, const ComboRecord& r, std::string* out);
std::size_t CountRowCells(std::uint32_t kind, const CountRecord& r, std::string* out);
inline constexpr std::size_t kMaxScoreListColumns = 31;

// The record's label; "" for an id without one.
const char* RecordLabel(std::uint32_t kind, std::uint32_t id);
// A stored name as UTF-8; bytes that are no code page 932 character show as "?".
std::string NameToUtf8(const char* name, std::size_t size);
// A UTF-8 text as at most maxBytes of code page 932, cut on a character boundary; characters
// without a code page 932 form become "?".
std::string Utf8ToName(const std::string& text, std::size_t maxBytes);

int CompareScoreListItems(LPARAM item1, LPARAM item2, LPARAM column);
// Records the click and flips the column's direction (first click descending); the column.
std::int32_t ToggleSortColumn(HWND dialog, std::int32_t column);
// The direction of the column for the dialog's kind index; null when there is none.
std::int32_t* GetSortDirection(HWND dialog, std::int32_t column);
// WM_NOTIFY of the list: a header click sorts by that column. TRUE when handled.
INT_PTR OnScoreListNotify(HWND dialog, LPARAM lParam);

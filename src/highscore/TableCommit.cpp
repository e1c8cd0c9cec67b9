// Committing plays and records into a table.
#include "highscore/TableCommit.h"

#include <algorithm>

void CommitRankedRow(HighScoreTable& table, int r, const char* name, std::int32_t score,
                     const CatchStats& stats) {
    // Rows beyond kHighScoreRows are never touched, whatever rowCount says.
    const int rows = std::min<int>(table.rowCount, kHighScoreRows);
    if (r < 0 || r >= rows) return;
    // Shifts from the bottom up, so each row is read before it is overwritten. With 10 rows and r
    // = 3, rows 3-8 move to 4-9 and the old row 9 is lost.
    for (int i = rows - 1; i > r; --i) {
        table.score[i] = table.score[i - 1];
        CopyRecordName(table.name[i], table.name[i - 1]);
        table.stats[i] = table.stats[i - 1];
    }
    table.score[r] = score;
    CopyRecordName(table.name[r], name);
    table.stats[r] = stats;
}

int CommitPlayRow(HighScoreTable& table, const char* name, std::int32_t score,
                  const CatchStats& stats) {
    const int rows = std::min<int>(table.rowCount, kHighScoreRows);
    int row = -1;
    // Walks up from the last row while the new score beats the row's score, so row ends at the
    // highest row beaten. With scores 500, 400, 300 and a new 400, row 2 is beaten and row 1 ties
    // and stops the walk, so row is 2. Beating no row leaves -1, which CommitRankedRow ignores.
    for (int i = rows - 1; i >= 0; --i) {
        if (score <= table.score[i]) break;
        row = i;
    }
    CommitRankedRow(table, row, name, score, stats);
    return row;
}

bool CommitComboRecord(HighScoreTable& table, const ComboRecord& record, const char* name) {
    ComboRecord* stored = table.FindCombo(record.level);
    if (stored == nullptr) return false;
    stored->CopyFrom(record);
    CopyRecordName(stored->name, name);
    return true;
}

bool CommitCountRecord(HighScoreTable& table, CountRecord* (HighScoreTable::*find)(std::uint32_t),
                       const CountRecord& record, const char* name) {
    // find is a lookup by id, passed in by the caller. A null result means the table has no record
    // of that id.
    CountRecord* stored = (table.*find)(record.id);
    if (stored == nullptr) return false;
    stored->Assign(record);
    CopyRecordName(stored->name, name);
    return true;
}

bool CommitComboIfBeaten(HighScoreTable& table, const ComboRecord& record, const char* name) {
    const ComboRecord* stored = table.FindCombo(record.level);
    // The stored best must be strictly lower. An equal best keeps the stored record and its name.
    if (stored == nullptr || stored->best >= record.best) return false;
    return CommitComboRecord(table, record, name);
}

bool CommitCountIfBeaten(HighScoreTable& table, CountRecord* (HighScoreTable::*find)(std::uint32_t),
                         const CountRecord& record, const char* name) {
    const CountRecord* stored = (table.*find)(record.id);
    if (stored == nullptr || stored->best >= record.best) return false;
    return CommitCountRecord(table, find, record, name);
}

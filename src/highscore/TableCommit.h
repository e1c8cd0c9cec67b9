// The rules by which a play enters a table, shared by the game's local commit and the server's
// tables: a ranked row pushes the rows below it down, a beaten record is replaced whole.
#pragma once

#include <cstdint>

#include "engine/CatchStats.h"
#include "highscore/HighScoreTable.h"

// Writes the row at r (0-based) after moving the rows from r down by one (the last falls off);
// nothing when r is outside the table's rows.
void CommitRankedRow(HighScoreTable& table, int r, const char* name, std::int32_t score,
                     const CatchStats& stats);
// Ranks the score with FindRank's rule (an equal score ranks below) and commits it there;
// the row or -1.
int CommitPlayRow(HighScoreTable& table, const char* name, std::int32_t score,
                  const CatchStats& stats);
// Replaces the table's combo record of the record's level under name; false when the table has
// none of that level.
bool CommitComboRecord(HighScoreTable& table, const ComboRecord& record, const char* name);
// The same for a catch-count or paralysis-count record of the record's id.
bool CommitCountRecord(HighScoreTable& table, CountRecord* (HighScoreTable::*find)(std::uint32_t),
                       const CountRecord& record, const char* name);
// The play's record replaces the table's only when it beats it (a record is beaten by a better
// best, never by an equal one), as play updates a record.
bool CommitComboIfBeaten(HighScoreTable& table, const ComboRecord& record, const char* name);
bool CommitCountIfBeaten(HighScoreTable& table, CountRecord* (HighScoreTable::*find)(std::uint32_t),
                         const CountRecord& record, const char* name);

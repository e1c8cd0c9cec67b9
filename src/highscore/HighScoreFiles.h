// The high-score files: "HighScore.dat" (the local tables) and "ServerHS.dat" (the copy of the
// server's tables), both in the player's folder (PlayerDirectory: the game folder, or the
// player's own folder for an installed game). A file is a u32 table count and the tables, the
// whole image enciphered under the high-score key. The loading and saving of the local file are
// GameSystem members (base/GameSystem.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "highscore/HighScoreImage.h"
#include "highscore/HighScoreTable.h"

inline constexpr char kLocalHighScoreFile[] = "HighScore.dat";
inline constexpr char kServerHighScoreFile[] = "ServerHS.dat";
inline constexpr char kBadFileSuffix[] = ".bad";

// The tables dialog 130 shows.
extern HighScoreTables LocalHighScores;
extern HighScoreTables ServerHighScores;

// Serialises the high-score tables, the play result and the account strings between the main
// thread, the dialog workers and the server client. Recursive: a commit loads and saves.
std::recursive_mutex& HighScoreLock();

// 0 when "ServerHS.dat" does not exist (ServerHighScores unchanged), else 1: ServerHighScores
// then holds what the file holds (nothing for a count of 0).
std::uint32_t LoadServerHighScores();

// The path of a file in the player's folder, the one place of every file the game writes;
// empty when it does not fit.
std::string BasePath(const char* name);

// How many set-aside copies of damaged files are kept; the oldest go first.
inline constexpr std::size_t kKeptSetAsides = 10;

// Replaces the damaged file at path by bytes: the new file is written beside it first, then the
// damaged bytes are kept under the next set-aside name (path + ".bad", then ".bad.1", ".bad.2"
// ..., one past the newest, never over another), then the new file is renamed over path, and
// set-asides beyond the newest kKeptSetAsides are removed. False, with the file at path as it
// was, when any step fails.
bool ReplaceDamagedFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The two calls that keep a set-aside without a copy of its own, each 0 or -1 with errno set:
// a hard link, and a rename that never replaces an existing file. Without them a copy is
// renamed over a name first taken by an exclusive create. Tests install calls that fail as
// on a file system without either; nullptr puts the system's back.
struct SetAsideCalls {
    int (*link)(const char* from, const char* to);
    int (*renameNoReplace)(const char* from, const char* to);
};
void SetSetAsideCalls(const SetAsideCalls* calls);

// Writes the whole buffer to a new file beside path (mode: its permission bits), flushes it to
// the disk and renames it over path; the old file stays as it was on any failure.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         unsigned mode = 0644);

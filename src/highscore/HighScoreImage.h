// The image both high-score files share and the server takes and sends: a u32 table count and
// the tables, the whole image enciphered under the high-score key. Pure code: no file, no
// global table; the game's files (HighScoreFiles.h) and the server build on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "highscore/HighScoreTable.h"

// No file of ours holds more; a larger count is damage.
inline constexpr std::uint32_t kMaxHighScoreTables = 64;
inline constexpr std::size_t kLocalHighScoreFileSize = 4 + 3 * kHighScoreTableSize;
// Enough for the count and the most tables we read, in whole blocks.
inline constexpr std::size_t kMaxHighScoreImageSize =
    (4 + kMaxHighScoreTables * kHighScoreTableSize + 7) / 8 * 8;
inline constexpr std::size_t kHighScoreKeySize = 32;
// The holder of every empty row and record.
inline constexpr char kDefaultPlayerName[] = "DefaultPlayer";

// The build's high-score key (32 characters).
std::string_view BuildHighScoreKey();

// Whether bytes are a whole enciphered file of ours: a count of at most 64 tables, the tables
// and at most 7 bytes of padding, in whole blocks. The key defaults to the build's.
bool IsHighScoreFileImage(const std::uint8_t* bytes, std::size_t size);
bool IsHighScoreFileImage(const std::uint8_t* bytes, std::size_t size, std::string_view key);

// The three default tables of a new "HighScore.dat".
void MakeDefaultHighScores(HighScoreTables* tables);

// The plain image of the tables: count, then every table. Not padded.
std::vector<std::uint8_t> BuildHighScoreImage(const HighScoreTables& tables);
// Enciphers or deciphers the image in place under the high-score key (the build's unless one is
// given); the image is padded with zeros to whole blocks first when enciphering. Deciphering
// leaves a trailing partial block as zeros.
void EncipherHighScoreImage(std::vector<std::uint8_t>* image);
void DecipherHighScoreImage(std::vector<std::uint8_t>* image);
void EncipherHighScoreImage(std::vector<std::uint8_t>* image, std::string_view key);
void DecipherHighScoreImage(std::vector<std::uint8_t>* image, std::string_view key);

// What the reader made of a file's bytes.
struct HighScoreImageInfo {
    bool hasCount = false;          // at least 4 bytes
    std::uint32_t statedCount = 0;  // the deciphered count
    std::uint32_t tablesRead = 0;
};

// The one reader of both files: deciphers the file's bytes and appends the whole tables it holds,
// at most the stated count and at most 64; sets tables->count to the list's size.
HighScoreImageInfo ReadHighScoreFileBytes(const std::uint8_t* bytes, std::size_t size,
                                          HighScoreTables* tables);
HighScoreImageInfo ReadHighScoreFileBytes(const std::uint8_t* bytes, std::size_t size,
                                          HighScoreTables* tables, std::string_view key);

// One stage's high-score table and its records. The tables are stored in the high-score files
// as they are laid out here, so every record is read and written field by field, little-endian,
// at fixed offsets; never as a copied struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

#include "engine/CatchStats.h"

inline constexpr std::size_t kHighScoreNameSize = 16;
inline constexpr std::size_t kHighScoreRows = 10;
inline constexpr std::size_t kComboSlots = 3;
inline constexpr std::size_t kCountSlots = 7;

// Sizes of the stored records.
inline constexpr std::size_t kCatchStatsSize = 120;
inline constexpr std::size_t kComboRecordSize = 52;
inline constexpr std::size_t kCountRecordSize = 24;
inline constexpr std::size_t kHighScoreTableSize = 1908;

// The four kinds of record the dialogs list.
enum RecordKind : std::uint32_t {
    kRecordKindScore = 0,
    kRecordKindCombo = 1,
    kRecordKindCatch = 2,
    kRecordKindParalysis = 3,
};
inline constexpr std::uint32_t kRecordKindCount = 4;

// Ids of the catch-count and paralysis-count records: the level, plus 10 for a dead fish or an
// enemy.
enum RecordId : std::uint32_t {
    kRecordIdLevel1 = 1,
    kRecordIdLevel2 = 2,
    kRecordIdLevel3 = 3,
    kRecordIdLevel4 = 4,
    kRecordIdDeadOrEnemy1 = 11,
    kRecordIdDeadOrEnemy2 = 12,
    kRecordIdDeadOrEnemy3 = 13,
};
inline constexpr std::uint32_t kDefaultRecordIds[kCountSlots] = {1, 2, 3, 4, 11, 12, 13};

// CatchStats as stored: 120 bytes.
void ReadCatchStats(const std::uint8_t* in, CatchStats* out);
void WriteCatchStats(const CatchStats& stats, std::uint8_t* out);

struct ComboRecord {
    ComboRecord() { Clear(); }
    ComboRecord(const ComboRecord& other) { CopyFrom(other); }
    ComboRecord& operator=(const ComboRecord& other) {
        CopyFrom(other);
        return *this;
    }
    // Level 0, best 0, empty name, zero chain counts, multipliers 1.0.
    void Clear();
    void Assign(const ComboRecord& source) { CopyFrom(source); }
    void CopyFrom(const ComboRecord& source);

    void Read(const std::uint8_t* in);  // 52 bytes; the name is cut to 15 bytes
    void Write(std::uint8_t* out) const;

    std::uint32_t level;
    std::int32_t best;
    char name[kHighScoreNameSize];
    std::uint32_t chainCount[3];
    float multiplier[4];
};

struct CountRecord {
    CountRecord() { Clear(); }
    void Clear();
    void Assign(const CountRecord& source);

    void Read(const std::uint8_t* in);  // 24 bytes; the name is cut to 15 bytes
    void Write(std::uint8_t* out) const;

    std::uint32_t id;
    std::int32_t best;
    char name[kHighScoreNameSize];
};

class HighScoreTable {
  public:
    HighScoreTable() { Init(); }
    HighScoreTable(const HighScoreTable& source) { Assign(source); }
    HighScoreTable& operator=(const HighScoreTable& source) {
        if (this != &source) Assign(source);
        return *this;
    }
    ~HighScoreTable() = default;

    // The cleared table: stage 0, 10 empty rows, 3 cleared combos, 7 and 7 cleared records.
    void Init();
    // Init, then the rows and records the source's counts name, and all ten statistics.
    void Assign(const HighScoreTable& source);

    // 1,908 bytes. Reading clamps the counts to the slots and cuts every name to 15 bytes;
    // writing zeroes the padding.
    void Read(const std::uint8_t* in);
    void Write(std::uint8_t* out) const;

    // The record of the level or id among the slots in use; null when none.
    ComboRecord* FindCombo(std::uint32_t level);
    CountRecord* FindCatchRecord(std::uint32_t id);
    CountRecord* FindParalysisRecord(std::uint32_t id);

    std::uint8_t stage;
    std::uint8_t rowCount;
    char name[kHighScoreRows][kHighScoreNameSize];
    std::int32_t score[kHighScoreRows];
    CatchStats stats[kHighScoreRows];
    std::uint8_t comboCount;
    ComboRecord combos[kComboSlots];
    std::uint8_t catchCount;
    CountRecord catchRecords[kCountSlots];
    std::uint8_t paralysisCount;
    CountRecord paralysisRecords[kCountSlots];
};

class HighScoreTables {
  public:
    using Iterator = std::list<HighScoreTable>::iterator;

    HighScoreTables() = default;
    void Clear() {
        count = 0;
        list.clear();
    }
    bool Empty() const { return list.empty(); }

    // The 0-based row at which score enters the stage's table (an equal score ranks below),
    // or -1. *outTable is left on the stage's table or the end. The previous name (the row's
    // holder) is written only when a row is found and outPreviousName is not null.
    std::int8_t FindRank(Iterator* outTable, std::uint8_t stage, std::int32_t score,
                         char* outPreviousName);
    // The first table of the stage; null when none.
    HighScoreTable* FindStage(std::uint8_t stage);
    const HighScoreTable* FindStage(std::uint8_t stage) const;

    std::uint32_t count = 0;
    std::list<HighScoreTable> list;
};

// Copies a name into a 16-byte field: cleared to zeros first, at most 15 bytes, never splitting
// a double-byte character.
void CopyRecordName(char (&field)[kHighScoreNameSize], const char* name);

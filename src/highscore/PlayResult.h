// The result of the stage being played against the stored records: copied from the stage's
// table when the stage begins, updated by the scoring during play, checked after the outro and
// committed by the name-entry dialog.
#pragma once

#include <cstdint>

#include "engine/CatchStats.h"
#include "highscore/HighScoreTable.h"

struct PendingCombo {
    PendingCombo() = default;
    void Clear() {
        record.Clear();
        newRecord = 0;
    }

    ComboRecord record;
    std::uint32_t newRecord = 0;  // this play beat the record
};

struct PendingCount {
    PendingCount() = default;
    void Clear() {
        record.Clear();
        newRecord = 0;
        noticeShown = 0;
    }

    CountRecord record;
    std::uint32_t newRecord = 0;    // this play beat the record
    std::uint32_t noticeShown = 0;  // the first improvement was reported
};

class PlayResult {
  public:
    PlayResult() = default;  // the fields start as Reset leaves them

    // Everything cleared but the statistics.
    void Reset();
    // Reset, then the stage's records from the local tables.
    void BeginStage(std::uint8_t newStage);
    // 1 when the combo record of the level was beaten (every time it is).
    std::uint32_t UpdateCombo(std::uint32_t level, std::int32_t newScore,
                              const std::uint32_t chainCounts[4], const float multipliers[4]);
    // 1 the first time in a play that the record is beaten.
    std::uint32_t UpdateCatchRecord(std::uint32_t level, std::int32_t count, std::int32_t deadFish);
    // kind: 1 an enemy, 2 a fish.
    std::uint32_t UpdateParalysisRecord(std::uint32_t level, std::uint32_t kind,
                                        std::int32_t count);
    // 1 when the name-entry dialog is to run.
    std::uint32_t CheckNewRecords(std::uint32_t noRanking);
    // Writes the play into the local table of its stage and saves; the save's result (0 when
    // there was no table or the file could not be written).
    std::int32_t CommitToTable();

    bool HasNewCombo() const;
    bool HasNewCatchRecord() const;
    bool HasNewParalysisRecord() const;

    std::uint8_t stage = 0;
    char previousName[kHighScoreNameSize] = {};
    char name[kHighScoreNameSize] = {};
    std::int32_t score = 0;
    CatchStats stats{};
    std::int32_t rank = 0;
    std::uint32_t ranked = 0;
    std::uint8_t comboCount = kComboSlots;
    PendingCombo combos[kComboSlots];
    std::uint8_t catchCount = kCountSlots;
    PendingCount catchRecords[kCountSlots];
    std::uint8_t paralysisCount = kCountSlots;
    PendingCount paralysisRecords[kCountSlots];
};

extern PlayResult ThePlayResult;

// The play result: the stage's records, updated in play and committed after it.
#include "highscore/PlayResult.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/GameSystem.h"
#include "engine/GameState.h"
#include "highscore/HighScoreFiles.h"
#include "highscore/TableCommit.h"

// The single play result shared by scoring and the dialogs. Its mutating methods take the
// high-score lock, which is a recursive mutex, so BeginStage can call Reset while already holding
// it.
PlayResult ThePlayResult;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Searches only the first count entries, capped at kCountSlots so a stored count above 7 cannot
// read past the array. If ids repeat, the first match wins; an id not among them gives null.
PendingCount* FindPending(PendingCount* entries, std::uint8_t count, std::uint32_t id) {
    for (std::size_t i = 0; i < count && i < kCountSlots; ++i) {
        if (entries[i].record.id == id) return &entries[i];
    }
    return nullptr;
}

// Returns 1 only for the first improvement in a play. Example: best 5, then counts 6 and 8: the
// first call stores 6, sets both flags and returns 1; the second stores 8 and returns 0. An equal
// count is no improvement, and a null entry returns 0.
std::uint32_t UpdateCount(PendingCount* entry, std::int32_t count) {
    if (entry == nullptr || entry->record.best >= count) return 0;
    entry->record.best = count;
    if (entry->noticeShown == 1) return 0;
    entry->newRecord = 1;
    entry->noticeShown = 1;
    return 1;
}

template <std::size_t N>
bool AnyNew(const PendingCount (&entries)[N], std::uint8_t count) {
    return std::any_of(entries, entries + std::min<std::size_t>(count, N),
                       [](const PendingCount& e) { return e.newRecord != 0; });
}

// Writes the flagged entries into the table's records of the same id, under the play's name.
void CommitCounts(PendingCount* entries, std::uint8_t count, const char* playName,
                  CountRecord* (HighScoreTable::*find)(std::uint32_t), HighScoreTable& table) {
    // Only entries flagged in this play are offered to CommitCountRecord, through the table's
    // lookup member. When it reports success, the pending record takes the play's name so it
    // matches what was stored.
    for (std::size_t i = 0; i < count && i < kCountSlots; ++i) {
        PendingCount& e = entries[i];
        if (e.newRecord == 0) continue;
        if (CommitCountRecord(table, find, e.record, playName))
            CopyRecordName(e.record.name, playName);
    }
}

}  // namespace

// The counts are set to the full slot numbers with cleared records; stats is left as it was.
void PlayResult::Reset() {
    const Lock lock(HighScoreLock());
    stage = 0;
    std::memset(previousName, 0, sizeof previousName);
    std::memset(name, 0, sizeof name);
    score = 0;
    rank = 0;
    ranked = 0;
    comboCount = kComboSlots;
    for (PendingCombo& c : combos) c.Clear();
    catchCount = kCountSlots;
    for (PendingCount& c : catchRecords) c.Clear();
    paralysisCount = kCountSlots;
    for (PendingCount& c : paralysisRecords) c.Clear();
}

// Reset runs first, so a stage without a stored table keeps cleared records. The tables are loaded
// into a local object and only copies of the records are kept, so the files are not touched until
// CommitToTable.
void PlayResult::BeginStage(std::uint8_t newStage) {
    const Lock lock(HighScoreLock());
    Reset();
    stage = newStage;
    HighScoreTables tables;
    TheGameSystem.LoadHighScores(&tables);
    const HighScoreTable* table = tables.FindStage(stage);
    if (table == nullptr) return;
    // Stored counts above the slot numbers are clamped, so the copy loops stay inside both arrays.
    comboCount = std::min<std::uint8_t>(table->comboCount, kComboSlots);
    for (std::size_t i = 0; i < comboCount; ++i) combos[i].record.CopyFrom(table->combos[i]);
    catchCount = std::min<std::uint8_t>(table->catchCount, kCountSlots);
    for (std::size_t i = 0; i < catchCount; ++i) {
        catchRecords[i].record.Assign(table->catchRecords[i]);
    }
    paralysisCount = std::min<std::uint8_t>(table->paralysisCount, kCountSlots);
    for (std::size_t i = 0; i < paralysisCount; ++i) {
        paralysisRecords[i].record.Assign(table->paralysisRecords[i]);
    }
}

// Level 1 returns before the lock is taken. The first slot of the same level is updated only by a
// strictly higher score. All four multipliers are copied, and 1 is returned on every improvement,
// unlike the count records.
std::uint32_t PlayResult::UpdateCombo(std::uint32_t level, std::int32_t newScore,
                                      const std::uint32_t chainCounts[4],
                                      const float multipliers[4]) {
    if (level == 1) return 0;  // a chain of one fish is no combo
    const Lock lock(HighScoreLock());
    for (std::size_t i = 0; i < comboCount && i < kComboSlots; ++i) {
        ComboRecord& r = combos[i].record;
        if (r.level != level) continue;
        if (r.best >= newScore) return 0;
        r.best = newScore;
        std::copy(multipliers, multipliers + 4, r.multiplier);
        // Only the levels below the top; a level past the slots writes what fits.
        for (std::uint32_t k = 0; k + 2 <= level && k < 3; ++k) r.chainCount[k] = chainCounts[k];
        combos[i].newRecord = 1;
        return 1;
    }
    return 0;
}

std::uint32_t PlayResult::UpdateCatchRecord(std::uint32_t level, std::int32_t count,
                                            std::int32_t deadFish) {
    const Lock lock(HighScoreLock());
    // Example: level 2 with dead fish gives id 12; without, id 2.
    const std::uint32_t id = level + (deadFish != 0 ? 10 : 0);
    return UpdateCount(FindPending(catchRecords, catchCount, id), count);
}

std::uint32_t PlayResult::UpdateParalysisRecord(std::uint32_t level, std::uint32_t kind,
                                                std::int32_t count) {
    const Lock lock(HighScoreLock());
    // Only kind 1 adds 10; kind 2 or any other value uses the level itself as the id.
    const std::uint32_t id = level + (kind == 1 ? 10 : 0);
    return UpdateCount(FindPending(paralysisRecords, paralysisCount, id), count);
}

bool PlayResult::HasNewCombo() const {
    return std::any_of(combos, combos + std::min<std::size_t>(comboCount, kComboSlots),
                       [](const PendingCombo& c) { return c.newRecord != 0; });
}

bool PlayResult::HasNewCatchRecord() const {
    return AnyNew(catchRecords, catchCount);
}

bool PlayResult::HasNewParalysisRecord() const {
    return AnyNew(paralysisRecords, paralysisCount);
}

// The ranking check comes first. When the play's integer score enters the stage's table, row 0
// becomes rank 1, the score and statistics are snapshotted, and FindRank fills previousName. Then
// 1 is returned without looking at the records. With noRanking nonzero or no stage state, only the
// flagged records decide.
std::uint32_t PlayResult::CheckNewRecords(std::uint32_t noRanking) {
    const Lock lock(HighScoreLock());
    HighScoreTables tables;
    TheGameSystem.LoadHighScores(&tables);
    const StageState* state = CurrentStageState;
    if (noRanking == 0 && state != nullptr) {
        const std::int8_t row = tables.FindRank(nullptr, stage, state->integerScore, previousName);
        if (row >= 0) {
            rank = row + 1;
            score = state->integerScore;
            stats = state->stats;
            ranked = 1;
            return 1;
        }
    }
    return HasNewCombo() || HasNewCatchRecord() || HasNewParalysisRecord() ? 1 : 0;
}

// Fresh tables are loaded, so the commit applies to the file contents as they are now. With no
// table for the stage, 0 is returned and nothing is saved.
std::int32_t PlayResult::CommitToTable() {
    const Lock lock(HighScoreLock());
    HighScoreTables tables;
    TheGameSystem.LoadHighScores(&tables);
    HighScoreTable* table = tables.FindStage(stage);
    if (table == nullptr) return 0;
    // The stored rank is 1-based, while the row index CommitRankedRow takes is 0-based.
    if (ranked != 0) CommitRankedRow(*table, rank - 1, name, score, stats);
    for (std::size_t i = 0; i < comboCount && i < kComboSlots; ++i) {
        PendingCombo& c = combos[i];
        if (c.newRecord == 0) continue;
        if (CommitComboRecord(*table, c.record, name)) CopyRecordName(c.record.name, name);
    }
    CommitCounts(catchRecords, catchCount, name, &HighScoreTable::FindCatchRecord, *table);
    CommitCounts(paralysisRecords, paralysisCount, name, &HighScoreTable::FindParalysisRecord,
                 *table);
    return TheGameSystem.SaveHighScores(&tables);
}

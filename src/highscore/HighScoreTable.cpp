// A stage's high-score table and its records, read and written field by field.
#include "highscore/HighScoreTable.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "platform/text/Cp932.h"

namespace {

// Offsets inside a stored table.
constexpr std::size_t kOffStage = 0x000;
constexpr std::size_t kOffRowCount = 0x001;
constexpr std::size_t kOffNames = 0x002;
constexpr std::size_t kOffScores = 0x0A4;
constexpr std::size_t kOffStats = 0x0CC;
constexpr std::size_t kOffComboCount = 0x57C;
constexpr std::size_t kOffCombos = 0x580;
constexpr std::size_t kOffCatchCount = 0x61C;
constexpr std::size_t kOffCatchRecords = 0x620;
constexpr std::size_t kOffParalysisCount = 0x6C8;
constexpr std::size_t kOffParalysisRecords = 0x6CC;

// Each offset is where the previous field ends. For example, ten 16-byte names from 0x002 end at
// 0x0A2, and two padding bytes bring the scores to 0x0A4; if any size changes, these asserts fail
// at compile time.
static_assert(kOffNames + kHighScoreRows * kHighScoreNameSize + 2 == kOffScores);
static_assert(kOffScores + kHighScoreRows * 4 == kOffStats);
static_assert(kOffStats + kHighScoreRows * kCatchStatsSize == kOffComboCount);
static_assert(kOffComboCount + 4 + kComboSlots * kComboRecordSize == kOffCatchCount);
static_assert(kOffCatchCount + 4 + kCountSlots * kCountRecordSize == kOffParalysisCount);
static_assert(kOffParalysisCount + 4 + kCountSlots * kCountRecordSize == kHighScoreTableSize);
// A CatchStats is six arrays of four 4-byte values (counts and scores for caught, dead and
// shocked) plus two arrays of three (enemy counts and scores), giving 120 bytes per row.
static_assert(4 * 4 * 6 + 3 * 4 * 2 == kCatchStatsSize);
static_assert(4 + 4 + kHighScoreNameSize + 3 * 4 + 4 * 4 == kComboRecordSize);
static_assert(4 + 4 + kHighScoreNameSize == kCountRecordSize);

// Stored values are little-endian and built byte by byte, so the result does not depend on the
// host's byte order or on the offset's alignment.
std::uint32_t GetU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void PutU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
std::int32_t GetI32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(GetU32(p));
}
void PutI32(std::uint8_t* p, std::int32_t v) {
    PutU32(p, static_cast<std::uint32_t>(v));
}
// The float's bit pattern travels through the u32 unchanged and is stored in the same
// little-endian order.
float GetF32(const std::uint8_t* p) {
    return std::bit_cast<float>(GetU32(p));
}
void PutF32(std::uint8_t* p, float v) {
    PutU32(p, std::bit_cast<std::uint32_t>(v));
}

// A stored name: up to the first NUL of its 16 bytes, cut to 15 on a character boundary.
void ReadName(const std::uint8_t* in, char (&field)[kHighScoreNameSize]) {
    // strnlen stops at 16, so a stored name with no NUL contributes all 16 bytes, which the
    // truncation then cuts to at most 15.
    const auto* text = reinterpret_cast<const char*>(in);
    const std::string_view stored(text, strnlen(text, kHighScoreNameSize));
    const std::size_t n = qv::text::Cp932TruncateLength(stored, kHighScoreNameSize - 1);
    // The field is zeroed before the copy, so it always ends in a NUL and holds no bytes from an
    // earlier name.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, stored.data(), n);
}

// All 16 bytes are written as they are; names set through CopyRecordName or ReadName are zero past
// their end, so the file gets zero padding.
void WriteName(const char (&field)[kHighScoreNameSize], std::uint8_t* out) {
    std::memcpy(out, field, kHighScoreNameSize);
}

// N comes from the array's type, so each helper reads or writes exactly as many consecutive 4-byte
// values as the field holds.
template <std::size_t N>
void GetU32s(const std::uint8_t* in, std::uint32_t (&out)[N]) {
    for (std::size_t i = 0; i < N; ++i) out[i] = GetU32(in + 4 * i);
}
template <std::size_t N>
void PutU32s(std::uint8_t* out, const std::uint32_t (&in)[N]) {
    for (std::size_t i = 0; i < N; ++i) PutU32(out + 4 * i, in[i]);
}
template <std::size_t N>
void GetF32s(const std::uint8_t* in, float (&out)[N]) {
    for (std::size_t i = 0; i < N; ++i) out[i] = GetF32(in + 4 * i);
}
template <std::size_t N>
void PutF32s(std::uint8_t* out, const float (&in)[N]) {
    for (std::size_t i = 0; i < N; ++i) PutF32(out + 4 * i, in[i]);
}

}  // namespace

void ReadCatchStats(const std::uint8_t* in, CatchStats* out) {
    GetU32s(in + 0x00, out->caught);
    GetF32s(in + 0x10, out->caughtScore);
    GetU32s(in + 0x20, out->deadFish);
    GetF32s(in + 0x30, out->deadFishScore);
    GetU32s(in + 0x40, out->shocked);
    GetF32s(in + 0x50, out->shockedScore);
    // The enemy arrays hold three values each: counts at 0x60 to 0x6B, scores from 0x6C to the end
    // at 0x78.
    GetU32s(in + 0x60, out->enemies);
    GetF32s(in + 0x6C, out->enemyScore);
}

void WriteCatchStats(const CatchStats& stats, std::uint8_t* out) {
    PutU32s(out + 0x00, stats.caught);
    PutF32s(out + 0x10, stats.caughtScore);
    PutU32s(out + 0x20, stats.deadFish);
    PutF32s(out + 0x30, stats.deadFishScore);
    PutU32s(out + 0x40, stats.shocked);
    PutF32s(out + 0x50, stats.shockedScore);
    PutU32s(out + 0x60, stats.enemies);
    PutF32s(out + 0x6C, stats.enemyScore);
}

// A null name leaves the field empty. Otherwise at most 16 bytes of name are examined, and at most
// 15 are kept, cut on a character boundary.
void CopyRecordName(char (&field)[kHighScoreNameSize], const char* name) {
    std::memset(field, 0, sizeof field);
    if (name == nullptr) return;
    const std::string_view text(name, strnlen(name, kHighScoreNameSize));
    std::memcpy(field, text.data(), qv::text::Cp932TruncateLength(text, kHighScoreNameSize - 1));
}

void ComboRecord::Clear() {
    level = 0;
    best = 0;
    std::memset(name, 0, sizeof name);
    std::fill(std::begin(chainCount), std::end(chainCount), 0u);
    // Multipliers reset to 1.0; every other field of the record resets to zero.
    std::fill(std::begin(multiplier), std::end(multiplier), 1.0f);
}

void ComboRecord::CopyFrom(const ComboRecord& source) {
    // The self check is needed because CopyRecordName clears the destination before reading the
    // source, so copying a record onto itself would wipe its name.
    if (this == &source) return;
    level = source.level;
    best = source.best;
    CopyRecordName(name, source.name);
    std::copy(std::begin(source.chainCount), std::end(source.chainCount), chainCount);
    std::copy(std::begin(source.multiplier), std::end(source.multiplier), multiplier);
}

void ComboRecord::Read(const std::uint8_t* in) {
    level = GetU32(in + 0x00);
    best = GetI32(in + 0x04);
    ReadName(in + 0x08, name);
    GetU32s(in + 0x18, chainCount);
    GetF32s(in + 0x24, multiplier);
}

void ComboRecord::Write(std::uint8_t* out) const {
    PutU32(out + 0x00, level);
    PutI32(out + 0x04, best);
    WriteName(name, out + 0x08);
    PutU32s(out + 0x18, chainCount);
    PutF32s(out + 0x24, multiplier);
}

void CountRecord::Clear() {
    id = 0;
    best = 0;
    std::memset(name, 0, sizeof name);
}

void CountRecord::Assign(const CountRecord& source) {
    // Same self-assignment guard as ComboRecord::CopyFrom, since CopyRecordName zeroes the name
    // before copying.
    if (this == &source) return;
    id = source.id;
    best = source.best;
    CopyRecordName(name, source.name);
}

void CountRecord::Read(const std::uint8_t* in) {
    id = GetU32(in + 0x00);
    best = GetI32(in + 0x04);
    ReadName(in + 0x08, name);
}

void CountRecord::Write(std::uint8_t* out) const {
    PutU32(out + 0x00, id);
    PutI32(out + 0x04, best);
    WriteName(name, out + 0x08);
}

void HighScoreTable::Init() {
    stage = 0;
    // Init sets every count to its full number of slots, not to zero, so a cleared table still has
    // all rows and records searchable.
    rowCount = kHighScoreRows;
    std::memset(name, 0, sizeof name);
    std::fill(std::begin(score), std::end(score), 0);
    for (CatchStats& s : stats) s = CatchStats{};
    comboCount = kComboSlots;
    for (ComboRecord& c : combos) c.Clear();
    catchCount = kCountSlots;
    for (CountRecord& r : catchRecords) r.Clear();
    paralysisCount = kCountSlots;
    for (CountRecord& r : paralysisRecords) r.Clear();
}

void HighScoreTable::Assign(const HighScoreTable& source) {
    Init();
    stage = source.stage;
    // Counts from the source are clamped to the array sizes. Only the first rowCount names and
    // scores are copied; rows past that keep Init's empty values, while stats are copied for every
    // row.
    rowCount = std::min<std::uint8_t>(source.rowCount, kHighScoreRows);
    for (std::size_t i = 0; i < rowCount; ++i) {
        CopyRecordName(name[i], source.name[i]);
        score[i] = source.score[i];
    }
    comboCount = std::min<std::uint8_t>(source.comboCount, kComboSlots);
    for (std::size_t i = 0; i < comboCount; ++i) combos[i].Assign(source.combos[i]);
    catchCount = std::min<std::uint8_t>(source.catchCount, kCountSlots);
    for (std::size_t i = 0; i < catchCount; ++i) catchRecords[i].Assign(source.catchRecords[i]);
    paralysisCount = std::min<std::uint8_t>(source.paralysisCount, kCountSlots);
    for (std::size_t i = 0; i < paralysisCount; ++i) {
        paralysisRecords[i].Assign(source.paralysisRecords[i]);
    }
    std::copy(std::begin(source.stats), std::end(source.stats), stats);
}

void HighScoreTable::Read(const std::uint8_t* in) {
    stage = in[kOffStage];
    // Counts are clamped to the slot numbers, but every slot is read whatever the count, so the
    // stored bytes of unused slots are still kept in memory.
    rowCount = std::min<std::uint8_t>(in[kOffRowCount], kHighScoreRows);
    for (std::size_t i = 0; i < kHighScoreRows; ++i) {
        ReadName(in + kOffNames + i * kHighScoreNameSize, name[i]);
        score[i] = GetI32(in + kOffScores + i * 4);
        ReadCatchStats(in + kOffStats + i * kCatchStatsSize, &stats[i]);
    }
    comboCount = std::min<std::uint8_t>(in[kOffComboCount], kComboSlots);
    for (std::size_t i = 0; i < kComboSlots; ++i) {
        combos[i].Read(in + kOffCombos + i * kComboRecordSize);
    }
    catchCount = std::min<std::uint8_t>(in[kOffCatchCount], kCountSlots);
    paralysisCount = std::min<std::uint8_t>(in[kOffParalysisCount], kCountSlots);
    for (std::size_t i = 0; i < kCountSlots; ++i) {
        catchRecords[i].Read(in + kOffCatchRecords + i * kCountRecordSize);
        paralysisRecords[i].Read(in + kOffParalysisRecords + i * kCountRecordSize);
    }
}

void HighScoreTable::Write(std::uint8_t* out) const {
    // Zeroing the whole table first fills the padding after the names and the three bytes after
    // each single-byte count.
    std::memset(out, 0, kHighScoreTableSize);
    out[kOffStage] = stage;
    out[kOffRowCount] = rowCount;
    for (std::size_t i = 0; i < kHighScoreRows; ++i) {
        WriteName(name[i], out + kOffNames + i * kHighScoreNameSize);
        PutI32(out + kOffScores + i * 4, score[i]);
        WriteCatchStats(stats[i], out + kOffStats + i * kCatchStatsSize);
    }
    out[kOffComboCount] = comboCount;
    for (std::size_t i = 0; i < kComboSlots; ++i) {
        combos[i].Write(out + kOffCombos + i * kComboRecordSize);
    }
    out[kOffCatchCount] = catchCount;
    out[kOffParalysisCount] = paralysisCount;
    for (std::size_t i = 0; i < kCountSlots; ++i) {
        catchRecords[i].Write(out + kOffCatchRecords + i * kCountRecordSize);
        paralysisRecords[i].Write(out + kOffParalysisRecords + i * kCountRecordSize);
    }
}

ComboRecord* HighScoreTable::FindCombo(std::uint32_t level) {
    // Only the first comboCount slots are searched, and never more than kComboSlots; the first
    // slot with a matching level wins.
    for (std::size_t i = 0; i < comboCount && i < kComboSlots; ++i) {
        if (combos[i].level == level) return &combos[i];
    }
    return nullptr;
}

namespace {
CountRecord* FindCount(CountRecord* records, std::uint8_t count, std::uint32_t id) {
    // Same bounds as FindCombo, with count being the table's catch or paralysis count; the first
    // matching id wins.
    for (std::size_t i = 0; i < count && i < kCountSlots; ++i) {
        if (records[i].id == id) return &records[i];
    }
    return nullptr;
}
}  // namespace

CountRecord* HighScoreTable::FindCatchRecord(std::uint32_t id) {
    return FindCount(catchRecords, catchCount, id);
}

CountRecord* HighScoreTable::FindParalysisRecord(std::uint32_t id) {
    return FindCount(paralysisRecords, paralysisCount, id);
}

std::int8_t HighScoreTables::FindRank(Iterator* outTable, std::uint8_t stage, std::int32_t score,
                                      char* outPreviousName) {
    auto it = std::find_if(list.begin(), list.end(),
                           [stage](const HighScoreTable& t) { return t.stage == stage; });
    // *outTable is set even when the stage is missing, in which case it is list.end() and the
    // result is -1.
    if (outTable != nullptr) *outTable = it;
    if (it == list.end()) return -1;
    const HighScoreTable& table = *it;
    std::int8_t row = -1;
    // Walks up from the last counted row and stops at the first score that is equal or higher, so
    // a tie never takes a row. Example: scores 500, 300, 100 and a score of 350 pass rows 2 and 1,
    // stop at row 0, and return 1; a score of 50 returns -1.
    for (int i = std::min<int>(table.rowCount, kHighScoreRows) - 1; i >= 0; --i) {
        if (score <= table.score[i]) break;
        row = static_cast<std::int8_t>(i);
    }
    if (row >= 0 && outPreviousName != nullptr) {
        // The name being displaced is copied as all 16 bytes, so outPreviousName needs room for
        // kHighScoreNameSize.
        std::memcpy(outPreviousName, table.name[row], kHighScoreNameSize);
    }
    return row;
}

HighScoreTable* HighScoreTables::FindStage(std::uint8_t stage) {
    // Returns the first table with that stage; later tables with the same stage are never found.
    for (HighScoreTable& t : list) {
        if (t.stage == stage) return &t;
    }
    return nullptr;
}

const HighScoreTable* HighScoreTables::FindStage(std::uint8_t stage) const {
    for (const HighScoreTable& t : list) {
        if (t.stage == stage) return &t;
    }
    return nullptr;
}

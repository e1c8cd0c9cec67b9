// The server's tables and ranks.
#include "server/Standings.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <cstring>
#include <functional>
#include <utility>

#include "highscore/HighScoreImage.h"
#include "highscore/TableCommit.h"

namespace qv::server {

namespace {

// CheckUpload requires each combo slot of a stored table to carry these levels in this order. Add
// ranks combos of exactly these levels.
constexpr std::uint32_t kComboLevels[kComboSlots] = {2, 3, 4};

// Reads little-endian. For example, bytes 01 00 00 00 give 1.
std::uint32_t GetU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// The same bits taken as signed, so FF FF FF FF gives -1.
std::int32_t GetI32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(GetU32(p));
}

// A name field that fills all kHighScoreNameSize bytes has no terminator, which strnlen allows
// for. A match needs the same length and the same bytes, so "Al" does not match "Alice".
bool SameName(const char (&field)[kHighScoreNameSize], const std::string& name) {
    return strnlen(field, kHighScoreNameSize) == name.size() &&
           std::memcmp(field, name.data(), name.size()) == 0;
}

// Offsets of a stored table.
constexpr std::size_t kRowCountAt = 0x001;
constexpr std::size_t kComboCountAt = 0x57C;
constexpr std::size_t kCombosAt = 0x580;
constexpr std::size_t kCatchCountAt = 0x61C;
constexpr std::size_t kCatchAt = 0x620;
constexpr std::size_t kParalysisCountAt = 0x6C8;
constexpr std::size_t kParalysisAt = 0x6CC;

// What no play gives, read from the table's own bytes (the reader clamps the counts).
bool PlayCanGive(const std::uint8_t* t) {
    // Each count byte must equal its exact slot count, not just stay within it.
    if (t[kRowCountAt] != kHighScoreRows || t[kComboCountAt] != kComboSlots ||
        t[kCatchCountAt] != kCountSlots || t[kParalysisCountAt] != kCountSlots) {
        return false;
    }
    std::int32_t above = 0;
    // Scores must be non-negative and must not rise from one row to the next. For example, 500,
    // 300, 300 passes, while 300, 500 fails.
    for (std::size_t r = 0; r < kHighScoreRows; ++r) {
        const std::int32_t score = GetI32(t + 0x0A4 + 4 * r);
        if (score < 0 || (r > 0 && score > above)) return false;
        above = score;
    }
    for (std::size_t i = 0; i < kComboSlots; ++i) {
        const std::uint8_t* c = t + kCombosAt + i * kComboRecordSize;
        if (GetU32(c) != kComboLevels[i] || GetI32(c + 4) < 0) return false;
    }
    // Both count lists must carry kDefaultRecordIds in slot order, each with a non-negative best.
    for (const std::size_t at : {kCatchAt, kParalysisAt}) {
        for (std::size_t i = 0; i < kCountSlots; ++i) {
            const std::uint8_t* r = t + at + i * kCountRecordSize;
            if (GetU32(r) != kDefaultRecordIds[i] || GetI32(r + 4) < 0) return false;
        }
    }
    return true;
}

// Serializes a record through its Write into a buffer of the given size.
std::vector<std::uint8_t> Bytes(const auto& record, std::size_t size) {
    std::vector<std::uint8_t> out(size);
    record.Write(out.data());
    return out;
}

}  // namespace

// refusal stays 1 when the file has the wrong size or form, its stated or read table count is not
// 3, or its stages are not 1, 2, 3 in order. It is 2 when any table's raw bytes fail PlayCanGive.
// At 0, only rows and records bearing the uploader's name with a positive score or best are
// collected.
UploadCheck CheckUpload(MessageSpan file, std::string_view key, const std::string& name) {
    UploadCheck out;
    out.refusal = 1;
    if (file.size() != kLocalHighScoreFileSize ||
        !IsHighScoreFileImage(file.data(), file.size(), key)) {
        return out;
    }
    HighScoreTables tables;
    const HighScoreImageInfo info = ReadHighScoreFileBytes(file.data(), file.size(), &tables, key);
    if (info.statedCount != 3 || info.tablesRead != 3) return out;
    // The raw tables are checked from a deciphered copy, because the parsed tables have their
    // counts clamped. Each table starts 4 bytes in, one kHighScoreTableSize after the previous
    // one.
    std::vector<std::uint8_t> plain(file.begin(), file.end());
    DecipherHighScoreImage(&plain, key);
    std::size_t index = 0;
    for (const HighScoreTable& t : tables.list) {
        // The stages in the file's order, as the game writes them.
        if (t.stage != index + 1) return out;
        ++index;
    }
    out.refusal = 2;
    for (std::size_t i = 0; i < 3; ++i) {
        if (!PlayCanGive(plain.data() + 4 + i * kHighScoreTableSize)) return out;
    }
    out.refusal = 0;
    for (const HighScoreTable& t : tables.list) {
        for (std::size_t r = 0; r < kHighScoreRows; ++r) {
            if (t.score[r] <= 0 || !SameName(t.name[r], name)) continue;
            out.counted.plays.push_back({t.stage, t.score[r], t.stats[r]});
        }
        for (const ComboRecord& c : t.combos) {
            if (c.best <= 0 || !SameName(c.name, name)) continue;
            out.counted.records.push_back(
                {t.stage, RecordClass::kCombo, c.level, c.best, Bytes(c, kComboRecordSize)});
        }
        for (const auto& [cls, list] : {std::pair{RecordClass::kCatch, t.catchRecords},
                                        std::pair{RecordClass::kParalysis, t.paralysisRecords}}) {
            for (std::size_t i = 0; i < kCountSlots; ++i) {
                const CountRecord& r = list[i];
                if (r.best <= 0 || !SameName(r.name, name)) continue;
                out.counted.records.push_back(
                    {t.stage, cls, r.id, r.best, Bytes(r, kCountRecordSize)});
            }
        }
    }
    return out;
}

// Players of one category by their best, best first; ties ordered by account.
class RankTree {
  public:
    using Key = std::pair<std::int32_t, std::int64_t>;
    // Keys sort with std::greater, so a higher value comes first and, on equal values, the higher
    // account id comes first.
    void Insert(Key k) { tree_.insert(k); }
    void Erase(Key k) { tree_.erase(k); }
    // How many hold more than value.
    std::size_t Above(std::int32_t value) const {
        // Counts the keys ordered before {value, max}, which are exactly those with a strictly
        // higher value. For example, with bests 900, 700, 700, Above(700) is 1.
        return tree_.order_of_key({value, std::numeric_limits<std::int64_t>::max()});
    }
    std::size_t Size() const { return tree_.size(); }
    void Clear() { tree_.clear(); }

  private:
    __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::greater<Key>, __gnu_pbds::rb_tree_tag,
                     __gnu_pbds::tree_order_statistics_node_update>
        tree_;
};

// The trees must exist before Clear, since Clear empties each of them.
Standings::Standings() {
    for (auto& t : trees_) t = std::make_unique<RankTree>();
    Clear();
}

Standings::~Standings() = default;

// Resets the tables to the default high scores and empties every category. The image is marked for
// rebuilding.
void Standings::Clear() {
    tables_.Clear();
    MakeDefaultHighScores(&tables_);
    for (auto& b : best_) b.clear();
    for (auto& t : trees_) t->Clear();
    imageDirty_ = true;
}

// Only each account's best per category is kept, and its tree holds one key per account. An equal
// or lower value is ignored, and the old key is erased before the new one goes in.
void Standings::Offer(std::size_t category, std::int64_t account, std::int32_t value) {
    auto& best = best_[category];
    const auto it = best.find(account);
    if (it != best.end()) {
        if (it->second >= value) return;
        trees_[category]->Erase({it->second, account});
        it->second = value;
    } else {
        best.emplace(account, value);
    }
    trees_[category]->Insert({value, account});
}

// Items with a stage outside 1 to 3 or a value of zero or less are dropped. A play goes to
// category stage - 1. A combo of level 2 to 4 goes to category 3 + (stage - 1) * 3 + (level - 2),
// so stage 2 at level 4 gives 8. Count records change the tables but no ranks.
void Standings::Add(const StoredItem& item) {
    if (item.isPlay) {
        const CountedPlay& p = item.play;
        if (p.stage < 1 || p.stage > 3 || p.score <= 0) return;
        if (HighScoreTable* t = tables_.FindStage(p.stage)) {
            // A result of zero or more from CommitPlayRow is taken to mean the table changed.
            if (CommitPlayRow(*t, item.name.c_str(), p.score, p.stats) >= 0) imageDirty_ = true;
        }
        Offer(p.stage - 1u, item.account, p.score);
        return;
    }
    const CountedRecord& r = item.record;
    if (r.stage < 1 || r.stage > 3 || r.best <= 0) return;
    HighScoreTable* t = tables_.FindStage(r.stage);
    if (t == nullptr) return;
    bool changed = false;
    if (r.cls == RecordClass::kCombo && r.body.size() == kComboRecordSize) {
        ComboRecord c;
        c.Read(r.body.data());
        changed = CommitComboIfBeaten(*t, c, item.name.c_str());
        if (c.level >= 2 && c.level <= 4) {
            Offer(3 + (r.stage - 1u) * 3 + (c.level - 2u), item.account, c.best);
        }
    } else if (r.body.size() == kCountRecordSize) {
        CountRecord c;
        c.Read(r.body.data());
        changed =
            CommitCountIfBeaten(*t,
                                r.cls == RecordClass::kCatch ? &HighScoreTable::FindCatchRecord
                                                             : &HighScoreTable::FindParalysisRecord,
                                c, item.name.c_str());
    }
    if (changed) imageDirty_ = true;
}

// Items are replayed in the store's order. A false return from the store leaves only the items
// read before its error.
bool Standings::Rebuild(Store& store) {
    Clear();
    return store.ForEachItem([this](const StoredItem& item) { Add(item); });
}

// The enciphered image is cached and rebuilt only after a table change or when the key differs.
// Each call returns a copy.
std::vector<std::uint8_t> Standings::Image(std::string_view key) {
    if (imageDirty_ || imageKey_ != key) {
        image_ = BuildHighScoreImage(tables_);
        EncipherHighScoreImage(&image_, key);
        imageKey_ = key;
        imageDirty_ = false;
    }
    return image_;
}

// A category where the account holds no best stays 0. Otherwise the rank is the number of strictly
// higher bests plus one, so players with equal bests share a rank.
std::array<std::uint32_t, kRankCount> Standings::Ranks(std::int64_t account) const {
    std::array<std::uint32_t, kRankCount> out{};
    for (std::size_t c = 0; c < kCategories; ++c) {
        const auto it = best_[c].find(account);
        if (it == best_[c].end()) continue;
        out[c] = static_cast<std::uint32_t>(trees_[c]->Above(it->second) + 1);
    }
    return out;
}

// The number of accounts holding a best in the category.
std::size_t Standings::Players(std::size_t category) const {
    return trees_[category]->Size();
}

}  // namespace qv::server

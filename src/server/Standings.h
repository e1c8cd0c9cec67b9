// What the server shows: its three tables, filled by committing every counted play and record
// with the game's own rules, and each account's twelve ranks, kept in order-statistic trees so
// that a rank costs a logarithm of the players, not a count over them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "highscore/HighScoreTable.h"
#include "highscore/ServerMessages.h"
#include "server/Store.h"

namespace qv::server {

// The result of checking an uploaded file: 0 counted, else the code of type 13.
struct UploadCheck {
    std::uint32_t refusal = 0;
    Upload counted;
};
// The file must be exactly one local file's bytes deciphering into the three stages' tables
// (refusal 1); a table no play can give (counts not full, rows out of order, a negative score,
// records out of their slots) is refusal 2. Counted: the rows and records under the name with
// a score or best above 0.
UploadCheck CheckUpload(MessageSpan file, std::string_view key, const std::string& name);

// The twelve categories: total score per stage, then per stage the combos of levels 2, 3, 4.
inline constexpr std::size_t kCategories = kRankCount;

class RankTree;

class Standings {
  public:
    Standings();
    ~Standings();
    Standings(const Standings&) = delete;
    Standings& operator=(const Standings&) = delete;

    void Clear();
    // One stored item, in the order stored.
    void Add(const StoredItem& item);
    // Every item of the store, from scratch; false when the store could not be read.
    bool Rebuild(Store& store);

    const HighScoreTables& Tables() const { return tables_; }
    // The tables' enciphered image under the key.
    std::vector<std::uint8_t> Image(std::string_view key);
    // 1 for the best, ties share a rank and the next skips; 0 where nothing counts.
    std::array<std::uint32_t, kRankCount> Ranks(std::int64_t account) const;
    std::size_t Players(std::size_t category) const;

  private:
    void Offer(std::size_t category, std::int64_t account, std::int32_t value);

    HighScoreTables tables_;
    std::vector<std::uint8_t> image_;
    std::string imageKey_;
    bool imageDirty_ = true;
    std::array<std::map<std::int64_t, std::int32_t>, kCategories> best_;
    std::array<std::unique_ptr<RankTree>, kCategories> trees_;
};

}  // namespace qv::server

// The play result: where a score ranks and what a commit writes (checked on the whole stored
// table), and how the records are updated during a play.
#include <cstring>
#include <filesystem>
#include <iterator>

#include "base/GameSystem.h"
#include "engine/GameState.h"
#include "highscore/HighScoreTestSupport.h"
#include "highscore/PlayResult.h"

namespace qv::test {
namespace {

// Stage 1's table: rows 0-9 score 1000, 900, ... 100, held by long names whose tails a
// shorter name must clear.
HighScoreTable StartTable(std::uint8_t rowCount = 10) {
    // All ten rows are filled whatever rowCount says, so the rank cases can show what a store does
    // with rows past the count. Row i carries i in stats[i].caught[0], so a row that moved can be
    // traced by its statistics.
    HighScoreTable t;
    t.stage = 1;
    t.rowCount = rowCount;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "LongHolderName" + std::to_string(i);
        CopyRecordName(t.name[i], name.c_str());
        // Row 0 scores 1000 and row 9 scores 100, so a score of 100 ties the last row and 101 is
        // the least that beats it.
        t.score[i] = 1000 - 100 * i;
        t.stats[i].caught[0] = static_cast<std::uint32_t>(i);
    }
    // Combo slots get levels 2, 3 and 4, a best of 500 and chain counts 7, 8 and 9. No slot has
    // level 1, and the update test checks which counts a beat overwrites.
    for (std::size_t i = 0; i < kComboSlots; ++i) {
        t.combos[i].level = static_cast<std::uint32_t>(i + 2);
        t.combos[i].best = 500;
        t.combos[i].chainCount[0] = 7;
        t.combos[i].chainCount[1] = 8;
        t.combos[i].chainCount[2] = 9;
        CopyRecordName(t.combos[i].name, "ComboHolder");
    }
    for (std::size_t i = 0; i < kCountSlots; ++i) {
        // Catch and paralysis records share the default ids and a best of 2, so a count of 2 ties
        // and 3 is the first beat.
        for (CountRecord* r : {&t.catchRecords[i], &t.paralysisRecords[i]}) {
            r->id = kDefaultRecordIds[i];
            r->best = 2;
            CopyRecordName(r->name, "CountHolder");
        }
    }
    return t;
}

class PlayResultTest : public HighScoreTest {
  protected:
    // The score and statistics each test puts in state_ are what CheckNewRecords ranks and what
    // CommitToTable writes into a new row.
    void SetUp() override { CurrentStageState = &state_; }
    void TearDown() override {
        // ThePlayResult is global, so its records and flags are reset here or they would carry
        // into the next test; the pointer is cleared because state_ dies with the fixture.
        CurrentStageState = nullptr;
        ThePlayResult.Reset();
        HighScoreTest::TearDown();
    }
    // Builds the list with a count that matches its size and saves it through the game system,
    // which answers 1 on success.
    void Store(const std::vector<HighScoreTable>& tables) {
        HighScoreTables t;
        for (const HighScoreTable& table : tables) t.list.push_back(table);
        t.count = static_cast<std::uint32_t>(t.list.size());
        ASSERT_EQ(TheGameSystem.SaveHighScores(&t), 1);
    }
    // Reads back the whole saved file and returns its first table. This relies on at least one
    // table having been stored, with stage 1 first.
    HighScoreTable StoredStage1() {
        HighScoreTables t;
        TheGameSystem.LoadHighScores(&t);
        return t.list.front();
    }
    StageState state_;
};

struct RankCase {
    const char* what;
    std::uint8_t rowCount;
    std::int32_t score;
    std::uint32_t check;       // CheckNewRecords' answer
    std::int32_t rank;         // 0: none
    const char* previousName;  // "" when none
    // For example "012345678N" means the new score takes the last row, old rows 0 to 8 keep their
    // places and old row 9 drops out.
    const char* rows;          // the table's rows after the commit: digits are old rows, N new
};

TEST_F(PlayResultTest, ScoresRankAndCommitAsTheTableSays) {
    // Ties never rank. With a score of 500 the new row goes below row 5, which also holds 500, so
    // it takes index 6 (rank 7) and LongHolderName6 is the name it displaces. With a row count of
    // 0 nothing ranks, and the rows read back empty.
    const std::vector<RankCase> cases = {
        {"equal to row 10", 10, 100, 0, 0, "", "0123456789"},
        {"one point more", 10, 101, 1, 10, "LongHolderName9", "012345678N"},
        {"above all", 10, 5000, 1, 1, "LongHolderName0", "N012345678"},
        {"equal to row 6", 10, 500, 1, 7, "LongHolderName6", "012345N678"},
        {"row count 0", 0, 5000, 0, 0, "", "----------"},
    };
    for (const RankCase& c : cases) {
        SCOPED_TRACE(c.what);
        const HighScoreTable start = StartTable(c.rowCount);
        Store({start});
        // BeginStage copies stage 1's stored records into ThePlayResult, so it must come after
        // Store.
        ThePlayResult.BeginStage(1);
        state_.integerScore = c.score;
        state_.stats = CatchStats{};
        // A statistic that differs from the default makes the copy of the play's statistics into a
        // new row visible in the image.
        state_.stats.enemies[2] = 42;
        // An argument of 0 lets the score rank; the no-ranking test below passes 1.
        EXPECT_EQ(ThePlayResult.CheckNewRecords(0), c.check);
        EXPECT_EQ(ThePlayResult.rank, c.rank);
        EXPECT_EQ(ThePlayResult.ranked, c.rank != 0 ? 1u : 0u);
        EXPECT_STREQ(ThePlayResult.previousName, c.previousName);
        // The name is set after the check and before the commit, which writes it into the new row.
        CopyRecordName(ThePlayResult.name, "New");
        // The commit answers 1 even when nothing ranked: the table is still written back.
        EXPECT_EQ(ThePlayResult.CommitToTable(), 1);

        // The expectation starts from the stored table, so combo and count records the play never
        // touched must come back unchanged.
        HighScoreTable expected = start;
        for (int i = 0; i < 10; ++i) {
            const char r = c.rows[i];
            if (r == '-') {  // a row past the count is not read back
                // Only the name and score are cleared. The statistics of all ten rows stay, as the
                // copy test below also shows.
                CopyRecordName(expected.name[i], "");
                expected.score[i] = 0;
                continue;
            }
            if (r == 'N') {
                CopyRecordName(expected.name[i], "New");
                expected.score[i] = c.score;
                expected.stats[i] = state_.stats;
            } else {
                const int from = r - '0';
                CopyRecordName(expected.name[i], start.name[from]);
                expected.score[i] = start.score[from];
                expected.stats[i] = start.stats[from];
            }
        }
        // Comparing whole images checks every field Write puts out, not only the rows.
        EXPECT_EQ(TableImage(StoredStage1()), TableImage(expected));
    }
}

TEST_F(PlayResultTest, NoTableForTheStageRanksNothingAndCommitsNothing) {
    // Tables that cannot be read or written: the load gives none.
    SetShellFolder(PlayerDirectory, (folder_ / "missing/folder").c_str());
    ThePlayResult.BeginStage(1);
    state_.integerScore = 5000;
    // A load that gives no table leaves nothing to rank against.
    EXPECT_EQ(ThePlayResult.CheckNewRecords(0), 0u);
    EXPECT_EQ(ThePlayResult.UpdateCatchRecord(1, 9, 0), 0u);  // no records were copied
    EXPECT_EQ(ThePlayResult.CommitToTable(), 0);
    // The failed save must not create the missing folders.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "missing"));
}

TEST_F(PlayResultTest, AFileCutByOneByteStillTakesAHardRecord) {
    HighScoreTable easy = StartTable();
    HighScoreTable normal = StartTable();
    normal.stage = 2;
    HighScoreTable hard = StartTable();
    hard.stage = 3;
    Store({easy, normal, hard});
    std::string cut = *folder_.Read("HighScore.dat");
    // Three stored tables fill the file to exactly its full size; dropping the last byte cuts into
    // the Hard table.
    ASSERT_EQ(cut.size(), kLocalHighScoreFileSize);
    cut.pop_back();
    folder_.Write("HighScore.dat", cut);

    // The Hard table can still be ranked against after the cut.
    ThePlayResult.BeginStage(3);
    state_.integerScore = 5000;
    ASSERT_EQ(ThePlayResult.CheckNewRecords(0), 1u) << "no name entry for the Hard record";
    EXPECT_EQ(ThePlayResult.rank, 1);
    CopyRecordName(ThePlayResult.name, "Hard");
    ASSERT_EQ(ThePlayResult.CommitToTable(), 1);

    // The commit writes a file of full size again.
    EXPECT_EQ(folder_.Read("HighScore.dat").value_or("").size(), kLocalHighScoreFileSize);
    HighScoreTables stored;
    ASSERT_EQ(TheGameSystem.LoadHighScores(&stored), 1u);
    ASSERT_EQ(stored.list.size(), 3u);
    std::uint8_t stage = 1;
    for (const HighScoreTable& t : stored.list) EXPECT_EQ(t.stage, stage++);
    // Easy and Normal come back unchanged, while Hard changes only in its first row.
    EXPECT_EQ(TableImage(stored.list.front()), TableImage(easy));
    EXPECT_EQ(TableImage(*std::next(stored.list.begin())), TableImage(normal));
    EXPECT_STREQ(stored.list.back().name[0], "Hard");
    EXPECT_EQ(stored.list.back().score[0], 5000);
    // The cut file is kept byte for byte under the .bad name, and only once.
    EXPECT_EQ(folder_.Read("HighScore.dat.bad"), cut);
    EXPECT_FALSE(folder_.Exists("HighScore.dat.bad.1"));
}

enum class Op { kCombo, kCatch, kParalysis };

struct UpdateStep {
    const char* what;
    Op op;
    std::uint32_t level;
    // The argument order differs by record: a catch takes level, count and the dead flag, while a
    // paralysis takes level, kind and count.
    std::uint32_t kindOrDead;  // catch: 1 dead fish; paralysis: 1 enemy, 2 fish
    std::int32_t value;
    std::uint32_t expected;
};

TEST_F(PlayResultTest, RecordUpdatesSignalAsTheRulesSay) {
    Store({StartTable()});
    ThePlayResult.BeginStage(1);
    // After the level-2 beats, chains[0] lands in chainCount[0] and all four multipliers are kept,
    // as checked below.
    const std::uint32_t chains[4] = {1, 2, 3, 4};
    const float multipliers[4] = {1.0f, 1.5f, 2.0f, 2.5f};
    // A count record answers 1 only on its first beat in the stage, though its best keeps rising.
    // A combo answers 1 on every beat. A tie with the best (2 for counts, 500 for combos) answers
    // 0, and a level with no record (a level-1 chain, a dead level-4 fish) answers 0.
    const std::vector<UpdateStep> steps = {
        {"catch record: first beat", Op::kCatch, 1, 0, 3, 1},
        {"catch record: second beat", Op::kCatch, 1, 0, 4, 0},
        {"catch record: third beat", Op::kCatch, 1, 0, 5, 0},
        {"catch count equal to the best", Op::kCatch, 2, 0, 2, 0},
        {"dead level-1 fish is id 11", Op::kCatch, 1, 1, 3, 1},
        {"dead level-4 fish has no record", Op::kCatch, 4, 1, 9, 0},
        {"combo below the best", Op::kCombo, 2, 0, 499, 0},
        {"combo equal to the best", Op::kCombo, 2, 0, 500, 0},
        {"combo beaten", Op::kCombo, 2, 0, 600, 1},
        {"combo beaten again", Op::kCombo, 2, 0, 700, 1},
        {"level-1 chain", Op::kCombo, 1, 0, 9000, 0},
        {"enemy level 1 is id 11", Op::kParalysis, 1, 1, 3, 1},
        {"enemy level 3 is id 13", Op::kParalysis, 3, 1, 3, 1},
        {"enemy level 3 again", Op::kParalysis, 3, 1, 4, 0},
        {"shocked fish level 1 is id 1", Op::kParalysis, 1, 2, 3, 1},
    };
    for (const UpdateStep& s : steps) {
        SCOPED_TRACE(s.what);
        std::uint32_t got = 0;
        switch (s.op) {
            case Op::kCombo:
                got = ThePlayResult.UpdateCombo(s.level, s.value, chains, multipliers);
                break;
            case Op::kCatch:
                // The cast is needed because the dead flag travels in an unsigned field, while
                // this call takes a signed one.
                got = ThePlayResult.UpdateCatchRecord(s.level, s.value,
                                                      static_cast<std::int32_t>(s.kindOrDead));
                break;
            case Op::kParalysis:
                got = ThePlayResult.UpdateParalysisRecord(s.level, s.kindOrDead, s.value);
                break;
        }
        EXPECT_EQ(got, s.expected);
    }
    EXPECT_EQ(ThePlayResult.catchRecords[0].record.best, 5);  // updated on every beat
    // A level-2 chain writes only the count below its top.
    const ComboRecord& combo = ThePlayResult.combos[0].record;
    EXPECT_EQ(combo.best, 700);
    EXPECT_EQ(combo.chainCount[0], 1u);
    EXPECT_EQ(combo.chainCount[1], 8u);
    EXPECT_EQ(combo.chainCount[2], 9u);
    EXPECT_EQ(combo.multiplier[3], 2.5f);
    // The level-3 combo was never beaten, so its flag stays clear.
    EXPECT_EQ(ThePlayResult.combos[1].newRecord, 0u);

    // The flagged records go into the table under the play's name; the others stay.
    CopyRecordName(ThePlayResult.name, "釣り人");
    ASSERT_EQ(ThePlayResult.CommitToTable(), 1);
    const HighScoreTable t = StoredStage1();
    EXPECT_STREQ(t.combos[0].name, "釣り人");
    EXPECT_EQ(t.combos[0].best, 700);
    // The commit keeps the table's own count above the chain's top.
    EXPECT_EQ(t.combos[0].chainCount[1], 8u);
    EXPECT_STREQ(t.combos[1].name, "ComboHolder");
    // The best comes from the later beats, which answered 0.
    EXPECT_EQ(t.catchRecords[0].best, 5);
    EXPECT_STREQ(t.catchRecords[0].name, "釣り人");
    EXPECT_EQ(t.catchRecords[4].best, 3);  // id 11
    EXPECT_STREQ(t.catchRecords[1].name, "CountHolder");
    EXPECT_EQ(t.paralysisRecords[4].best, 3);  // id 11
    EXPECT_EQ(t.paralysisRecords[6].best, 4);  // id 13
    EXPECT_EQ(t.paralysisRecords[0].best, 3);  // id 1
    EXPECT_STREQ(t.paralysisRecords[5].name, "CountHolder");
    EXPECT_EQ(t.score[0], 1000);  // not ranked: the rows stay
}

TEST_F(PlayResultTest, NoRankingKeepsAScoreOutButARecordStillCounts) {
    Store({StartTable()});
    ThePlayResult.BeginStage(1);
    state_.integerScore = 5000;
    // With 1 the score never ranks, however high. The answer then follows the records alone: 0
    // before a beat, 1 after it.
    EXPECT_EQ(ThePlayResult.CheckNewRecords(1), 0u);
    EXPECT_EQ(ThePlayResult.ranked, 0u);
    EXPECT_EQ(ThePlayResult.UpdateCatchRecord(2, 3, 0), 1u);
    EXPECT_EQ(ThePlayResult.CheckNewRecords(1), 1u);
    EXPECT_EQ(ThePlayResult.ranked, 0u);
    EXPECT_EQ(ThePlayResult.rank, 0);
}

TEST_F(PlayResultTest, ResetKeepsTheStatisticsAndBeginStageClearsTheFlags) {
    Store({StartTable()});
    ThePlayResult.BeginStage(1);
    ThePlayResult.stats.caught[1] = 5;
    EXPECT_EQ(ThePlayResult.UpdateCatchRecord(1, 3, 0), 1u);
    // A second BeginStage reloads the stored records and clears the flags, but keeps the play's
    // statistics, so the same beat signals again.
    ThePlayResult.BeginStage(1);
    EXPECT_EQ(ThePlayResult.stage, 1);
    EXPECT_EQ(ThePlayResult.catchRecords[0].newRecord, 0u);
    EXPECT_EQ(ThePlayResult.catchRecords[0].noticeShown, 0u);
    EXPECT_EQ(ThePlayResult.catchRecords[0].record.best, 2);
    EXPECT_STREQ(ThePlayResult.catchRecords[0].record.name, "CountHolder");
    EXPECT_EQ(ThePlayResult.stats.caught[1], 5u);
    EXPECT_EQ(ThePlayResult.UpdateCatchRecord(1, 3, 0), 1u);
}

TEST(HighScoreTableTest, InitAndAssignCopyOnlyWhatTheCountsName) {
    // The counts limit what a copy takes: rows past rowCount read empty with score 0, and records
    // past their counts go back to defaults (level 0, id 0, multiplier 1.0). All ten statistics
    // are still copied.
    HighScoreTable source = StartTable(4);
    source.comboCount = 1;
    source.catchCount = 2;
    source.paralysisCount = 0;
    const HighScoreTable copy(source);
    EXPECT_EQ(copy.rowCount, 4);
    EXPECT_STREQ(copy.name[3], "LongHolderName3");
    EXPECT_STREQ(copy.name[4], "");
    EXPECT_EQ(copy.score[4], 0);
    EXPECT_EQ(copy.stats[9].caught[0], 9u);  // all ten statistics
    EXPECT_EQ(copy.combos[0].level, 2u);
    EXPECT_EQ(copy.combos[1].level, 0u);
    EXPECT_EQ(copy.combos[1].multiplier[2], 1.0f);
    EXPECT_EQ(copy.catchRecords[1].id, 2u);
    EXPECT_EQ(copy.catchRecords[2].id, 0u);
    EXPECT_EQ(copy.paralysisRecords[0].id, 0u);

    // A default table names all of its slots: 10 rows, 3 combos and 7 of each count record.
    const HighScoreTable cleared;
    EXPECT_EQ(cleared.stage, 0);
    EXPECT_EQ(cleared.rowCount, 10);
    EXPECT_EQ(cleared.comboCount, 3);
    EXPECT_EQ(cleared.catchCount, 7);
    EXPECT_EQ(cleared.paralysisCount, 7);
}

}  // namespace
}  // namespace qv::test

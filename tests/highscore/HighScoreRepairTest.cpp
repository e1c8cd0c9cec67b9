// The repair of a damaged "HighScore.dat": on a full disk the file keeps its played tables until
// the repair can be written, the set-aside copies never run out of names, and a file system
// without hard links or a rename that keeps a name still gets its repair.
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/GameSystem.h"
#include "highscore/HighScoreTestSupport.h"

namespace qv::test {
namespace {

using HighScoreRepairTest = HighScoreTest;

// The played image with a count of 2: its Easy and Normal tables whole, Hard missing.
Bytes PlayedWithoutHard() {
    Bytes image = HighScoreFixture("played.bin");
    const std::uint32_t two = 2;
    std::memcpy(image.data(), &two, 4);
    return Enciphered(image);
}

// Easy and Normal as played, Hard from its defaults.
Bytes RepairedImage() {
    Bytes played = HighScoreFixture("played.bin");
    const Bytes defaults = HighScoreFixture("default.bin");
    const std::size_t hard = 4 + 2 * kHighScoreTableSize;
    std::copy(defaults.begin() + hard, defaults.end(), played.begin() + hard);
    return played;
}

std::set<std::string> Names(const TestFolder& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.Path())) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// Runs fn with writes past limit bytes failing, as on a disk that is full.
template <class Fn>
auto WithFullDisk(rlim_t limit, Fn fn) {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = limit;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto result = fn();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    return result;
}

TEST_F(HighScoreRepairTest, OnAFullDiskTheDamagedFileStaysUntilItsRepairIsWritten) {
    const Bytes damaged = PlayedWithoutHard();
    folder_.Write("HighScore.dat", damaged);
    HighScoreTables none;
    EXPECT_EQ(WithFullDisk(1000, [&] { return TheGameSystem.LoadHighScores(&none); }), 0u);
    EXPECT_TRUE(none.Empty());
    // Nothing moved, nothing half written: the played tables are where the game reads them.
    EXPECT_EQ(Names(folder_), std::set<std::string>{"HighScore.dat"});
    EXPECT_EQ(AsBytes(*folder_.Read("HighScore.dat")), damaged);

    // Space again: the repair keeps Easy and Normal, the damaged bytes go aside.
    HighScoreTables tables;
    ASSERT_EQ(TheGameSystem.LoadHighScores(&tables), 1u);
    EXPECT_EQ(tables.list.size(), 3u);
    EXPECT_EQ(ReadPlain(folder_, "HighScore.dat"), RepairedImage());
    EXPECT_EQ(AsBytes(folder_.Read("HighScore.dat.bad").value_or("")), damaged);
    EXPECT_EQ(Names(folder_), (std::set<std::string>{"HighScore.dat", "HighScore.dat.bad"}));
}

TEST_F(HighScoreRepairTest, TheNewestSetAsidesAreKeptAndTheNamesNeverRunOut) {
    // ".bad" to ".bad.999", as a thousand damaged starts would leave them.
    for (int n = 0; n < 1000; ++n) {
        folder_.Write(n == 0 ? "HighScore.dat.bad" : "HighScore.dat.bad." + std::to_string(n),
                      "old " + std::to_string(n));
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Bytes damaged = round == 0 ? PlayedWithoutHard() : Bytes{1, 2, 3};
        folder_.Write("HighScore.dat", damaged);
        HighScoreTables tables;
        ASSERT_EQ(TheGameSystem.LoadHighScores(&tables), 1u);
        const std::string newest = "HighScore.dat.bad." + std::to_string(1000 + round);
        EXPECT_EQ(AsBytes(folder_.Read(newest).value_or("")), damaged);
        // The ten newest, the oldest gone first.
        std::set<std::string> expected{"HighScore.dat"};
        for (int n = 991 + round; n <= 1000 + round; ++n) {
            expected.insert("HighScore.dat.bad." + std::to_string(n));
        }
        EXPECT_EQ(Names(folder_), expected);
        // And a record can be committed again.
        ASSERT_EQ(TheGameSystem.SaveHighScores(&tables), 1);
        HighScoreTables again;
        ASSERT_EQ(TheGameSystem.LoadHighScores(&again), 1u);
        EXPECT_EQ(Names(folder_), expected);  // whole: nothing more set aside
    }
}

// A file system with neither hard links nor a rename that keeps an existing name (CIFS and some
// FUSE file systems). Another start may take a set-aside name just before a link tries it.
struct NoLinksNorNoReplace {
    static inline std::string takenAtFirstLink;
    static inline int links = 0;
    static int Link(const char*, const char* to) {
        if (links++ == 0 && !takenAtFirstLink.empty()) {
            std::ofstream(to, std::ios::binary) << takenAtFirstLink;
        }
        errno = EPERM;
        return -1;
    }
    static int RenameNoReplace(const char*, const char*) {
        errno = EINVAL;
        return -1;
    }
};

class RepairWithoutLinksTest : public HighScoreRepairTest {
  protected:
    void SetUp() override {
        NoLinksNorNoReplace::takenAtFirstLink.clear();
        NoLinksNorNoReplace::links = 0;
        SetSetAsideCalls(&calls_);
    }
    void TearDown() override {
        SetSetAsideCalls(nullptr);
        HighScoreRepairTest::TearDown();
    }
    const SetAsideCalls calls_{&NoLinksNorNoReplace::Link, &NoLinksNorNoReplace::RenameNoReplace};
};

TEST_F(RepairWithoutLinksTest, TheDamagedBytesGoWholeUnderAFreeNameAndNoneIsReplaced) {
    folder_.Write("HighScore.dat.bad", "old 0");
    folder_.Write("HighScore.dat.bad.1", "old 1");
    NoLinksNorNoReplace::takenAtFirstLink = "another start";  // takes ".bad.2" meanwhile
    const Bytes damaged = PlayedWithoutHard();
    folder_.Write("HighScore.dat", damaged);
    HighScoreTables tables;
    ASSERT_EQ(TheGameSystem.LoadHighScores(&tables), 1u);
    EXPECT_EQ(tables.list.size(), 3u);
    EXPECT_EQ(ReadPlain(folder_, "HighScore.dat"), RepairedImage());
    EXPECT_EQ(AsBytes(folder_.Read("HighScore.dat.bad.3").value_or("")), damaged);
    EXPECT_EQ(folder_.Read("HighScore.dat.bad").value_or(""), "old 0");
    EXPECT_EQ(folder_.Read("HighScore.dat.bad.1").value_or(""), "old 1");
    EXPECT_EQ(folder_.Read("HighScore.dat.bad.2").value_or(""), "another start");
    EXPECT_EQ(Names(folder_),
              (std::set<std::string>{"HighScore.dat", "HighScore.dat.bad", "HighScore.dat.bad.1",
                                     "HighScore.dat.bad.2", "HighScore.dat.bad.3"}));
}

TEST_F(RepairWithoutLinksTest, ACopyThatCannotBeWrittenWholeLeavesNothingAside) {
    // Longer than its repair: the repair fits under the limit, the copy does not.
    const Bytes damaged(kLocalHighScoreFileSize + 512, 0x5a);
    folder_.Write("HighScore.dat", damaged);
    HighScoreTables none;
    EXPECT_EQ(WithFullDisk(kLocalHighScoreFileSize + 256,
                           [&] { return TheGameSystem.LoadHighScores(&none); }),
              0u);
    EXPECT_EQ(Names(folder_), std::set<std::string>{"HighScore.dat"});
    EXPECT_EQ(AsBytes(*folder_.Read("HighScore.dat")), damaged);

    HighScoreTables tables;
    ASSERT_EQ(TheGameSystem.LoadHighScores(&tables), 1u);
    EXPECT_EQ(ReadPlain(folder_, "HighScore.dat"), HighScoreFixture("default.bin"));
    EXPECT_EQ(AsBytes(folder_.Read("HighScore.dat.bad").value_or("")), damaged);
    EXPECT_EQ(Names(folder_), (std::set<std::string>{"HighScore.dat", "HighScore.dat.bad"}));
}

}  // namespace
}  // namespace qv::test

// The high-score files: the first start's defaults, the round trip of a played file, damaged
// and foreign files, and saves that fail.
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "base/Blowfish.h"
#include "base/GameSystem.h"
#include "highscore/HighScoreTestSupport.h"

namespace qv::test {
namespace {

using HighScoreFilesTest = HighScoreTest;

// With no file present, loading builds the three default tables and writes them out at the fixed
// size.
TEST_F(HighScoreFilesTest, FirstStartWritesExactlyTheDefaultImage) {
    HighScoreTables tables;
    ASSERT_EQ(TheGameSystem.LoadHighScores(&tables), 1u);
    EXPECT_EQ(tables.count, 3u);
    ASSERT_EQ(tables.list.size(), 3u);
    EXPECT_EQ(folder_.Read("HighScore.dat")->size(), kLocalHighScoreFileSize);
    EXPECT_EQ(ReadPlain(folder_, "HighScore.dat"), HighScoreFixture("default.bin"));
    HighScoreTables defaults;
    MakeDefaultHighScores(&defaults);
    // The default builder and the image writer produce the same bytes as the fixture, so the two
    // agree.
    EXPECT_EQ(BuildHighScoreImage(defaults), HighScoreFixture("default.bin"));
}

TEST_F(HighScoreFilesTest, LoadThenSaveGivesThePlayedImageBackByteForByte) {
    const Bytes played = HighScoreFixture("played.bin");
    ASSERT_EQ(played.size(), kLocalHighScoreFileSize);
    folder_.Write("HighScore.dat", Enciphered(played));
    HighScoreTables tables;
    ASSERT_EQ(TheGameSystem.LoadHighScores(&tables), 1u);
    ASSERT_EQ(tables.count, 3u);
    // A name with a trail byte of '\' (表) and a CP932 name read whole.
    EXPECT_STREQ(tables.list.front().name[4], "\x95\x5C\x8E\xA6\x83\x5C\x83\x74\x83\x67");
    EXPECT_EQ(tables.list.front().stats[0].caughtScore[0], 10.5f);
    // The file is emptied first, so the comparison below can only pass if the save rewrote it
    // whole.
    folder_.Write("HighScore.dat", std::string());
    ASSERT_EQ(TheGameSystem.SaveHighScores(&tables), 1);
    EXPECT_EQ(ReadPlain(folder_, "HighScore.dat"), played);
}

TEST_F(HighScoreFilesTest, SavingNoTablesWritesNothing) {
    folder_.Write("HighScore.dat", std::string("old"));
    HighScoreTables empty;
    // Saving zero tables gives 0 and leaves the file as it was.
    EXPECT_EQ(TheGameSystem.SaveHighScores(&empty), 0);
    EXPECT_EQ(*folder_.Read("HighScore.dat"), "old");
}

TEST_F(HighScoreFilesTest, AFailedSaveLeavesTheOldFileByteIdentical) {
    const Bytes old = Enciphered(HighScoreFixture("played.bin"));
    folder_.Write("HighScore.dat", old);
    HighScoreTables defaults;
    MakeDefaultHighScores(&defaults);
    // Writes past 1,000 bytes fail (the disk is full, as far as the save can tell).
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // SIGXFSZ is ignored because its default action ends the process; a write past the limit then
    // fails with an error instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::int32_t result = TheGameSystem.SaveHighScores(&defaults);
    // Both limits are restored before any check, so a failed check cannot leave later writes
    // limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(AsBytes(*folder_.Read("HighScore.dat")), old);
    // No temporary copy is left behind.
    std::size_t files = 0;
    // Counts every entry, so a temporary file left by the failed save would make the count 2.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder_.Path())) {
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(HighScoreFilesTest, AnUnusablePlayerFolderGivesNoTablesAndNoCrash) {
    // Every call fails with the folder missing: load gives 0 with empty tables, and the saves and
    // the server load give 0.
    SetShellFolder(PlayerDirectory, (folder_ / "missing/folder").c_str());
    HighScoreTables tables;
    EXPECT_EQ(TheGameSystem.LoadHighScores(&tables), 0u);
    EXPECT_TRUE(tables.Empty());
    HighScoreTables defaults;
    MakeDefaultHighScores(&defaults);
    EXPECT_EQ(TheGameSystem.SaveHighScores(&defaults), 0);
    EXPECT_EQ(LoadServerHighScores(), 0u);
}

TEST_F(HighScoreFilesTest, ServerFileMissingKeepsTheTablesAndCountZeroEmptiesThem) {
    // Filled in advance so that a missing server file visibly keeps its old tables.
    MakeDefaultHighScores(&ServerHighScores);
    EXPECT_EQ(LoadServerHighScores(), 0u);
    EXPECT_EQ(ServerHighScores.count, 3u);
    // Four zero bytes are a count of 0: the load succeeds and empties the server tables.
    Bytes none(4, 0);
    folder_.Write("ServerHS.dat", Enciphered(none));
    EXPECT_EQ(LoadServerHighScores(), 1u);
    EXPECT_EQ(ServerHighScores.count, 0u);
    EXPECT_TRUE(ServerHighScores.Empty());
    folder_.Write("ServerHS.dat", Enciphered(HighScoreFixture("played.bin")));
    EXPECT_EQ(LoadServerHighScores(), 1u);
    EXPECT_EQ(ServerHighScores.count, 3u);
}

// One damaged file, read as the local file and as the server's copy.
struct CorruptCase {
    // Used as the SCOPED_TRACE label of each case.
    const char* what;
    Bytes bytes;                 // as stored
    std::uint32_t localTables;   // what LoadHighScores gives
    bool setAside;               // renamed to ".bad" and replaced by a whole file
    std::uint32_t serverTables;  // what LoadServerHighScores leaves
    bool keepsTwo = false;       // the replacement keeps the first two tables, Hard is default
};

// Overwrites the leading four-byte table count in host byte order, then enciphers.
Bytes WithCount(std::uint32_t count) {
    Bytes image = HighScoreFixture("played.bin");
    std::memcpy(image.data(), &count, 4);
    return Enciphered(image);
}

Bytes Cut(Bytes bytes, std::size_t size) {
    // Truncates, or pads with 0x5A when the size grows, as for "one byte over".
    bytes.resize(size, 0x5A);
    return bytes;
}

Bytes UnderAnotherKey(Bytes image) {
    BlowfishCipher other;
    other.SetKey("another key of thirty-two chars!", 32);
    // Enciphers in place under a different 32-byte key.
    other.Encode(image.data(), image.data(), static_cast<std::uint32_t>(image.size()));
    return image;
}

// The played image with one table byte changed, enciphered.
Bytes Patched(std::size_t offset, std::initializer_list<std::uint8_t> values) {
    Bytes image = HighScoreFixture("played.bin");
    // The offset counts from just after the four-byte count.
    std::copy(values.begin(), values.end(), image.begin() + 4 + static_cast<long>(offset));
    return Enciphered(image);
}

void RemoveSetAside(const TestFolder& folder) {
    for (const auto& e : std::filesystem::directory_iterator(folder.Path())) {
        // rfind from position 0 is a prefix test, so it removes ".bad" and every numbered
        // ".bad.N".
        if (e.path().filename().string().rfind("HighScore.dat.bad", 0) == 0) {
            std::filesystem::remove(e.path());
        }
    }
}

// The played image's Easy and Normal tables with the default Hard table.
Bytes PlayedWithDefaultHard() {
    Bytes played = HighScoreFixture("played.bin");
    const Bytes defaults = HighScoreFixture("default.bin");
    // Hard begins after the count and two whole tables.
    const std::size_t hard = 4 + 2 * kHighScoreTableSize;
    std::copy(defaults.begin() + hard, defaults.end(), played.begin() + hard);
    return played;
}

TEST_F(HighScoreFilesTest, CorruptFilesReadOnlyWholeTablesAndNeverCrash) {
    const Bytes good = Enciphered(HighScoreFixture("played.bin"));
    const float nan = std::nanf("");
    std::uint8_t nanBytes[4];
    std::memcpy(nanBytes, &nan, 4);
    const std::vector<CorruptCase> cases = {
        {"empty", {}, 3, true, 0},
        {"3 bytes", Cut(good, 3), 3, true, 0},
        {"count only", Cut(good, 4), 3, true, 0},
        {"one byte short of a table", Cut(good, 1911), 3, true, 0},
        {"one byte short of three", Cut(good, 5727), 3, true, 2, true},
        {"one byte over", Cut(good, 5729), 3, false, 3},
        {"count 0", WithCount(0), 3, true, 0},
        {"count 0xFFFFFFFF", WithCount(0xFFFFFFFFu), 3, true, 3},
        {"count 65", WithCount(65), 3, true, 3},
        {"count 2 of 3", WithCount(2), 3, true, 2, true},
        {"another key", UnderAnotherKey(HighScoreFixture("played.bin")), 3, true, 3},
        {"row count 255", Patched(0x001, {255}), 3, false, 3},
        {"record counts 255", Patched(0x57C, {255}), 3, false, 3},
        {"name without NUL",
         Patched(0x002, {'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 0x82,
                         0xA0}),
         3, false, 3},
        {"NaN score sum",
         Patched(0x0CC + 0x10, {nanBytes[0], nanBytes[1], nanBytes[2], nanBytes[3]}), 3, false, 3},
    };
    for (const CorruptCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the earlier case's copies so that Exists(".bad") reflects this case alone.
        RemoveSetAside(folder_);
        folder_.Write("HighScore.dat", c.bytes);
        HighScoreTables tables;
        // Loading succeeds for every damaged file, since a repaired or default set stands in for
        // it.
        ASSERT_EQ(TheGameSystem.LoadHighScores(&tables), 1u);
        EXPECT_EQ(tables.count, c.localTables);
        EXPECT_EQ(tables.list.size(), c.localTables);
        EXPECT_EQ(folder_.Exists("HighScore.dat.bad"), c.setAside);
        if (c.setAside) {
            // The set-aside copy holds exactly the stored bytes, not the deciphered image.
            EXPECT_EQ(AsBytes(folder_.Read("HighScore.dat.bad").value_or("")), c.bytes);
            EXPECT_EQ(ReadPlain(folder_, "HighScore.dat"),
                      c.keepsTwo ? PlayedWithDefaultHard() : HighScoreFixture("default.bin"));
            EXPECT_EQ(folder_.Read("HighScore.dat").value_or("").size(), kLocalHighScoreFileSize);
        }
        // These bounds must hold for every loaded table, however its bytes were damaged.
        for (const HighScoreTable& t : tables.list) {
            EXPECT_LE(t.rowCount, 10);
            EXPECT_LE(t.comboCount, 3);
            EXPECT_LE(t.catchCount, 7);
            EXPECT_LE(t.paralysisCount, 7);
            for (const auto& n : t.name) EXPECT_LT(strnlen(n, 16), 16u);
        }

        // The same bytes read as the server copy are never set aside; only the table count is
        // checked.
        folder_.Write("ServerHS.dat", c.bytes);
        EXPECT_EQ(LoadServerHighScores(), 1u);
        EXPECT_EQ(ServerHighScores.count, c.serverTables);
        EXPECT_EQ(ServerHighScores.list.size(), c.serverTables);
    }
}

TEST_F(HighScoreFilesTest, ANameWithoutNulIsCutToFifteenBytesOnACharacterBoundary) {
    folder_.Write("HighScore.dat", Patched(0x002, {'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A',
                                                   'A', 'A', 'A', 'A', 0x82, 0xA0}));
    HighScoreTables tables;
    ASSERT_EQ(TheGameSystem.LoadHighScores(&tables), 1u);
    // Cutting at fifteen bytes would split the final two-byte character, so the name stops at
    // fourteen.
    EXPECT_STREQ(tables.list.front().name[0], "AAAAAAAAAAAAAA");  // the split あ is dropped
    folder_.Write("HighScore.dat", Patched(0x002, {'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B',
                                                   'B', 'B', 'B', 'B', 'B', 'B'}));
    tables.Clear();
    ASSERT_EQ(TheGameSystem.LoadHighScores(&tables), 1u);
    // With no multibyte character, the cut falls at fifteen bytes.
    EXPECT_STREQ(tables.list.front().name[0], "BBBBBBBBBBBBBBB");
}

TEST_F(HighScoreFilesTest, EachDamagedFileIsSetAsideUnderANameOfItsOwn) {
    const Bytes good = Enciphered(HighScoreFixture("played.bin"));
    const std::vector<Bytes> damaged = {Cut(good, 5727), Cut(good, 5000), WithCount(2),
                                        Cut(good, 3)};
    const char* names[] = {"HighScore.dat.bad", "HighScore.dat.bad.1", "HighScore.dat.bad.2",
                           "HighScore.dat.bad.3"};
    // Each damaged load takes the next free set-aside name and leaves the earlier copies
    // unchanged.
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(names[i]);
        folder_.Write("HighScore.dat", damaged[i]);
        HighScoreTables tables;
        ASSERT_EQ(TheGameSystem.LoadHighScores(&tables), 1u);
        EXPECT_EQ(tables.list.size(), 3u);
        EXPECT_EQ(folder_.Read("HighScore.dat").value_or("").size(), kLocalHighScoreFileSize);
        for (std::size_t j = 0; j <= i; ++j) {
            EXPECT_EQ(AsBytes(folder_.Read(names[j]).value_or("")), damaged[j]) << names[j];
        }
        // After the last case "none" is checked, since there is no later name in the list.
        EXPECT_FALSE(folder_.Exists(i + 1 < std::size(names) ? names[i + 1] : "none"));
    }
    // A whole file is read as it is and nothing more is set aside.
    HighScoreTables again;
    // After the repairs the file is whole, so this load sets nothing aside.
    ASSERT_EQ(TheGameSystem.LoadHighScores(&again), 1u);
    EXPECT_FALSE(folder_.Exists("HighScore.dat.bad.4"));
}

}  // namespace
}  // namespace qv::test

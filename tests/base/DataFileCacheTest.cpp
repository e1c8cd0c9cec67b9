/*
 * Tests the global data-file cache. Open copies a data file into the shell's temporary folder,
 * rewrites the caller's path buffer to point at that copy, and returns a file ready to read. Once
 * a name has loaded under a kind, the same name and kind open again from the cache even after the
 * source is gone. The fixture's FirstLine follows that route under a TempFileGuard, OpenCode turns
 * a read error into its code, and TearDown clears the cache after every test.
 */
#include "base/DataFileCache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/TempFileGuard.h"
#include "support/TestFolder.h"

namespace {

using qv::test::TestFolder;

class DataFileCacheTest : public testing::Test {
  protected:
    // TheDataFileCache is global, so without Clear an entry loaded in one test would answer
    // another test's open.
    void TearDown() override { TheDataFileCache.Clear(); }

    // The effect-file route: open through the cache, read the first line, let the guard go.
    std::string FirstLine(std::uint8_t kind, const std::string& sourcePath) {
        // Open rewrites the path in place, so the source path is first copied into a writable
        // buffer of kMaxPath bytes.
        char path[kMaxPath];
        std::snprintf(path, sizeof path, "%s", sourcePath.c_str());
        ParseFileInfo info;
        TempFileGuard guard;
        NUV_File& file = TheDataFileCache.Open(kind, path, sizeof path, info);
        // The guard takes the rewritten path, and SecondOpenIsServedFromMemory expects no
        // temporary copy to remain once this method has returned.
        guard.Set(path);
        EXPECT_EQ(info.fileName, std::string(path));
        // The copy keeps the source's bare file name but sits in temp_.
        EXPECT_EQ(std::string(path), temp_ / sourcePath.substr(sourcePath.rfind('/') + 1));
        char line[64] = {};
        EXPECT_TRUE(file.ReadLines(1, line, sizeof line));
        file.Close();
        return line;
    }

    // Returns the code from a thrown EXEP_BasicErrAtFileRead's record, or 0 when the open
    // succeeds.
    std::int32_t OpenCode(std::uint8_t kind, const std::string& sourcePath) {
        try {
            FirstLine(kind, sourcePath);
        } catch (EXEP_BasicErrAtFileRead& e) {
            return e.Record()->code;
        }
        return 0;
    }

    TestFolder temp_;  // the shell's temporary folder
    TestFolder data_{TestFolder::Role::kPlain};
};

TEST_F(DataFileCacheTest, SecondOpenIsServedFromMemory) {
    data_.Write("Death01.txt", "[EffectInfo]\r\n,1\r\n");
    // The CR LF in the source comes back as a single LF.
    EXPECT_EQ(FirstLine(kDataFileEffect, data_ / "Death01.txt"), "[EffectInfo]\n");
    // The source is deleted here, so the second read can come only from the cached contents, and
    // the count stays at one entry.
    std::remove((data_ / "Death01.txt").c_str());
    EXPECT_EQ(FirstLine(kDataFileEffect, data_ / "Death01.txt"), "[EffectInfo]\n");
    EXPECT_EQ(TheDataFileCache.Count(kDataFileEffect), 1u);
    EXPECT_FALSE(temp_.Exists("Death01.txt")) << "no copy is left once the loader is done";
}

TEST_F(DataFileCacheTest, FilesAreToldApartByNameAloneAndPerKind) {
    data_.Write("Same.txt", "first\n");
    EXPECT_EQ(FirstLine(kDataFileTemplate, data_ / "Same.txt"), "first\n");
    TestFolder other(TestFolder::Role::kPlain);
    other.Write("Same.txt", "second\n");
    // A file of the same name in another folder returns the cached "first" under the same kind.
    // Under another kind it loads fresh, so entries are keyed by kind and bare name.
    EXPECT_EQ(FirstLine(kDataFileTemplate, other / "Same.txt"), "first\n");
    EXPECT_EQ(FirstLine(kDataFilePowerMeter, other / "Same.txt"), "second\n");
    EXPECT_EQ(TheDataFileCache.Count(kDataFileTemplate), 1u);
    EXPECT_EQ(TheDataFileCache.Count(kDataFilePowerMeter), 1u);
}

TEST_F(DataFileCacheTest, FailuresRaiseCodeOne) {
    EXPECT_EQ(OpenCode(kDataFileEffect, data_ / "Missing.txt"), kReadErrOpen);
    EXPECT_EQ(TheDataFileCache.Count(kDataFileEffect), 0u) << "a failed load keeps no record";
    data_.Write("Any.txt", "x\n");
    // Kind 4 fails with the same code as a missing file, and neither failure leaves a cache entry.
    EXPECT_EQ(OpenCode(4, data_ / "Any.txt"), kReadErrOpen);
    EXPECT_EQ(TheDataFileCache.Count(4), 0u);
}

TEST_F(DataFileCacheTest, EmptyFileGivesAnEmptyCopy) {
    data_.Write("Empty.txt", "");
    char path[kMaxPath];
    std::snprintf(path, sizeof path, "%s", (data_ / "Empty.txt").c_str());
    ParseFileInfo info;
    TempFileGuard guard;
    // An empty source still opens, and the returned file is already at end of file.
    NUV_File& file = TheDataFileCache.Open(kDataFileEffect, path, sizeof path, info);
    guard.Set(path);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.IsEof());
    file.Close();
}

}  // namespace

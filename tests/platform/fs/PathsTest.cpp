/*
 * Checks JoinDataPath and DeleteFile. JoinDataPath joins a base, a data folder and a file name
 * into a fixed buffer the caller supplies. The table shows backslashes in the folder and name
 * turning into slashes while the base is kept as given, an empty folder adding no part, and an
 * empty base giving a relative path. The capacity sweep shows that the join succeeds only when the
 * text and its terminator fit. On failure it writes at most a terminator at index 0 and never
 * touches any byte at or past the capacity.
 */
#include "platform/fs/Paths.h"

#include "platform/fs/Folders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

using qv::fs::JoinDataPath;

TEST(JoinDataPath, JoinsWithSlashes) {
    struct Case {
        const char* base;
        const char* folder;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"/game", "Data", "Stage.txt", "/game/Data/Stage.txt"},
        {"/game/", "Data", "Stage.txt", "/game/Data/Stage.txt"},
        {"/game", "", "Setting.txt", "/game/Setting.txt"},
        {"/game/", "", "Setting.txt", "/game/Setting.txt"},
        {"/game", "Data\\Fish", "a.bfe", "/game/Data/Fish/a.bfe"},
        {"/game", "Data\\", "Tex\\b.bmp", "/game/Data/Tex/b.bmp"},
        {"/game\\", "", "\\c.txt", "/game\\/c.txt"},  // the base is the system's own path
        {"/tmp/quorvanta-ab12cd/", "", "Obj.txt", "/tmp/quorvanta-ab12cd/Obj.txt"},
        {"", "Data", "x", "Data/x"},
    };
    for (const Case& c : cases) {
        // Every expected result fits in 64 bytes, so a failure here comes from the join and not
        // from the buffer.
        char out[64];
        ASSERT_TRUE(JoinDataPath(out, sizeof out, c.base, c.folder, c.name)) << c.expected;
        EXPECT_STREQ(out, c.expected);
    }
}

TEST(JoinDataPath, BacksOutWhenTheResultDoesNotFit) {
    const std::string expected = "/game/Data/Stage.txt";
    // The result is 20 characters (6 + 5 + 9), so of capacities 0 through 21 only 21, which leaves
    // room for the terminator, may succeed.
    for (std::size_t cap = 0; cap <= expected.size() + 1; ++cap) {
        char out[32];
        // Filling with 'z' lets the loop below catch any write at or past cap.
        std::memset(out, 'z', sizeof out);
        const bool fits = JoinDataPath(out, cap, "/game", "Data", "Stage.txt");
        EXPECT_EQ(fits, cap == expected.size() + 1) << cap;
        if (fits) {
            EXPECT_EQ(out, expected);
        } else if (cap > 0) {
            EXPECT_EQ(out[0], '\0');
        }
        for (std::size_t i = cap; i < sizeof out; ++i) ASSERT_EQ(out[i], 'z') << cap;
    }
}

TEST(DeleteFile, RemovesAnExistingFileOnly) {
    auto temp = qv::fs::PrivateTempFolder::Create();
    ASSERT_TRUE(temp);
    const std::string path = temp->Path() + "gone.txt";
    std::ofstream(path) << "x";
    EXPECT_TRUE(qv::fs::DeleteFile(path.c_str()));
    struct stat info {};
    EXPECT_NE(stat(path.c_str(), &info), 0);
    // The file is already gone, so a second delete fails, and a null path fails as well.
    EXPECT_FALSE(qv::fs::DeleteFile(path.c_str()));
    EXPECT_FALSE(qv::fs::DeleteFile(nullptr));
}

}  // namespace

// A player's folder that cannot be made: the start fails, and one line on standard error names
// the path and the system's reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/GameFolders.h"
#include "support/TestFolder.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// One folder holds a game folder "share" with a minimal Setting.txt, a plain file "a-file" and a
// link "dangling" to a path never made. Each case points PreparePlayerFolder at a player folder
// that cannot be made or filled.
TEST(PlayerFolderErrorTest, EachFailureNamesItsPathAndReason) {
    TestFolder folder(TestFolder::Role::kPlain);
    const fs::path root(folder.Path());
    fs::create_directories(root / "share");
    std::ofstream(root / "share/Setting.txt") << "[GETDH]\n,1\n";
    std::ofstream(root / "a-file") << "";
    fs::create_symlink(root / "gone", root / "dangling");
    struct Case {
        const char* what;
        fs::path player;
        std::string line;                   // what stderr holds
        // The game folder defaults to share. Only the last case uses "nowhere", which holds no
        // Setting.txt, so the copy fails and its line names the source and the destination joined
        // by " -> ".
        fs::path data = fs::path("share");  // the game folder, below root
    };
    const Case cases[] = {
        {"a dangling link", root / "dangling",
         "Player's folder: " + (root / "dangling").string() + ": No such file or directory\n"},
        {"a file in its place", root / "a-file",
         "Player's folder: " + (root / "a-file").string() + ": Not a directory\n"},
        {"a file in a parent's place", root / "a-file/quorvanta",
         "Player's folder: " + (root / "a-file/quorvanta").string() + ": Not a directory\n"},
        {"no settings to copy", root / "mine",
         "Player's folder: " + (root / "nowhere/Setting.txt").string() + " -> " +
             (root / "mine/Setting.txt").string() + ": No such file or directory\n",
         "nowhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::internal::CaptureStderr();
        const bool made =
            PreparePlayerFolder(GameFolders{(root / c.data).string(), c.player.string(), true});
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(made);
        EXPECT_EQ(said, c.line);
    }
}

}  // namespace
}  // namespace qv::test

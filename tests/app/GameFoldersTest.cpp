// Which folders the game runs on: an installation's game folder beside the executable's folder,
// or the working folder; and the player's folder an installed game starts with.
#include "app/GameFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/TestFolder.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class GameFoldersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root() / "usr/bin");
        fs::create_directories(root() / "usr/share/quorvanta");
        fs::create_directories(root() / "build/game");
        std::ofstream(root() / "usr/share/quorvanta/Setting.txt") << "[GETDH]\n,1\n";
    }
    fs::path root() const { return fs::path(folder_.Path()); }
    TestFolder folder_{TestFolder::Role::kPlain};
};

TEST_F(GameFoldersTest, AnInstallationBesideTheExecutableWinsOverTheWorkingFolder) {
    const std::string bin = (root() / "usr/bin").string();
    const std::string work = (root() / "build/game").string();
    const std::string mine = (root() / "home/.local/share/quorvanta").string();
    struct Case {
        std::string executable;
        std::string working;
        bool installed;
    };
    const Case cases[] = {
        {bin, work, true},                           // the installed executable, anywhere
        {bin, "/", true},                            // started by the menu from /
        {(root() / "build").string(), work, false},  // the build's executable
        {"", work, false},                           // its place unknown
    };
    for (const Case& c : cases) {
        const GameFolders f = ChooseGameFolders(c.executable, c.working, mine);
        EXPECT_EQ(f.installed, c.installed) << c.executable;
        if (c.installed) {
            EXPECT_EQ(fs::path(f.data).lexically_normal(), root() / "usr/share/quorvanta");
            EXPECT_EQ(f.player, mine);
        } else {
            EXPECT_EQ(f.data, c.working);
            EXPECT_EQ(f.player, c.working) << "the build's folder keeps the files it writes";
        }
    }
    // A share/quorvanta without the settings is no installation.
    fs::remove(root() / "usr/share/quorvanta/Setting.txt");
    EXPECT_FALSE(ChooseGameFolders(bin, work, mine).installed);
}

TEST_F(GameFoldersTest, TheFirstStartCopiesTheSettingsIntoAPrivateFolderAndLaterStartsKeepThem) {
    const fs::path player = root() / "home/.local/share/quorvanta";
    const GameFolders f{(root() / "usr/share/quorvanta").string(), player.string(), true};
    ASSERT_TRUE(PreparePlayerFolder(f));
    EXPECT_EQ(ModeOf(player), 0700u);
    EXPECT_EQ(ModeOf(root() / "home/.local"), 0700u);
    EXPECT_EQ(ReadAll(player / "Setting.txt"), "[GETDH]\n,1\n");
    EXPECT_EQ(ModeOf(player / "Setting.txt"), 0600u);

    std::ofstream(player / "Setting.txt", std::ios::trunc) << "the player's own";
    ASSERT_TRUE(PreparePlayerFolder(f));
    EXPECT_EQ(ReadAll(player / "Setting.txt"), "the player's own");

    // No folder to be had (a file in its way), or nothing to copy: the start cannot go on.
    std::ofstream(root() / "blocked") << "";
    EXPECT_FALSE(PreparePlayerFolder(GameFolders{f.data, (root() / "blocked/q").string(), true}));
    EXPECT_FALSE(PreparePlayerFolder(
        GameFolders{(root() / "nowhere").string(), (root() / "other").string(), true}));
    // The build's folder needs nothing.
    EXPECT_TRUE(PreparePlayerFolder(GameFolders{"/nonexistent", "/nonexistent", false}));
}

}  // namespace
}  // namespace qv::test

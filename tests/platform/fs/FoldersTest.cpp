/*
 * Checks the folder helpers against the real file system and environment: the working folder,
 * private temporary folders, the user's config and data folders, the executable's folder, copying
 * to a file that must not exist yet, and creating nested folders. Tests that change environment
 * variables wrap each one in ScopedEnv, so later tests see the earlier values again. Most tests
 * take their scratch space from PrivateTempFolder::Create, so they also rely on it working. The
 * small helpers use lstat, so a symlink is judged by itself and not by its target.
 */
#include "platform/fs/Folders.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

using qv::fs::EnsureFolder;
using qv::fs::PrivateTempFolder;
using qv::fs::UserConfigFolder;

// Uses lstat rather than stat, so a symlink whose target is gone still counts as present.
bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits. A folder made with 0700 then compares equal to 0700u.
    return info.st_mode & 07777;
}

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // caller looks at the file. A failure to open is not reported.
    std::ofstream(path) << text;
}

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv or unsetenv can invalidate the pointer that getenv
        // returned. An unset variable leaves old_ empty, so the destructor unsets it again instead
        // of setting it to an empty string.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Only the caller's pointer is kept, so the name string must outlive this object; string
    // literals, as used here, always do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(CurrentFolder, MatchesWorkingFolderAndRefusesSmallBuffer) {
    char expected[4096];
    ASSERT_NE(getcwd(expected, sizeof expected), nullptr);
    char out[4096];
    ASSERT_TRUE(qv::fs::GetCurrentFolder(out, sizeof out));
    EXPECT_STREQ(out, expected);

    // Prefilled with 'x' so the test can see that a refused call still writes a terminator at
    // index 0.
    char tiny[2] = {'x', 'x'};
    EXPECT_FALSE(qv::fs::GetCurrentFolder(tiny, sizeof tiny));
    EXPECT_EQ(tiny[0], '\0');
}

TEST(PrivateTempFolder, IsPrivateAndNamedInTheUsersTemporaryFolder) {
    auto base = PrivateTempFolder::Create();
    ASSERT_TRUE(base);
    // Pointing TMPDIR at a fresh private folder gives the next Create a known base to be checked
    // against.
    ScopedEnv tmpdir("TMPDIR", base->Path().c_str());

    auto folder = PrivateTempFolder::Create();
    ASSERT_TRUE(folder);
    const std::string& path = folder->Path();
    ASSERT_EQ(path.back(), '/');
    // rfind from position 0 is a prefix test: the path must begin with the base followed by the
    // folder-name prefix.
    EXPECT_EQ(path.rfind(base->Path() + "quorvanta-", 0), 0u) << path;
    // The random part fills the six-character template, and the path ends in a slash, so the
    // length must equal the base plus this pattern.
    EXPECT_EQ(path.size(), base->Path().size() + std::string("quorvanta-XXXXXX/").size());
    EXPECT_EQ(ModeOf(path), 0700u);
}

TEST(PrivateTempFolder, FallsBackToTmpWhenTmpdirIsUnusable) {
    // A missing folder, a relative path and an empty value must each be rejected, with /tmp used
    // instead.
    for (const char* bad : {"/nonexistent-quorvanta-test", "relative/folder", ""}) {
        ScopedEnv tmpdir("TMPDIR", bad);
        auto folder = PrivateTempFolder::Create();
        ASSERT_TRUE(folder) << bad;
        EXPECT_EQ(folder->Path().rfind("/tmp/quorvanta-", 0), 0u) << folder->Path();
    }
}

TEST(PrivateTempFolder, RemovesContentsButNotWhatLinksPointTo) {
    auto outside = PrivateTempFolder::Create();
    ASSERT_TRUE(outside);
    const std::string keep = outside->Path() + "keep.txt";
    WriteFile(keep, "keep");
    ASSERT_EQ(mkdir((outside->Path() + "keepdir").c_str(), 0700), 0);
    WriteFile(outside->Path() + "keepdir/inner.txt", "keep");

    // Declared outside the block so the path outlives the folder object, whose destructor at the
    // closing brace must remove everything under it.
    std::string path;
    {
        auto folder = PrivateTempFolder::Create();
        ASSERT_TRUE(folder);
        path = folder->Path();
        WriteFile(path + "Stage.txt", "data");
        ASSERT_EQ(mkdir((path + "sub").c_str(), 0700), 0);
        // A subfolder that is readable and searchable but not writable still has to be removed
        // with the rest.
        ASSERT_EQ(mkdir((path + "sub/deeper").c_str(), 0500), 0);
        WriteFile(path + "sub/file.bin", "data");
        // These links point to a file and a folder outside. Cleanup must remove the links without
        // following them, which the checks after the block confirm.
        ASSERT_EQ(symlink(keep.c_str(), (path + "link-to-file").c_str()), 0);
        ASSERT_EQ(
            symlink((outside->Path() + "keepdir").c_str(), (path + "sub/link-to-dir").c_str()), 0);
    }
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(Exists(keep));
    EXPECT_TRUE(Exists(outside->Path() + "keepdir/inner.txt"));
}

TEST(PrivateTempFolder, MovedFolderIsRemovedOnceByItsLastOwner) {
    auto first = PrivateTempFolder::Create();
    ASSERT_TRUE(first);
    const std::string path = first->Path();
    std::optional<PrivateTempFolder> second;
    {
        // After the move the source no longer owns the folder, so resetting it must leave the
        // folder in place.
        PrivateTempFolder moved(std::move(*first));
        first.reset();
        EXPECT_TRUE(Exists(path));
        // A second move hands ownership to the optional. The local 'moved' then dies at the
        // closing brace without removing anything.
        second.emplace(std::move(moved));
    }
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(second->Path(), path);

    auto other = PrivateTempFolder::Create();
    ASSERT_TRUE(other);
    const std::string otherPath = other->Path();
    *other = std::move(*second);  // the folder it held goes at once
    EXPECT_FALSE(Exists(otherPath));
    EXPECT_TRUE(Exists(path));
    other.reset();
    // The folder goes only when its last owner is destroyed.
    EXPECT_FALSE(Exists(path));
}

TEST(UserConfigFolder, FollowsXdgThenHome) {
    // The config and the data folder follow the same rules, each with its own variable.
    struct Case {
        const char* xdg;
        const char* home;
        const char* config;
        const char* data;
    };
    // Each row gives the XDG value (nullptr means unset), HOME, the expected config folder and the
    // expected data folder. A trailing slash on either base is dropped, and an empty or relative
    // XDG value falls back to HOME.
    const Case cases[] = {
        {"/x/base", "/home/u", "/x/base/quorvanta", "/x/base/quorvanta"},
        {"/x/base/", "/home/u", "/x/base/quorvanta", "/x/base/quorvanta"},
        {"", "/home/u", "/home/u/.config/quorvanta", "/home/u/.local/share/quorvanta"},
        {nullptr, "/home/u/", "/home/u/.config/quorvanta", "/home/u/.local/share/quorvanta"},
        {"relative", "/home/u", "/home/u/.config/quorvanta", "/home/u/.local/share/quorvanta"},
        {nullptr, "/", "/.config/quorvanta", "/.local/share/quorvanta"},
    };
    for (const Case& c : cases) {
        ScopedEnv home("HOME", c.home);
        {
            ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
            // Setting the other variable to an unrelated path shows that each function reads only
            // its own variable.
            ScopedEnv other("XDG_DATA_HOME", "/elsewhere");
            EXPECT_EQ(UserConfigFolder(), c.config) << (c.xdg ? c.xdg : "(unset)");
        }
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv other("XDG_CONFIG_HOME", "/elsewhere");
        EXPECT_EQ(qv::fs::UserDataFolder(), c.data) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(ExecutableFolder, IsTheFolderOfTheRunningProgram) {
    const std::string folder = qv::fs::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');
    // Looks for this test binary's own file name, so the check depends on the name the build gives
    // the executable.
    EXPECT_TRUE(Exists(folder + "/qv_platform_fs_tests"));
}

TEST(CopyNewFile, CopiesWholeWithItsModeAndNeverReplaces) {
    auto temp = PrivateTempFolder::Create();
    ASSERT_TRUE(temp);
    const std::string from = temp->Path() + "from.txt";
    std::string big(100000, 'x');
    // The different last byte means a cut-short copy fails the comparison even where sizes alone
    // might not show it.
    big[99999] = 'y';  // past one block
    WriteFile(from, big);
    const std::string to = temp->Path() + "to.txt";
    ASSERT_TRUE(qv::fs::CopyNewFile(from, to, 0600));
    std::ifstream in(to, std::ios::binary);
    const std::string copy(std::istreambuf_iterator<char>(in), {});
    EXPECT_TRUE(copy == big) << "a copy of " << copy.size() << " bytes";
    EXPECT_EQ(ModeOf(to), 0600u);

    // A file already there is the player's: kept as it is.
    WriteFile(to, "mine");
    // Nothing is copied here, yet the result is still true: an existing destination counts as
    // success and stays untouched.
    EXPECT_TRUE(qv::fs::CopyNewFile(from, to, 0600));
    std::ifstream again(to, std::ios::binary);
    const std::string kept(std::istreambuf_iterator<char>(again), {});
    EXPECT_TRUE(kept == "mine") << "replaced by " << kept.size() << " bytes";

    // No source, or no folder for the copy: false, and nothing left behind.
    EXPECT_FALSE(qv::fs::CopyNewFile(temp->Path() + "missing", temp->Path() + "new", 0600));
    EXPECT_FALSE(qv::fs::CopyNewFile(from, temp->Path() + "no/such/folder", 0600));
    // Only from.txt and to.txt may be left, so the two failed copies must not leave a partial file
    // behind.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(temp->Path()))
        ++entries;
    EXPECT_EQ(entries, 2u);
}

TEST(UserConfigFolder, UsesPasswordDatabaseWithoutHome) {
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    const std::string folder = UserConfigFolder();
    EXPECT_FALSE(folder.empty());
    // 18 is the length of the suffix compared. With HOME unset, the home part must come from the
    // password database and still end with this suffix.
    EXPECT_EQ(folder.substr(folder.size() - 18), "/.config/quorvanta");
}

TEST(EnsureFolder, CreatesParentsAndGivesTheLastItsMode) {
    auto temp = PrivateTempFolder::Create();
    ASSERT_TRUE(temp);
    const std::string target = temp->Path() + "a/b/quorvanta";
    ASSERT_TRUE(EnsureFolder(target, 0700));
    EXPECT_EQ(ModeOf(target), 0700u);
    // Parents are only checked for having no group or other bits (mask 077); their exact mode is
    // left open.
    EXPECT_EQ(ModeOf(temp->Path() + "a") & 077, 0u);
    EXPECT_TRUE(EnsureFolder(target + "/", 0700));  // already there

    WriteFile(temp->Path() + "plain", "x");
    // A regular file in the way, a path below a file and an empty path must all fail.
    EXPECT_FALSE(EnsureFolder(temp->Path() + "plain", 0700));
    EXPECT_FALSE(EnsureFolder(temp->Path() + "plain/below", 0700));
    EXPECT_FALSE(EnsureFolder("", 0700));
}

}  // namespace

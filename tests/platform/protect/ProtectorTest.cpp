/*
 * Tests that Protector turns short texts into hex stored forms with a per-folder key file, and
 * reads them back only with that same key. Each test gets its own private temporary folder, and
 * the key folder and key path inside it are fixed in SetUp. The first Protect creates the folder
 * and the key. Unprotect only reads the key. Both calls check the key file again on every call, so
 * the tests change the file between calls on a single Protector.
 */
#include "platform/protect/Protector.h"

#include "platform/fs/Folders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

namespace {

using qv::protect::Protector;

class ProtectorTest : public ::testing::Test {
  protected:
    // Path() is joined with no separator, so it is taken to end in one; keyPath_ is where the
    // tests expect Protector to keep its key.
    void SetUp() override {
        temp_ = qv::fs::PrivateTempFolder::Create();
        ASSERT_TRUE(temp_);
        folder_ = temp_->Path() + "config/quorvanta";
        keyPath_ = folder_ + "/protect.key";
    }

    // lstat does not follow links, so a symlink left at the key path still counts as present.
    bool KeyExists() const {
        struct stat info {};
        return lstat(keyPath_.c_str(), &info) == 0;
    }

    std::optional<qv::fs::PrivateTempFolder> temp_;
    std::string folder_;
    std::string keyPath_;
};

TEST_F(ProtectorTest, FirstProtectMakesAPrivateKeyFile) {
    Protector protector(folder_);
    ASSERT_TRUE(protector.Protect("secret"));
    struct stat info {};
    ASSERT_EQ(lstat(keyPath_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The mask keeps the permission, setuid, setgid and sticky bits, so the key must be exactly
    // owner read and write, 32 bytes long, in a folder open only to its owner.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    ASSERT_EQ(stat(folder_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(ProtectorTest, RoundTripsUpToFifteenBytes) {
    Protector protector(folder_);
    // The limit counts bytes, not characters: these inputs are 0, 1, 8 and 15 bytes, and the last
    // is 3+3+5 = 11 bytes of UTF-8. Each one is read back by a new Protector, so only the key file
    // carries over.
    for (const std::string plain : {"", "a", "pass1234", "123456789012345", "パス12345"}) {
        auto stored = protector.Protect(plain);
        ASSERT_TRUE(stored) << plain.size();
        EXPECT_TRUE(Protector::LooksProtected(*stored));
        EXPECT_EQ(stored->find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_GT(stored->size(), 15u);
        EXPECT_LT(stored->size(), 255u);
        EXPECT_EQ(Protector(folder_).Unprotect(*stored), plain);
    }
    // Sixteen bytes is one over the limit, so Protect refuses it rather than cutting it.
    EXPECT_EQ(protector.Protect("1234567890123456"), std::nullopt);
}

TEST_F(ProtectorTest, SameTextGivesDifferentStoredForms) {
    Protector protector(folder_);
    auto first = protector.Protect("same");
    auto second = protector.Protect("same");
    ASSERT_TRUE(first && second);
    // Two calls on the same text must differ, so each Protect brings in fresh randomness.
    EXPECT_NE(*first, *second);
}

TEST_F(ProtectorTest, UnprotectNeverMakesAKey) {
    Protector protector(folder_);
    // This is 2*(1+24+16+4) = 90 hex digits, all 'a'. It passes the length and hex checks, but no
    // key exists, and Unprotect must fail without writing one.
    const std::string looksRight(2 * (1 + 24 + 16 + 4), 'a');
    EXPECT_EQ(protector.Unprotect(looksRight), std::nullopt);
    EXPECT_FALSE(KeyExists());
}

TEST_F(ProtectorTest, RefusesAlteredStoredForms) {
    Protector protector(folder_);
    const auto stored = protector.Protect("hunter2");
    ASSERT_TRUE(stored);
    // Always changes the digit: a '0' becomes '1', and anything else becomes '0'.
    auto flip = [&](std::size_t at) {
        std::string s = *stored;
        s[at] = s[at] == '0' ? '1' : '0';
        return s;
    };
    std::string version2 = *stored;
    version2[1] = '2';
    const std::string bad[] = {
        flip(0),                                           // version
        version2,                                          // another version
        flip(10),                                          // nonce
        flip(60),                                          // tag
        flip(stored->size() - 1),                          // cipher text
        stored->substr(0, stored->size() - 2),             // a byte short
        stored->substr(0, stored->size() - 1),             // odd length
        *stored + "00",                                    // a byte more
        stored->substr(0, 80),                             // no room for the tag
        stored->substr(0, 20) + "g" + stored->substr(21),  // not hex
        "hunter2",                                         // plain text
        "",
    };
    // The empty string and plain text must be refused as well, not only forms changed from a real
    // one.
    for (const std::string& s : bad) EXPECT_EQ(protector.Unprotect(s), std::nullopt) << s;
}

// The second folder holds a different key path, so a stored form is bound to its own folder's key.
// That holds both before that folder has a key and after Protect creates one there.
TEST_F(ProtectorTest, AnotherUsersKeyCannotOpenIt) {
    const auto stored = Protector(folder_).Protect("hunter2");
    ASSERT_TRUE(stored);
    auto otherTemp = qv::fs::PrivateTempFolder::Create();
    ASSERT_TRUE(otherTemp);
    Protector other(otherTemp->Path());
    EXPECT_EQ(other.Unprotect(*stored), std::nullopt);  // no key there
    ASSERT_TRUE(other.Protect("x"));                    // now a key of its own
    EXPECT_EQ(other.Unprotect(*stored), std::nullopt);
}

TEST_F(ProtectorTest, RefusesUnsafeKeyFiles) {
    Protector protector(folder_);
    const auto stored = protector.Protect("hunter2");
    ASSERT_TRUE(stored);

    // The same Protector refuses while the key is group-readable and accepts again once the mode
    // is 0600, so the mode is checked on each call.
    ASSERT_EQ(chmod(keyPath_.c_str(), 0640), 0);
    EXPECT_EQ(protector.Unprotect(*stored), std::nullopt);
    EXPECT_EQ(protector.Protect("x"), std::nullopt);
    ASSERT_EQ(chmod(keyPath_.c_str(), 0600), 0);
    EXPECT_EQ(protector.Unprotect(*stored), "hunter2");

    // A link to a good key is still refused.
    const std::string moved = temp_->Path() + "elsewhere.key";
    ASSERT_EQ(rename(keyPath_.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(moved.c_str(), keyPath_.c_str()), 0);
    EXPECT_EQ(protector.Unprotect(*stored), std::nullopt);
    EXPECT_EQ(protector.Protect("x"), std::nullopt);
    ASSERT_EQ(unlink(keyPath_.c_str()), 0);

    // A directory at the key path is not replaced; Protect fails.
    ASSERT_EQ(mkdir(keyPath_.c_str(), 0700), 0);
    EXPECT_EQ(protector.Protect("x"), std::nullopt);
    ASSERT_EQ(rmdir(keyPath_.c_str()), 0);

    // A regular 0600 file of the wrong size makes both calls fail, so Protect does not overwrite a
    // bad key.
    std::ofstream(keyPath_) << "too short";
    ASSERT_EQ(chmod(keyPath_.c_str(), 0600), 0);
    EXPECT_EQ(protector.Protect("x"), std::nullopt);
    EXPECT_EQ(protector.Unprotect(*stored), std::nullopt);
}

// Accepted: 16 to 254 characters, each a hex digit of either case. A length of 15 or 255, a
// non-hex letter, a space or a comma is rejected.
TEST(LooksProtected, WantsHexOfTheRightLength) {
    const struct {
        std::string value;
        bool expected;
    } cases[] = {
        {std::string(15, 'a'), false},
        {std::string(16, 'a'), true},
        {std::string(254, 'F'), true},
        {std::string(255, '0'), false},
        {"0123456789abcdefABCDEF", true},
        {"0123456789abcdefg", false},
        {"0123456789 abcdef", false},
        {"0123456789,abcdef", false},
        {"pass", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Protector::LooksProtected(c.value), c.expected) << c.value;
}

}  // namespace

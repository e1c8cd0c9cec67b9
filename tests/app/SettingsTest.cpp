/*
 * Tests cover loading Setting.txt through TheGameSystem.LoadSettings and the globals it fills.
 * SettingsText builds a well-formed file of twelve bracketed keys, each followed by a
 * comma-prefixed value line in a fixed order, and each test edits that text to reach one case. The
 * fixture writes the text into a player-folder directory, turns read exceptions into codes, and
 * points the protector at its own key folder so protected passwords can be made and read back.
 * Further tests cover how the high-score client's rewrite of the account lines is read back.
 */
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <sys/stat.h>

#include "base/GameSystem.h"
#include "base/ReadError.h"
#include "highscore/AccountFile.h"
#include "platform/protect/Protector.h"
#include "support/TestFolder.h"

namespace {

using qv::test::TestFolder;

// The defaults load to the values checked in ReadsAllTwelveKeysWithLfAndCrLf; each field is the
// text placed after the comma.
struct Values {
    std::string getdh = "1", eula = "1", showfps = "1", fullscreen = "0", priority = "3",
                debug = "0";
    std::string domain = "example.org", dir = "hs/", bubble = "2", sound = "7", user = "angler",
                pass = "secret";
};

// The file starts with a header comment and a blank line, and a comment line follows the SHOWFPS
// block. With finalNewline false the last line end is dropped, so the HSPASS value ends the file.
std::string SettingsText(const Values& v, const char* eol = "\n", bool finalNewline = true) {
    const std::pair<const char*, const std::string*> keys[] = {
        {"GETDH", &v.getdh},
        {"EULA", &v.eula},
        {"SHOWFPS", &v.showfps},
        {"FULLSCREEN", &v.fullscreen},
        {"PRIORITYLEVEL", &v.priority},
        {"DEBUGREPORT", &v.debug},
        {"IPURL_DOMAIN", &v.domain},
        {"IPURL_DIR", &v.dir},
        {"BUBBLEPOPLEVEL", &v.bubble},
        {"SOUNDLEVEL", &v.sound},
        {"HSUSERNAME", &v.user},
        {"HSPASS", &v.pass},
    };
    std::string text = std::string("// Quorvanta settings") + eol + eol;
    for (const auto& [key, value] : keys) {
        text += std::string("[") + key + "]" + eol + "," + *value + eol;
        if (std::strcmp(key, "SHOWFPS") == 0)
            text += std::string("// comment between blocks") + eol;
    }
    if (!finalNewline) text.resize(text.size() - std::strlen(eol));
    return text;
}

class SettingsTest : public testing::Test {
  protected:
    // The protector is pointed at keys_ before each test; the password tests switch it and then
    // restore it.
    void SetUp() override { SetProtectFolder(keys_.Path()); }

    // 0 when it loads, else the raised code (-1 for a scan failure).
    std::int32_t Load(const std::string& text, std::int32_t* line = nullptr) {
        // Each call rewrites Setting.txt and loads it, and on success it also checks that
        // LoadSettings returned 1. On a read exception it reports the record's line and checks the
        // file name. A PFI_ScanfFormErr record maps to -1, and any other record maps to its code.
        dir_.Write("Setting.txt", text);
        try {
            EXPECT_EQ(TheGameSystem.LoadSettings(), 1);
            return 0;
        } catch (EXEP_BasicErrAtFileRead& e) {
            if (line) *line = e.Record()->lineNumber;
            EXPECT_EQ(e.Record()->fileName, dir_ / "Setting.txt");
            return dynamic_cast<const PFI_ScanfFormErr*>(e.Record()) ? -1 : e.Record()->code;
        }
    }

    // This is the player folder that Setting.txt is written to and read from.
    TestFolder dir_{TestFolder::Role::kPlayerFolder};  // the game folder is another
    TestFolder keys_{TestFolder::Role::kPlain};
};

TEST_F(SettingsTest, ReadsAllTwelveKeysWithLfAndCrLf) {
    for (const char* eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        ASSERT_EQ(Load(SettingsText(Values{}, eol)), 0);
        EXPECT_EQ(GetDh, 1);
        EXPECT_EQ(Eula, 1);
        EXPECT_EQ(ShowFps, 1);
        EXPECT_EQ(FullScreen, 0);
        // A priority value of "3" maps to NORMAL_PRIORITY_CLASS.
        EXPECT_EQ(PriorityClass, NORMAL_PRIORITY_CLASS);
        EXPECT_EQ(DebugReport, 0);
        EXPECT_STREQ(IpUrlDomain, "example.org");
        EXPECT_STREQ(IpUrlDir, "hs/");
        EXPECT_EQ(BubblePopLevel, 2);
        EXPECT_FLOAT_EQ(BubblePopFactor, 1.0f);
        EXPECT_EQ(SoundLevel, 7);
        EXPECT_STREQ(HsUserName, "angler");
        EXPECT_STREQ(HsPass, "secret");
    }
}

// FULLSCREEN 1 makes ShowFps 0 even though SHOWFPS is 1. Priority 9 and 0 fall back to normal, 1
// maps to idle and 6 to realtime. Bubble -3 clamps to level 0 with factor 0, and 25 clamps to 10
// with factor 10. Levels 2, 3 and 4 give factors 1, 2 and 4.
TEST_F(SettingsTest, MappedValues) {
    struct Case {
        Values v;
        std::uint32_t priority;
        std::int32_t bubbleLevel;
        float factor;
        std::int32_t showFps;
    };
    // Each row differs from the defaults by a single field.
    auto with = [](auto edit) {
        Values v;
        edit(v);
        return v;
    };
    const Case cases[] = {
        {with([](Values& v) { v.fullscreen = "1"; }), NORMAL_PRIORITY_CLASS, 2, 1.0f, 0},
        {with([](Values& v) { v.priority = "9"; }), NORMAL_PRIORITY_CLASS, 2, 1.0f, 1},
        {with([](Values& v) { v.priority = "0"; }), NORMAL_PRIORITY_CLASS, 2, 1.0f, 1},
        {with([](Values& v) { v.priority = "1"; }), IDLE_PRIORITY_CLASS, 2, 1.0f, 1},
        {with([](Values& v) { v.priority = "6"; }), REALTIME_PRIORITY_CLASS, 2, 1.0f, 1},
        {with([](Values& v) { v.bubble = "-3"; }), NORMAL_PRIORITY_CLASS, 0, 0.0f, 1},
        {with([](Values& v) { v.bubble = "25"; }), NORMAL_PRIORITY_CLASS, 10, 10.0f, 1},
        {with([](Values& v) { v.bubble = "3"; }), NORMAL_PRIORITY_CLASS, 3, 2.0f, 1},
        {with([](Values& v) { v.bubble = "4"; }), NORMAL_PRIORITY_CLASS, 4, 4.0f, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Load(SettingsText(c.v)), 0);
        EXPECT_EQ(PriorityClass, c.priority);
        EXPECT_EQ(BubblePopLevel, c.bubbleLevel);
        EXPECT_FLOAT_EQ(BubblePopFactor, c.factor);
        EXPECT_EQ(ShowFps, c.showFps);
    }
}

TEST_F(SettingsTest, AccountFields) {
    struct Case {
        const char* user;
        const char* expected;
    };
    // An empty value stays empty, a value is cut at its first space, and 20 characters are cut to
    // 15. The user name and the password are given the same value, so both get the same treatment.
    const Case cases[] = {
        {"", ""},
        {"two words", "two"},
        {"abcdefghijklmnopqrst", "abcdefghijklmno"},
    };
    for (const Case& c : cases) {
        Values v;
        v.user = c.user;
        v.pass = c.user;
        ASSERT_EQ(Load(SettingsText(v)), 0);
        EXPECT_STREQ(HsUserName, c.expected);
        EXPECT_STREQ(HsPass, c.expected);
    }
    // With CR LF and no final line end, the password is the last bytes of the file and is still
    // read whole.
    Values v;
    v.pass = "lastline";
    ASSERT_EQ(Load(SettingsText(v, "\r\n", false)), 0);
    EXPECT_STREQ(HsPass, "lastline");
}

// The name is cut to at most 15 bytes without splitting a two-byte character. With 14 letters plus
// hyo (16 bytes), hyo is dropped. With 13 letters plus hyo (15 bytes), it is kept. Eight two-byte
// characters (16 bytes) become seven, and "x" plus eight becomes "x" plus seven. Twenty
// single-byte kana become 15.
TEST_F(SettingsTest, UserNameIsCutBeforeADoubleByteCharacter) {
    const std::string a = "\x82\xA0";    // "あ"
    const std::string hyo = "\x95\x5C";  // "表": its trail byte is a backslash
    struct Case {
        std::string user;
        std::string expected;
    };
    const Case cases[] = {
        {"abcdefghijklmn" + hyo, "abcdefghijklmn"},
        {"abcdefghijklm" + hyo, "abcdefghijklm" + hyo},
        {a + a + a + a + a + a + a + a, a + a + a + a + a + a + a},
        {"x" + a + a + a + a + a + a + a + a, "x" + a + a + a + a + a + a + a},
        {std::string(20, '\xB1'), std::string(15, '\xB1')},  // half-width kana: one byte each
    };
    for (const Case& c : cases) {
        Values v;
        v.user = c.user;
        ASSERT_EQ(Load(SettingsText(v)), 0);
        EXPECT_EQ(std::string(HsUserName), c.expected) << c.user;
    }
}

TEST_F(SettingsTest, ProtectedPasswordAndTheRewrittenTail) {
    const qv::protect::Protector protector(keys_.Path());
    const auto stored = protector.Protect("n3wPass");
    ASSERT_TRUE(stored);
    // The high-score client keeps the file up to the comma after "HSUSERNAME" and appends
    // the name and the protected password, without a final line end.
    std::string text = SettingsText(Values{}, "\r\n");
    // The file is kept through the comma after HSUSERNAME, then the name, the HSPASS key and the
    // protected value are appended without a line end.
    text = text.substr(0, text.find(',', text.find("HSUSERNAME")) + 1) + "angler\r\n[HSPASS]\r\n," +
           *stored;
    ASSERT_EQ(Load(text), 0);
    EXPECT_STREQ(HsUserName, "angler");
    EXPECT_STREQ(HsPass, "n3wPass");

    // Protected for another user: the empty password, no error.
    TestFolder otherUser(TestFolder::Role::kPlain);
    // Under another key folder the stored value cannot be unprotected; the password loads as empty
    // and no exception is raised.
    SetProtectFolder(otherUser.Path());
    ASSERT_EQ(Load(text), 0);
    EXPECT_STREQ(HsPass, "");
    SetProtectFolder(keys_.Path());
    Values tampered;
    // A value of the same length made of 'a' also unprotects to the empty password.
    tampered.pass = std::string(stored->size(), 'a');
    ASSERT_EQ(Load(SettingsText(tampered)), 0);
    EXPECT_STREQ(HsPass, "");
}

TEST_F(SettingsTest, TheClientsRewriteIsReadBackAndAFailedOneChangesNothing) {
    const qv::protect::Protector protector(keys_.Path());
    const auto stored = protector.Protect("issued-pw1");
    ASSERT_TRUE(stored);
    const std::string path = dir_ / "Setting.txt";
    // The key's name in a comment before its line, and a value line that lost its comma.
    const std::string commented =
        "// HSUSERNAME and HSPASS: the account\r\n" + SettingsText(Values{}, "\r\n");
    std::string commaless = SettingsText(Values{});
    commaless.replace(commaless.find(",angler"), 7, "angler");
    for (const std::string& text : {commented, commaless}) {
        dir_.Write("Setting.txt", text);
        // The mode is set to 0640 before the rewrite and checked after it, so the rewrite must
        // keep the file's permissions.
        chmod(path.c_str(), 0640);
        ASSERT_TRUE(RewriteAccountFile(path, "issued", *stored));
        // find("[HSUSERNAME]") skips the leading comment, which has no brackets. The kept prefix
        // therefore ends at the line after the key, and in the commaless case that comma-less
        // value line is replaced too.
        const std::size_t valueLine = text.find('\n', text.find("[HSUSERNAME]")) + 1;
        EXPECT_EQ(*dir_.Read("Setting.txt"),
                  text.substr(0, valueLine) + ",issued\r\n[HSPASS]\r\n," + *stored);
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        ASSERT_EQ(Load(*dir_.Read("Setting.txt")), 0);
        EXPECT_STREQ(HsUserName, "issued");
        EXPECT_STREQ(HsPass, "issued-pw1");
    }
    // No HSUSERNAME key line where the reader looks for it: the file stays byte for byte.
    std::string keyless = SettingsText(Values{});
    // The replacement has the same length, so only the key name changes.
    keyless.replace(keyless.find("[HSUSERNAME]"), 12, "[USERNAME]  ");
    dir_.Write("Setting.txt", keyless);
    EXPECT_FALSE(RewriteAccountFile(path, "issued", *stored));
    EXPECT_EQ(*dir_.Read("Setting.txt"), keyless);
    // A missing file also returns false.
    EXPECT_FALSE(RewriteAccountFile(dir_ / "Missing.txt", "issued", *stored));
}

TEST_F(SettingsTest, Failures) {
    std::int32_t line = 0;
    EXPECT_EQ(Load(SettingsText(Values{})), 0);
    // The file is removed and LoadSettings is called directly, because Load would write the file
    // again.
    std::remove((dir_ / "Setting.txt").c_str());
    try {
        TheGameSystem.LoadSettings();
        ADD_FAILURE() << "a missing file must fail";
    } catch (EXEP_BasicErrAtFileRead& e) {
        EXPECT_EQ(e.Record()->code, kReadErrOpen);
    }

    std::string swapped = SettingsText(Values{});
    const std::size_t a = swapped.find("[SHOWFPS]"), b = swapped.find("[FULLSCREEN]");
    swapped.replace(b, 12, "[SHOWFPS]   ");
    swapped.replace(a, 9, "[FULLSCREEN]");
    EXPECT_EQ(Load(swapped, &line), kReadErrKeyMismatch);
    EXPECT_EQ(line, 7);

    Values bad;
    bad.sound = "loud";
    // A non-numeric sound level and an empty domain both fail the scan and return -1.
    EXPECT_EQ(Load(SettingsText(bad)), -1);
    Values emptyDomain;
    emptyDomain.domain = "";
    EXPECT_EQ(Load(SettingsText(emptyDomain)), -1);

    std::string cut = SettingsText(Values{});
    // Thirteen bytes keep "[SOUNDLEVEL]" and its line end with nothing after, which gives
    // kReadErrNoNextLine. Cutting right before the key gives kReadErrEofAtKey.
    cut.resize(cut.find("[SOUNDLEVEL]") + 13);
    EXPECT_EQ(Load(cut), kReadErrNoNextLine);
    cut.resize(cut.find("[SOUNDLEVEL]"));
    EXPECT_EQ(Load(cut), kReadErrEofAtKey);
}

TEST_F(SettingsTest, SoundLevelIsKeptAsWritten) {
    Values v;
    v.sound = "256";
    // 256 is stored unchanged, with no clamping on load.
    ASSERT_EQ(Load(SettingsText(v)), 0);
    EXPECT_EQ(SoundLevel, 256);  // the sound manager looks at its low 8 bits
}

}  // namespace

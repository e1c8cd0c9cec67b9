/*
 * Tests a decoder that turns a packed .bfe file into a decoded copy under the requested name. Each
 * test puts .bfe bytes into a temporary folder, either built with MakeBfe or written by the packer
 * tool through the shell. Load then follows the loader's route: decode, guard the copy, read it
 * back. Its Result records the bytes, the code carried by a thrown read error, and whether the
 * copy still exists afterwards. Message boxes go to a recording backend so the tests can check the
 * error reports.
 */
#include "base/BfeDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "BuildKeys.h"
#include "base/TempFileGuard.h"
#include "platform/ui/MessageBox.h"
#include "support/BfeBytes.h"
#include "support/TestFolder.h"

namespace {

using qv::test::BfeShape;
using qv::test::MakeBfe;
using qv::test::TestFolder;

class BfeDecoderTest : public testing::Test {
  protected:
    // The recording backend is installed before each test and removed after it, so any box the
    // decoder shows during the test is captured.
    void SetUp() override { qv::ui::SetMessageBoxBackend(&boxes_); }
    void TearDown() override { qv::ui::SetMessageBoxBackend(nullptr); }

    // The loader's route: decode, guard, read the copy. Returns the copy's bytes or the code.
    struct Result {
        // Empty when the decoder threw or when the requested name could not be opened afterwards.
        std::optional<std::string> bytes;
        // Stays 0 on success; set to -1 when the caught error carries no record.
        std::int32_t code = 0;
        bool copyLeft = false;
    };
    Result Load(const std::string& requested) {
        Result result;
        char path[kMaxPath];
        // The requested name is resolved inside the test's temporary folder, so "Bad.txt" looks
        // for Bad.bfe beside it.
        std::snprintf(path, sizeof path, "%s%s", dir_.Path().c_str(), requested.c_str());
        try {
            // The guard's scope ends with the try block, before copyLeft is checked. The test
            // therefore sees whether the copy outlived the guard, whether the decode succeeded or
            // threw.
            TempFileGuard guard;
            TheBfeDecoder.MakeDecodedTempFile(path, sizeof path);
            // The guard only takes the path after a successful decode, so a throwing decode leaves
            // it with nothing set.
            guard.Set(path);
            result.bytes = ReadWhole(path);
        } catch (EXEP_BasicErrAtFileRead& e) {
            result.code = e.Record() ? e.Record()->code : -1;
        }
        // Checked for every outcome, including after an exception.
        result.copyLeft = dir_.Exists(requested);
        return result;
    }
    static std::optional<std::string> ReadWhole(const char* path) {
        std::ifstream in(path, std::ios::binary);
        // An unopenable file gives nullopt, which is distinct from an empty file that gives an
        // empty string.
        if (!in) return std::nullopt;
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    TestFolder dir_;
    qv::ui::RecordingMessageBoxes boxes_;
};

TEST_F(BfeDecoderTest, PackerOutputDeciphersToTheSameBytesAndTheCopyGoes) {
    // The plain source lives outside the temporary folder so that the copy is the only file there.
    TestFolder source(TestFolder::Role::kPlain);
    std::string bytes;
    // Because 37 is odd, i*37 & 0xFF runs through all 256 byte values in each block of 256, so
    // every byte value is packed. A CRLF and an unterminated line are appended after the 1000
    // bytes.
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>((i * 37) & 0xFF);
    bytes += "\r\nlast line without newline";
    source.Write("GeneralObjectList.txt", bytes);
    // The key is wrapped in single quotes so the shell passes it as one argument.
    const std::string command = std::string(QV_BFE_PACK) + " '" + qv::keys::kAssetKey + "' " +
                                (source / "GeneralObjectList.txt") + " " +
                                (dir_ / "GeneralObjectList.bfe");
    ASSERT_EQ(std::system(command.c_str()), 0);

    const Result result = Load("GeneralObjectList.txt");
    ASSERT_TRUE(result.bytes);
    EXPECT_EQ(*result.bytes, bytes);
    EXPECT_FALSE(result.copyLeft);
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(BfeDecoderTest, PackerRefusesBadArguments) {
    TestFolder source(TestFolder::Role::kPlain);
    source.Write("a.txt", "x");
    const std::string in = source / "a.txt";
    const std::string out = dir_ / "a.bfe";
    const std::string pack = std::string(QV_BFE_PACK) + " ";
    // There are three bad calls: a short key, an extra fourth argument that names a parent folder,
    // and a missing output path. Each must exit non-zero, with stderr silenced, and none may leave
    // a.bfe behind.
    EXPECT_NE(std::system((pack + "short " + in + " " + out + " 2>/dev/null").c_str()), 0);
    EXPECT_NE(
        std::system((pack + qv::keys::kAssetKey + " " + in + " " + out + " ../evil.txt 2>/dev/null")
                        .c_str()),
        0);
    EXPECT_NE(std::system((pack + qv::keys::kAssetKey + " " + in + " 2>/dev/null").c_str()), 0);
    EXPECT_FALSE(dir_.Exists("a.bfe"));
}

TEST_F(BfeDecoderTest, StoredLengthDecidesTheCopysLength) {
    // The body holds 8 bytes but the stored length is 5, so the copy is cut to exactly "12345".
    dir_.Write("Short.bfe", MakeBfe({"12345678", "Short.txt", 5}));
    const Result result = Load("Short.txt");
    ASSERT_TRUE(result.bytes);
    EXPECT_EQ(*result.bytes, "12345");
}

TEST_F(BfeDecoderTest, StoredLengthBeyondTheBodyGivesWhatTheBodyHolds) {
    dir_.Write("Long.bfe", MakeBfe({"abc", "Long.txt", 100000}));
    const Result result = Load("Long.txt");
    ASSERT_TRUE(result.bytes);
    EXPECT_EQ(result.bytes->substr(0, 3), "abc");
    // A length of 100000 exceeds the body, so the copy is the whole decoded body: one 8-byte
    // padded block that starts with "abc".
    EXPECT_EQ(result.bytes->size(), 8u);  // one padded block
}

TEST_F(BfeDecoderTest, OtherStoredNameLeavesTheRequestedNameMissing) {
    dir_.Write("Asked.bfe", MakeBfe({"data", "Other.txt"}));
    const Result result = Load("Asked.txt");
    // The decoder writes Other.txt, as the next check shows, so reading Asked.txt finds nothing.
    EXPECT_FALSE(result.bytes) << "the loader's open of the requested name then fails";
    EXPECT_TRUE(dir_.Exists("Other.txt"));
}

TEST_F(BfeDecoderTest, BrokenFilesRaiseCodeOneAndShowOneBox) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"8 bytes", std::vector<std::uint8_t>(8, 0x41)},
        {"header and half a name", std::vector<std::uint8_t>(100, 0x41)},
        {"name without zero byte", MakeBfe({"x", "", -1, false})},
        {"name with a folder", MakeBfe({"x", "../escape.txt"})},
        {"empty name", MakeBfe({"x", ""})},
    };
    // The record is consumed by the report, so the code shows as the box's reason.
    const std::string openReason = "ｴﾗｰの理由 ⇒ ﾌｧｲﾙを開けませんでした。";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorded boxes are cleared before each case, so the expected count of one applies to
        // that case alone.
        boxes_.Clear();
        // Every case reuses the name Bad.bfe, overwriting the previous bytes.
        dir_.Write("Bad.bfe", c.bytes);
        const Result result = Load("Bad.txt");
        // The record is consumed by the report, so no case carries a code in the caught error.
        EXPECT_EQ(result.code, -1);
        ASSERT_EQ(boxes_.Shown().size(), 1u);
        EXPECT_NE(boxes_.Shown()[0].text.find(openReason), std::string::npos)
            << boxes_.Shown()[0].text;
        EXPECT_FALSE(result.bytes);
    }
    boxes_.Clear();
    // With no .bfe file present at all, the box must name the missing Missing.bfe and give the
    // same open-failure reason.
    const Result missing = Load("Missing.txt");
    EXPECT_EQ(missing.code, -1);
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_NE(boxes_.Shown()[0].text.find("Missing.bfe"), std::string::npos);
    EXPECT_NE(boxes_.Shown()[0].text.find(openReason), std::string::npos);
}

}  // namespace

/*
 * Tests reading key-and-value definition files and the errors that reading raises. ReadTwoKeys
 * writes a file and reads two keys with ReadKeyValue. It turns a caught EXEP_BasicErrAtFileRead
 * into an Outcome: code, line, last key, converted-field count for a scan failure, and message.
 * The table fixes how comment, blank, key and value lines are told apart. Other tests fix each
 * code's message text, a fatal report that shows its box once but shuts down each time, and
 * StripNewline's return values.
 */
#include "base/ReadError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ui/MessageBox.h"
#include "support/TestFolder.h"

namespace {

using qv::test::TestFolder;

// Reads the keys of a small two-key format and returns the raised error, if any.
struct Outcome {
    bool raised = false;
    std::int32_t code = 0;
    std::int32_t line = 0;
    // Stays "(none)" when the record holds no key.
    std::string lastKey = "(none)";
    int converted = -2;  // -2: not a scan failure
    std::string message;
};

Outcome ReadTwoKeys(const TestFolder& dir, const std::string& content) {
    dir.Write("def.txt", content);
    const std::string path = dir / "def.txt";
    // file and info are locals and info.file points at file, so the caught record is read only
    // inside the handler.
    NUV_File file(path.c_str(), "rt", 3);
    ParseFileInfo info;
    info.fileName = path;
    info.file = &file;
    Outcome out;
    try {
        int a = 0;
        char name[64];
        // The width 63 in ",%63s" leaves room in name's 64 chars for the terminating NUL.
        ReadKeyValue(file, info, "ALPHA", ",%d", &a);
        ReadKeyValue(file, info, "BETA", ",%63s", name);
    } catch (EXEP_BasicErrAtFileRead& e) {
        out.raised = true;
        const ParseFileInfo* r = e.Record();
        out.code = r->code;
        out.line = r->lineNumber;
        if (r->lastKey) out.lastKey = *r->lastKey;
        // A scan failure's record is a PFI_ScanfFormErr, which adds the number of fields converted
        // before the failure.
        if (const auto* s = dynamic_cast<const PFI_ScanfFormErr*>(r)) out.converted = s->converted;
        out.message = e.MessageText();
    }
    return out;
}

TEST(DefinitionReading, ErrorsAsATable) {
    struct Case {
        const char* what;
        std::string content;
        bool raised;
        std::int32_t code;
        std::int32_t line;
        const char* lastKey;
        int converted;
    };
    // While looking for a key, the reader skips // lines and blank lines, and a key matches
    // anywhere in its line. The line after a key is its value line, with no skipping. A line
    // holding one space is a key line, and a NUL ends a line early, so "[AL" holds no key. Line
    // numbers count comment lines: "// c", "[ALPHA]", ",5", "[BETA]" ends on 4.
    const Case cases[] = {
        {"comments, blanks, bracketed keys", "// c\n\n[ALPHA]\n,5\n// c\n\nBETA\n,name\n", false, 0,
         0, "(none)", -2},
        {"key inside a longer word", "xxALPHAxx\n,5\nTHEBETAKEY\n,n\n", false, 0, 0, "(none)", -2},
        {"only comments", "// one\n\n// two\n", true, 2, 0, "(none)", -2},
        {"empty file", "", true, 2, 0, "(none)", -2},
        {"keys swapped", "[BETA]\n,n\n[ALPHA]\n,5\n", true, 4, 1, "(none)", -2},
        {"comment taken as the value line", "[ALPHA]\n// no\n[BETA]\n,n\n", true, 0, 2, "ALPHA", 0},
        {"value without its comma", "[ALPHA]\n5\n", true, 0, 2, "ALPHA", 0},
        {"ends after a key line", "// c\n[ALPHA]\n,5\n[BETA]\n", true, 5, 4, "BETA", -2},
        {"ends after a key line without newline", "[ALPHA]", true, 5, 1, "ALPHA", -2},
        {"blank-space line is a key line", "[ALPHA]\n,1\n \n", true, 4, 3, "ALPHA", -2},
        {"empty value line", "[ALPHA]\n\n", true, 0, 2, "ALPHA", 0},
        {"CR LF file", "// c\r\n\r\n[ALPHA]\r\n,5\r\n[BETA]\r\n,n\r\n", false, 0, 0, "(none)", -2},
        {"NUL byte in a key line", std::string("[AL\0PHA]\n,5\n", 12), true, 4, 1, "(none)", -2},
    };
    TestFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome out = ReadTwoKeys(dir, c.content);
        EXPECT_EQ(out.raised, c.raised);
        if (!c.raised) continue;
        // For a scan failure the row's code is not compared; its line, key and converted count
        // are.
        if (c.converted == -2) {
            EXPECT_EQ(out.code, c.code);
        }
        EXPECT_EQ(out.line, c.line);
        EXPECT_EQ(out.lastKey, c.lastKey);
        EXPECT_EQ(out.converted, c.converted);
    }
}

TEST(DefinitionReading, OverlongLinesAreCutNotOverrun) {
    TestFolder dir;
    // Text after a key, and a value longer than the 63 characters ",%63s" reads, stop neither
    // read.
    std::string longKey =
        "[ALPHA]" + std::string(600, 'k') + "\n,5\n[BETA]\n," + std::string(600, 'n') + "\n";
    const Outcome out = ReadTwoKeys(dir, longKey);
    EXPECT_FALSE(out.raised);
    // A key pushed past the 255th character is not seen.
    const Outcome hidden = ReadTwoKeys(dir, std::string(300, ' ') + "[ALPHA]\n,5\n");
    EXPECT_TRUE(hidden.raised);
    EXPECT_EQ(hidden.code, kReadErrKeyMismatch);
}

TEST(ReadErrorMessage, ExactTextsPerCode) {
    // Codes 0 and 9 share one text; 8 has its own.
    const std::pair<std::int32_t, const char*> reasons[] = {
        {1, "ﾌｧｲﾙを開けませんでした。"},
        {2, "ｺﾒﾝﾄ行の読み込み中にﾌｧｲﾙ終端に達しました。"},
        {3, "ｺﾒﾝﾄ行の読み込み中にﾌｧｲﾙ読み込みｴﾗｰが発生しました。"},
        {4, "ﾄｰｸﾝﾌﾞﾛｯｸの記述不一致。"},
        {5, "該当ﾌﾟﾛｯｸ要素直後の行を読み込み中にｴﾗｰが発生しました。"},
        {6, "ﾃﾝﾌﾟﾚｰﾄﾌｧｲﾙ名の記述が正しくありません。"},
        {7, "ﾌﾟﾚｲﾔｰ関連ｵﾌﾞｼﾞｪｸﾄの作成中にｴﾗｰが発生しました。"},
        {101, "ﾃｸｽﾁｬｵﾌﾞｼﾞｪｸﾄの作成中にｴﾗｰが発生しました。"},
        {102, "ﾃｸｽﾁｬﾘｿｰｽｵﾌﾞｼﾞｪｸﾄの作成中にｴﾗｰが発生しました。"},
        {0, "不明です。"},
        {8, "値が範囲外です。"},
        {9, "不明です。"},
    };
    for (const auto& [code, reason] : reasons) {
        SCOPED_TRACE(code);
        ParseFileInfo info;
        info.fileName = "/game/Setting.txt";
        info.lineNumber = 7;
        info.lastKey = "SOUNDLEVEL";
        std::strcpy(info.lastLine, ",abc\n");
        try {
            RaiseReadError(info, code);
        } catch (EXEP_BasicErrAtFileRead& e) {
            // The line number is padded to three places and the last buffer is shown without its
            // newline.
            EXPECT_EQ(e.MessageText(),
                      std::string(
                          "「/game/Setting.txt」\nﾌｧｲﾙを読み込み中にｴﾗｰが発生しました。\n\n行番号 "
                          "⇒\t\t  7\n"
                          "最終ﾌﾞﾛｯｸ要素 ⇒\t  「 SOUNDLEVEL 」\n最終読み込みﾊﾞｯﾌｧ ⇒ 「 ,abc "
                          "」\n\nｴﾗｰの理由 ⇒ ") +
                          reason);
        }
    }
}

TEST(ReadErrorMessage, ScanFailureAndNoKeyYet) {
    TestFolder dir;
    const Outcome scan = ReadTwoKeys(dir, "[ALPHA]\n5\n");
    // A scan failure's message adds the count of fields read before it and gives a reason of its
    // own in place of the code's.
    EXPECT_NE(scan.message.find("「 5 」\n\n直前に成功した読み込み要素数 ⇒ 0\n\nｴﾗｰの理由 ⇒ "
                                "ﾌﾞﾛｯｸ内のﾃﾞｰﾀ数が少ない、もしくはﾃﾞｰﾀ型の不一致。"),
              std::string::npos)
        << scan.message;
    const Outcome none = ReadTwoKeys(dir, "// only\n");
    EXPECT_NE(none.message.find("行番号 ⇒\t\t  0\n最終ﾌﾞﾛｯｸ要素 ⇒\t  「 (null) 」"),
              std::string::npos)
        << none.message;
}

TEST(ReadErrorReport, ShowsTheBoxOnceAndShutsDownEachTime) {
    qv::ui::RecordingMessageBoxes boxes;
    qv::ui::SetMessageBoxBackend(&boxes);
    // Static, so the captureless lambda can reach it; reset here because a static keeps its value
    // across repeated runs.
    static int shutdowns = 0;
    shutdowns = 0;
    SetFatalReadErrorShutdown([] { ++shutdowns; });
    ParseFileInfo info;
    info.fileName = "x.txt";
    try {
        RaiseReadError(info, kReadErrOpen);
    } catch (EXEP_BasicErrAtFileRead& e) {
        ReportFatalFileReadError(e);
        ReportFatalFileReadError(e);  // an outer handler seeing the same error again
    }
    // One box for two reports of one error, while the shutdown hook ran for both.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "ﾌｧｲﾙ読み込み時ｴﾗｰ");
    EXPECT_EQ(boxes.Shown()[0].style, MB_OK | MB_ICONHAND);
    EXPECT_EQ(shutdowns, 2);
    // Both hooks go back to nullptr so later tests don't reach this test's recorder and counter.
    SetFatalReadErrorShutdown(nullptr);
    qv::ui::SetMessageBoxBackend(nullptr);
}

TEST(StripNewline, Cases) {
    char withNewline[] = "abc\n";
    char without[] = "abc";
    char empty[] = "";
    // 1 after removing a trailing newline, 0 when there is none (an empty string included), −1 for
    // a null pointer.
    EXPECT_EQ(StripNewline(withNewline), 1);
    EXPECT_STREQ(withNewline, "abc");
    EXPECT_EQ(StripNewline(without), 0);
    EXPECT_EQ(StripNewline(empty), 0);
    EXPECT_EQ(StripNewline(nullptr), -1);
}

}  // namespace

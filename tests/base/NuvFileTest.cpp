/*
 * Tests the file wrapper. It covers fopen-style mode strings, the per-object text or binary
 * setting that reads and writes check, ReadLines with its advance count deciding whether the
 * position moves, line truncation and embedded NUL bytes, Reopen, the state left after a failure,
 * and ExtractFileName. Each test works in its own TestFolder. stderr is captured where a refused
 * mode or a failed reopen prints an error.
 */
#include "base/NuvFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/TestFolder.h"

namespace {

using qv::test::TestFolder;

// `accepted` says whether Open succeeds. `access` and `binary` are the flags expected once the
// file is open.
struct ModeCase {
    const char* mode;
    bool accepted;
    std::uint32_t access;
    bool binary;
};

TEST(NuvFileMode, AcceptsTheStandardFormsAndRefusesTheRest) {
    // A mode starts with r, w or a. A + is allowed only directly after that letter, and t or b may
    // follow. Letters such as c, n, S, R and T are accepted, but x is not. Eight letters are
    // refused.
    const ModeCase cases[] = {
        {"rt", true, NUV_File::kRead, false},
        {"rb", true, NUV_File::kRead, true},
        {"wb", true, NUV_File::kWrite, true},
        {"wt", true, NUV_File::kWrite, false},
        {"r", true, NUV_File::kRead, false},
        {"r+b", true, NUV_File::kRead | NUV_File::kWrite, true},
        {"a+", true, NUV_File::kAppend | NUV_File::kRead, false},
        {"wbcnSRT", true, NUV_File::kWrite, true},
        {"wbt", true, NUV_File::kWrite, false},  // the later of t and b wins
        {"+r", false, 0, false},
        {"rb+", false, 0, false},
        {"rx", false, 0, false},
        {"wx", false, 0, false},
        {"", false, 0, false},
        {"xb", false, 0, false},
        {"wbtbtbtb", false, 0, false},  // longer than 7 letters
    };
    TestFolder dir;
    dir.Write("exists.txt", "x\n");
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        // Read modes need an existing file. Every other mode creates new.txt, which is deleted
        // after each accepted case so a refused case can check that nothing was created.
        const std::string name = c.mode[0] == 'r' ? dir / "exists.txt" : dir / "new.txt";
        NUV_File file;
        testing::internal::CaptureStderr();
        const bool opened = file.Open(name.c_str(), c.mode);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, c.accepted);
        if (c.accepted) {
            EXPECT_STREQ(file.Mode(), c.mode);
            EXPECT_EQ(file.Access(), c.access);
            EXPECT_EQ(file.IsBinary(), c.binary);
            file.Close();
            std::remove((dir / "new.txt").c_str());
        } else {
            // A refused mode prints this error text on stderr.
            EXPECT_NE(err.find("OpenModeStrフォーマットエラー"), std::string::npos);
            EXPECT_FALSE(file.IsOpen());
            EXPECT_FALSE(dir.Exists("new.txt")) << "a refused mode must not touch the file system";
        }
    }
}

TEST(NuvFile, TextModeObjectRefusesBinaryAndBack) {
    TestFolder dir;
    dir.Write("a.txt", "line\n");
    // The third constructor argument is the advance count that ReadLines uses.
    NUV_File text((dir / "a.txt").c_str(), "r", 3);
    char buf[16];
    // A text-mode object refuses binary reads by returning 0. A binary-mode object refuses
    // ReadLines and WriteString by returning false.
    EXPECT_EQ(text.ReadBinary(buf, sizeof buf), 0u);
    EXPECT_TRUE(text.ReadLines(1, buf, sizeof buf));
    EXPECT_STREQ(buf, "line\n");

    NUV_File binary((dir / "a.txt").c_str(), "rb", 3);
    EXPECT_FALSE(binary.ReadLines(1, buf, sizeof buf));
    EXPECT_FALSE(binary.WriteString("x"));
    EXPECT_EQ(binary.ReadBinary(buf, 4), 4u);
}

TEST(NuvFile, ReadLinesFollowsTheAdvanceRule) {
    TestFolder dir;
    dir.Write("a.txt", "first %d %s\r\nsecond\nlast");
    char line[64];
    // With advance 0, ReadLines reads the same line again and the position stays at 0. With 3,
    // each call moves on to the next line.
    NUV_File still((dir / "a.txt").c_str(), "rt", 0);
    ASSERT_TRUE(still.ReadLines(1, line, sizeof line));
    EXPECT_STREQ(line, "first %d %s\n");  // CR LF folded, '%' untouched
    ASSERT_TRUE(still.ReadLines(1, line, sizeof line));
    EXPECT_STREQ(line, "first %d %s\n");
    EXPECT_EQ(still.Position(), 0);

    NUV_File moving((dir / "a.txt").c_str(), "rt", 3);
    ASSERT_TRUE(moving.ReadLines(1, line, sizeof line));
    ASSERT_TRUE(moving.ReadLines(1, line, sizeof line));
    EXPECT_STREQ(line, "second\n");
    EXPECT_FALSE(moving.IsEof());
    // The last line has no newline, and reading it reaches end of file. Every ReadLines after that
    // returns false.
    ASSERT_TRUE(moving.ReadLines(1, line, sizeof line));
    EXPECT_STREQ(line, "last");
    EXPECT_TRUE(moving.IsEof());
    EXPECT_FALSE(moving.ReadLines(1, line, sizeof line));
    EXPECT_STREQ(line, "last") << "a refused read leaves the buffer alone";
}

TEST(NuvFile, ReadLinesOnEmptyFileAndNullOut) {
    TestFolder dir;
    dir.Write("empty.txt", "");
    dir.Write("two.txt", "a\nb\n");
    NUV_File empty((dir / "empty.txt").c_str(), "rt", 3);
    // A null output of size 0 still consumes a line when one exists and returns true, as the next
    // read gets "b". On an empty file it returns false.
    EXPECT_FALSE(empty.ReadLines(1, nullptr, 0));

    NUV_File two((dir / "two.txt").c_str(), "rt", 3);
    char line[8];
    EXPECT_TRUE(two.ReadLines(1, nullptr, 0));
    EXPECT_TRUE(two.ReadLines(1, line, sizeof line));
    EXPECT_STREQ(line, "b\n");
}

TEST(NuvFile, LongLinesAndNulBytesStayInsideTheBuffer) {
    TestFolder dir;
    std::string content(1000, 'x');
    content += "\n";
    // The first line is 1000 characters long, and the second holds a NUL byte inside it.
    content += std::string("ab\0cd\n", 6);
    dir.Write("long.txt", content);
    NUV_File file((dir / "long.txt").c_str(), "rt", 3);
    char line[16];
    // The '#' fill makes a strlen of 15 prove that a terminator was written at index 15 of the
    // 16-byte buffer.
    std::memset(line, '#', sizeof line);
    ASSERT_TRUE(file.ReadLines(1, line, sizeof line));
    EXPECT_EQ(std::strlen(line), 15u);
    // The rest of the long line is dropped, since this read returns the next line, and the
    // embedded NUL ends the string at "ab".
    ASSERT_TRUE(file.ReadLines(1, line, sizeof line));
    EXPECT_STREQ(line, "ab");
    EXPECT_TRUE(file.IsEof());
}

TEST(NuvFile, ReopenTurnsAWrittenCopyIntoATextReader) {
    TestFolder dir;
    const std::string name = dir / "copy.txt";
    // Written in binary mode. Reopen with a null name then keeps the file name and reads the same
    // file as text from position 0.
    NUV_File file(name.c_str(), "wb", 3);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.WriteBinary("k\nv\n", 4), 4u);
    EXPECT_EQ(file.Position(), 4);
    ASSERT_TRUE(file.Reopen(nullptr, "rt"));
    EXPECT_STREQ(file.FileName(), name.c_str());
    EXPECT_EQ(file.Position(), 0);
    char line[8];
    ASSERT_TRUE(file.ReadLines(1, line, sizeof line));
    EXPECT_STREQ(line, "k\n");
}

TEST(NuvFile, FailedOpensAndReopensLeaveAClosedObject) {
    TestFolder dir;
    testing::internal::CaptureStderr();
    // A failed open leaves the object closed, but the advance is still set and ErrorText holds the
    // placeholder string.
    NUV_File missing((dir / "missing.txt").c_str(), "rt", 3);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.Advance(), 3u) << "the constructor sets advance whether or not it opened";
    EXPECT_STREQ(missing.ErrorText(), "**ERROR STRING** \n");

    dir.Write("a.txt", "x");
    NUV_File file((dir / "a.txt").c_str(), "rt", 3);
    EXPECT_FALSE(file.Reopen(nullptr, "q")) << "a bad mode is refused before the stream is touched";
    EXPECT_TRUE(file.IsOpen());
    // When the stream itself fails to reopen, the object closes and its name is cleared. Close,
    // IsEof and GetLength still answer afterwards, with true, true and 0.
    EXPECT_FALSE(file.Reopen((dir / "no/such/folder.txt").c_str(), "rt"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("再オープンに失敗 : "), std::string::npos);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_STREQ(file.FileName(), "");
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(file.IsEof());
    EXPECT_EQ(file.GetLength(), 0);
}

TEST(NuvFile, WriteStringInTextMode) {
    TestFolder dir;
    {
        NUV_File log((dir / "Debug.txt").c_str(), "wt", 3);
        EXPECT_TRUE(log.WriteString("[ DeviceCapsReport ]\n"));
        EXPECT_TRUE(log.WriteString("100%\n"));
        // "%" is written literally, and the 21 + 5 bytes give 26, so no newline is expanded.
        EXPECT_EQ(log.Position(), 26);
        EXPECT_EQ(log.GetLength(), 26);
    }
    // The inner scope has ended the object's life, so the text has been written before it is read
    // back.
    EXPECT_EQ(*dir.Read("Debug.txt"), "[ DeviceCapsReport ]\n100%\n");
}

TEST(ExtractFileName, Cases) {
    char out[32] = "untouched";
    const char* path = "Data/Template/Fish01.txt";
    // Returns a pointer into `path` just past the last separator, 14 characters in for
    // "Data/Template/", and copies that name into `out`.
    EXPECT_EQ(ExtractFileName(path, out, sizeof out, '/'), path + 14);
    EXPECT_STREQ(out, "Fish01.txt");
    const char* bare = "Fish01.txt";
    EXPECT_EQ(ExtractFileName(bare, out, sizeof out, '/'), bare);
    EXPECT_STREQ(out, "Fish01.txt");
    std::strcpy(out, "untouched");
    // "README" gives null and leaves `out` alone, unlike the bare "Fish01.txt" above, which comes
    // back whole. A null path also gives null.
    EXPECT_EQ(ExtractFileName("README", out, sizeof out, '/'), nullptr);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(ExtractFileName(nullptr, out, sizeof out, '/'), nullptr);
    char small[4];
    // A name longer than the buffer is cut to size minus 1 characters, and the call still returns
    // a non-null pointer.
    EXPECT_NE(ExtractFileName("a/longname.txt", small, sizeof small, '/'), nullptr);
    EXPECT_STREQ(small, "lon");
}

}  // namespace

#include "platform/text/Cp932.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qv::text;
constexpr std::size_t npos = std::string_view::npos;

// "表示" in code page 932: the trail byte of 表 is 0x5C, a backslash.
const std::string kHyouji = "\x95\x5C\x8E\xA6";

TEST(Cp932Conversion, RoundTripsJapaneseText) {
    struct Case {
        const char* utf8;
        std::string cp932;
    };
    const Case cases[] = {
        {"表示", kHyouji},
        {"ソポ", "\x83\x5C\x83\x7C"},
        {"ｴﾗｰ", "\xB4\xD7\xB0"},      // half-width katakana are single bytes
        {"～①", "\x81\x60\x87\x40"},  // mapped as code page 932, not Shift_JIS
        {"Quorvanta 1.0", "Quorvanta 1.0"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8) << c.utf8;
    }
}

TEST(Cp932Conversion, ConvertsLongText) {
    std::string utf8;
    std::string cp932;
    for (int i = 0; i < 2000; ++i) {
        utf8 += "表示a";
        cp932 += kHyouji + "a";
    }
    EXPECT_EQ(Utf8ToCp932(utf8), cp932);
    EXPECT_EQ(Cp932ToUtf8(cp932), utf8);
}

TEST(Cp932Conversion, RefusesInvalidInput) {
    EXPECT_EQ(Cp932ToUtf8("ab\x95"), std::nullopt);                 // cut double-byte character
    EXPECT_EQ(Cp932ToUtf8("\x81\x20"), std::nullopt);               // invalid trail byte
    EXPECT_EQ(Utf8ToCp932("\xFF\xFE"), std::nullopt);               // not UTF-8
    EXPECT_EQ(Utf8ToCp932("\xE8\xA1"), std::nullopt);               // cut UTF-8 sequence
    EXPECT_EQ(Utf8ToCp932("fish \xF0\x9F\x90\x9F"), std::nullopt);  // no such character in 932
}

TEST(Cp932Walk, KnowsLeadBytes) {
    for (int c = 0; c < 256; ++c) {
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        EXPECT_EQ(IsCp932LeadByte(static_cast<unsigned char>(c)), lead) << c;
    }
    const std::string s = "a" + kHyouji + "\xB4\x95";  // ends in a lone lead byte
    // Read at each byte offset (the walk itself only visits 0, 1, 3, 5 and 6).
    const std::size_t expected[] = {1, 2, 1, 2, 1, 1, 1, 0, 0};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(Cp932CharLength(s, i), expected[i]) << i;
    }
}

TEST(Cp932Walk, FindsOnlyWholeSingleByteCharacters) {
    struct Case {
        std::string text;
        char c;
        std::size_t first;
        std::size_t last;
    };
    const Case cases[] = {
        {kHyouji, '\\', npos, npos},
        {"Data\\" + kHyouji + ".txt", '\\', 4, 4},
        {"a\\" + kHyouji + "\\b", '\\', 1, 6},
        {"\x83\x5C\x83\x7C|", '|', 4, 4},
        {"\x83\x7C", '|', npos, npos},
        {"x,\x95\x5C,y", ',', 1, 4},
        {"", ',', npos, npos},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp932FindFirst(c.text, c.c), c.first) << c.text;
        EXPECT_EQ(Cp932FindLast(c.text, c.c), c.last) << c.text;
    }
}

TEST(Cp932Walk, TruncatesOnCharacterBoundaries) {
    const std::string s = "ab" + kHyouji + "c";  // a b 表 示 c
    const std::size_t expected[] = {0, 1, 2, 2, 4, 4, 6, 7, 7, 7};
    for (std::size_t max = 0; max < std::size(expected); ++max) {
        EXPECT_EQ(Cp932TruncateLength(s, max), expected[max]) << max;
    }
}

}  // namespace

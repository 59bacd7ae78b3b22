// SPDX-License-Identifier: MIT
#include "codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DecodeCase {
    const char *name;
    bool utf8;
    std::string bytes;
    std::u16string text;
};

TEST(CodePage, DecodesBothEncodingsAndReplacesMalformedInput) {
    const DecodeCase cases[] = {
        {"empty cp932", false, "", u""},
        {"ascii", false, "title", u"title"},
        {"kanji and kana", false, "\x93\xfa\x96\x7b\xb1", u"日本ｱ"},
        {"backslash and tilde stay ascii", false, "\\~", u"\\~"},
        {"truncated lead byte", false, "a\x93", u"a\uFFFD"},
        {"undefined single byte", false, "\xa0z", u"\uFFFDz"},
        {"empty utf8", true, "", u""},
        {"utf8 text", true, "\xe6\x97\xa5\xe6\x9c\xac", u"日本"},
        {"astral", true, "\xf0\x9f\x8e\xb5", u"\U0001F3B5"},
        {"truncated sequence", true, "a\xe6\x97", u"a\uFFFD"},
        {"stray continuation", true, "\x80z", u"\uFFFDz"},
        {"overlong", true, "\xc0\xaf", u"\uFFFD\uFFFD"},
        {"encoded surrogate", true, "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", true, "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"zero byte kept", true, std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.utf8 ? Utf8ToUtf16(c.bytes) : Cp932ToUtf16(c.bytes), c.text);
    }
}

// Counted as bytes not read, as the list and show report them. Code page 932 is glibc's table:
// it has no character for 0x80, 0xA0 or 0xFD to 0xFF, which Windows's table decodes.
TEST(CodePage, CountsTheBytesThatDoNotDecode) {
    struct Case {
        const char *name;
        std::string bytes;
        std::size_t cp932;
        std::size_t utf8;
    };
    const Case cases[] = {
        {"ascii", "title=A", 0, 0},
        {"code page 932 text", "\x93\xfa\x96\x7b\xb1", 0, 4},
        {"UTF-8 text valid in both", "\xe6\x97\xa5\xe6\x9c\xac", 0, 0},
        {"UTF-8 text that is not code page 932", "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88", 2, 0},
        {"0x80", "a\x80", 1, 1},
        {"0xA0", "\xa0", 1, 1},
        {"0xFD to 0xFF", "\xfd\xfe\xff", 3, 3},
        {"U+0080 and U+00A0 in UTF-8", "\xc2\x80\xc2\xa0", 2, 0},
        {"lead byte before a line feed", "\x93\n\x93", 2, 2},
        {"overlong UTF-8", "\xc0\xaf", 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cp932UndecodableBytes(c.bytes), c.cp932);
        EXPECT_EQ(Utf8UndecodableBytes(c.bytes), c.utf8);
    }
}

TEST(CodePage, EncodesWithQuestionMarkForWhatCp932CannotHold) {
    EXPECT_EQ(Utf16ToCp932(u""), "");
    EXPECT_EQ(Utf16ToCp932(u"日本ｱa"),
              "\x93\xfa\x96\x7b\xb1"
              "a");
    EXPECT_EQ(Utf16ToCp932(u"a\u00e9b"), "a?b");
    EXPECT_EQ(Utf16ToCp932(u"\U0001F3B5x"), "?x");  // one '?' for a whole surrogate pair
    EXPECT_EQ(Utf16ToCp932(std::u16string(u"\xD800x", 2)), "?x");

    EXPECT_EQ(Utf16ToUtf8(u"日\U0001F3B5"), "\xe6\x97\xa5\xf0\x9f\x8e\xb5");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(u"\xDC00\xD800", 2)), "\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(CodePage, RoundTripsLongMixedText) {
    std::u16string text;
    for (int i = 0; i < 5000; ++i)
        text += u"曲名ﾃｽﾄ-";
    EXPECT_EQ(Cp932ToUtf16(Utf16ToCp932(text)), text);
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
}

TEST(CodePage, PrefixesEndOnCharacterBoundaries) {
    const std::string sjis = "a\x93\xfa\x96\x7b";  // a 日 本
    EXPECT_EQ(Cp932PrefixLength(sjis, 0), 0u);
    EXPECT_EQ(Cp932PrefixLength(sjis, 2), 1u);
    EXPECT_EQ(Cp932PrefixLength(sjis, 3), 3u);
    EXPECT_EQ(Cp932PrefixLength(sjis, 100), 5u);
    EXPECT_EQ(Cp932PrefixLength("a\x93", 100), 2u);  // a truncated text is its own limit

    const std::string utf8 = "a\xe6\x97\xa5\xe6\x9c\xac";  // a 日 本
    EXPECT_EQ(Utf8PrefixLength(utf8, 0), 0u);
    EXPECT_EQ(Utf8PrefixLength(utf8, 3), 1u);
    EXPECT_EQ(Utf8PrefixLength(utf8, 4), 4u);
    EXPECT_EQ(Utf8PrefixLength(utf8, 6), 4u);
    EXPECT_EQ(Utf8PrefixLength(utf8, 100), 7u);
    EXPECT_EQ(Utf8PrefixLength("ab\x80\x80\x80\x80x", 4), 4u);
}

}  // namespace

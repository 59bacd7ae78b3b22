// SPDX-License-Identifier: MIT
#include "codepage.h"

#include <gtest/gtest.h>

#include <string>

#if defined(__GLIBC__)
#include <iconv.h>
#endif

namespace {

// Pins the conversions between code page 932, UTF-8 and UTF-16, and the two functions that find a
// cut point on a character boundary. One table drives both decoders through a single loop, where
// the utf8 flag picks the function; encoding, round trips and prefix lengths are checked directly.
// The tests share no state, so their order does not matter.
struct DecodeCase {
    const char *name;
    bool utf8;
    std::string bytes;
    std::u16string text;
};

TEST(CodePage, DecodesBothEncodingsAndReplacesMalformedInput) {
    // A sequence that begins well and is cut off counts as one error, so E6 97 gives one U+FFFD.
    // Bytes that cannot belong to a valid sequence count one by one, so ED A0 80 gives three.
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
    // The expected literal is split because a hex escape takes in following hex digits: "\xb1a"
    // would be a single escape.
    EXPECT_EQ(Utf16ToCp932(u"日本ｱa"),
              "\x93\xfa\x96\x7b\xb1"
              "a");
    EXPECT_EQ(Utf16ToCp932(u"a\u00e9b"), "a?b");
    EXPECT_EQ(Utf16ToCp932(u"\U0001F3B5x"), "?x");  // one '?' for a whole surrogate pair
    EXPECT_EQ(Utf16ToCp932(std::u16string(u"\xD800x", 2)), "?x");

    EXPECT_EQ(Utf16ToUtf8(u"日\U0001F3B5"), "\xe6\x97\xa5\xf0\x9f\x8e\xb5");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(u"\xDC00\xD800", 2)), "\xef\xbf\xbd\xef\xbf\xbd");
}

// The points where code page 932 on Windows differs from the table both builds use (glibc's):
// 0x80 is no character, and these are written as code page 932 characters, not as '?'.
TEST(CodePage, KeepsGlibcsTableWhereWindowsDiffers) {
    EXPECT_EQ(Cp932ToUtf16("\x80"
                           "a"),
              u"\uFFFD"
              "a");
    const struct {
        char16_t character;
        std::string bytes;
    } written[] = {
        {u'\u00A2', "\x81\x91"}, {u'\u00A3', "\x81\x92"}, {u'\u00A5', "\x5C"},
        {u'\u00AC', "\x81\xCA"}, {u'\u2014', "\x81\x5C"}, {u'\u2016', "\x81\x61"},
        {u'\u203E', "\x7E"},     {u'\u2212', "\x81\x7C"}, {u'\u301C', "\x81\x60"},
    };
    for (const auto &w : written) {
        SCOPED_TRACE(static_cast<int>(w.character));
        std::size_t unmappable = 1;
        EXPECT_EQ(Utf16ToCp932(std::u16string(1, w.character), unmappable), w.bytes);
        EXPECT_EQ(unmappable, 0u);
    }
    // A pair whose trail byte is not one keeps that byte as a character of its own; 〜 is
    // written as the full-width tilde's code and reads back as that.
    EXPECT_EQ(Cp932ToUtf16("\x81\x7F"
                           "a\x81\x60"),
              u"\uFFFD\x7F"
              "a\uFF5E");
}

#if defined(__GLIBC__)
// The table is glibc's iconv CP932, which the Linux build always converted with: every byte,
// every pair and every character of the Basic Multilingual Plane convert the same.
TEST(CodePage, TableIsGlibcsIconv) {
    iconv_t decoder = iconv_open("UTF-16LE", "CP932");
    iconv_t encoder = iconv_open("CP932", "UTF-16LE");
    ASSERT_NE(decoder, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(encoder, reinterpret_cast<iconv_t>(-1));
    // iconv's result for a whole input, or nothing when it reports an error.
    auto convert = [](iconv_t cd, const std::string &in) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *src = const_cast<char *>(in.data());
        size_t inLeft = in.size();
        char buffer[16];
        char *dst = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(cd, &src, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1))
            return std::string();
        return std::string(buffer, sizeof buffer - outLeft);
    };
    auto utf16 = [](const std::string &le) {
        std::u16string text;
        for (size_t i = 0; i + 1 < le.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(le[i]) |
                                                 static_cast<unsigned char>(le[i + 1]) << 8));
        return text;
    };
    int differences = 0;
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = -1; trail < 256; ++trail) {
            std::string bytes(1, static_cast<char>(lead));
            if (trail >= 0)
                bytes.push_back(static_cast<char>(trail));
            const std::string expected = convert(decoder, bytes);
            const std::u16string text = Cp932ToUtf16(bytes);
            // iconv stops at an invalid sequence; the converter goes on after one U+FFFD.
            const bool isLead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
            bool same = true;
            if (expected.empty())
                same = (trail >= 0 && !isLead) || text[0] == u'\uFFFD';
            else if (trail < 0 || expected.size() == 2)
                same = text == utf16(expected);
            if (!same && ++differences < 10)
                ADD_FAILURE() << "decoding " << lead << " " << trail;
        }
    }
    for (int c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::string expected =
            convert(encoder, std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)});
        if (Utf16ToCp932(std::u16string(1, static_cast<char16_t>(c))) !=
                (expected.empty() ? "?" : expected) &&
            ++differences < 10)
            ADD_FAILURE() << "encoding U+" << std::hex << c;
    }
    EXPECT_EQ(differences, 0);
    iconv_close(decoder);
    iconv_close(encoder);
}
#endif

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
    // Stepping back over the stray continuation bytes in search of a lead byte would shrink the
    // prefix; they belong to no character, so the limit of 4 stands.
    EXPECT_EQ(Utf8PrefixLength("ab\x80\x80\x80\x80x", 4), 4u);
}

}  // namespace

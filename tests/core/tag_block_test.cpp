// SPDX-License-Identifier: MIT
#include "tag_block.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Others = std::vector<std::pair<std::string, std::string>>;

// Key and value are stored as the bytes of the file, so both are decoded in the tag's own
// character set to compare them with UTF-8 literals. The order of the lines is kept, and the
// comparison depends on it.
Others OthersOf(const S98Tag &tag) {
    Others others;
    for (const TagOtherLine &line : tag.others)
        others.emplace_back(DecodeTagText(line.key, tag.charset),
                            DecodeTagText(line.value, tag.charset));
    return others;
}

// Blocks as the file holds them after the tag offset, cut at their zero byte.
TEST(TagBlock, ReadsAsPlayersRead) {
    struct Case {
        const char *name;
        std::string block;
        // Passed to ReadTagBlock: without the signature a version 1 block is a plain title, while
        // a version 3 block is no tag.
        bool version1;
        bool hasTag;
        std::vector<std::pair<int, std::string>> values;  // the fields that are not empty
        Others others;
    };
    // Only the basic keys fill fields, matched without regard to ASCII case; all other keys go to
    // others as written. The full-width key is one of those, as it is not folded to "title". A
    // line counts as a tag line when it has a key before its first "=", even if the value is
    // empty, so "title=" gives a tag and "=no key" does not. Repeated keys join their values with
    // a line feed in the order of the lines.
    const Case cases[] = {
        {"keys in any case",
         "[S98]Title=Upper\nARTIST=Caps\n",
         false,
         true,
         {{0, "Upper"}, {1, "Caps"}},
         {}},
        {"spaces around key and value",
         "[S98] title = Spaced \n",
         false,
         true,
         {{0, "Spaced"}},
         {}},
        {"a key ending in a basic key is another key",
         "[S98]subtitle=A\ntitle=B\n",
         false,
         true,
         {{0, "B"}},
         {{"subtitle", "A"}}},
        {"double quotes are ordinary",
         "[S98]title=say \"hi\" there\n",
         false,
         true,
         {{0, "say \"hi\" there"}},
         {}},
        {"CR LF line ends", "[S98]title=T\r\ngame=G\r\n", false, true, {{0, "T"}, {2, "G"}}, {}},
        {"last line without a line feed",
         "[S98]title=T\ngame=G",
         false,
         true,
         {{0, "T"}, {2, "G"}},
         {}},
        {"a key on several lines",
         "[S98]comment=one\ncomment=two\nCOMMENT=three\n",
         false,
         true,
         {{5, "one\ntwo\nthree"}},
         {}},
        {"first line right after the signature; = in a value",
         "[S98]year=1990=x",
         false,
         true,
         {{3, "1990=x"}},
         {}},
        {"UTF-8 keys in other scripts and full width",
         "[S98]\xEF\xBB\xBF曲名=歌\nｔｉｔｌｅ=X\n",
         false,
         true,
         {},
         {{"曲名", "歌"}, {"ｔｉｔｌｅ", "X"}}},
        {"code page 932 key",
         "[S98]\x83\x5E\x83\x43\x83\x67\x83\x8B=\x89\xCC\ntitle=T\n",
         false,
         true,
         {{0, "T"}},
         {{"タイトル", "歌"}}},
        {"only other kinds of lines: no tag",
         "[S98]\nno equals here\n=no key\n\n",
         false,
         false,
         {},
         {}},
        {"an empty value is a tag line", "[S98]title=\n", false, true, {}, {}},
        {"lower-case signature", "[s98]title=A\n", false, false, {}, {}},
        {"version 3 without signature", "title=A\n", false, false, {}, {}},
        {"version 1 song title",
         " Song \x83\x5C\r\n two \n",
         true,
         true,
         {{0, "Song \xE3\x82\xBD\ntwo"}},
         {}},
        {"version 1 block with the signature", "[S98]game=G\n", true, true, {{2, "G"}}, {}},
        {"version 1 blank title", " \r\n", true, false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const S98Tag tag = ReadTagBlock(c.block, c.version1);
        EXPECT_EQ(tag.hasTag, c.hasTag);
        // Fields not listed stay empty here, so comparing all the texts also catches a value that
        // landed in the wrong field.
        TagTexts expected;
        for (const auto &[field, value] : c.values)
            expected[field] = value;
        EXPECT_EQ(TagFieldTexts(tag), expected);
        EXPECT_EQ(OthersOf(tag), c.others);
    }
}

// A block of only other kinds of lines has no tag, but its lines stay for a write.
TEST(TagBlock, LinesThatAreNoTagAreKept) {
    // The mark alone makes the set UTF-8, since the rest is ASCII. The expected bytes are 5 of
    // signature, 3 of mark, 7 of text and the closing zero byte, 16 in all.
    const S98Tag tag = ReadTagBlock("[S98]\xEF\xBB\xBFnotes\n\n", false);
    EXPECT_FALSE(tag.hasTag);
    EXPECT_EQ(tag.charset, TagCharset::Utf8);
    EXPECT_EQ(TagBlockBytes(tag), std::string("[S98]\xEF\xBB\xBFnotes\n\n\0", 16));
}

TEST(TagBlock, EditsChangeOnlyTheirLines) {
    struct Case {
        const char *name;
        std::string block;
        std::vector<std::pair<int, std::string>> values;
        // Without a value the tag keeps the character set it was read in.
        std::optional<TagCharset> charset;
        std::string expected;  // without its zero byte; empty: no block
    };
    // Kept apart from the text after it because a \x escape takes in every hexadecimal digit that
    // follows: "\xBF" directly before "comment" would swallow the c. One literal in the table is
    // split for the same reason.
    const std::string bom = "\xEF\xBB\xBF";
    // An edit is compared with the value as read, so setting the title to "Foo" leaves the line "
    // TITLE = Foo " with its spaces and CR LF. A changed field is written at the place of its
    // first line, and a field that had none is appended in field order, whatever the order of the
    // edit. New values are trimmed line by line and lose their empty lines at the end, but not
    // those in the middle. The bare signature, which has no lines, is written as UTF-8 with the
    // mark.
    const Case cases[] = {
        {"other lines and untouched fields byte for byte",
         "[S98]comment=line one\ncomment=line two\nripper=someone\n TITLE = Foo \r\n# note\n\n",
         {{1, "X"}, {0, "Foo"}},
         std::nullopt,
         "[S98]comment=line one\ncomment=line two\nripper=someone\n TITLE = Foo \r\n# note\n\n"
         "artist=X\n"},
        {"a changed field replaces its first line, its other lines go",
         "[S98]comment=a\ntitle=T\nComment=b\n",
         {{5, "x\ny\nz"}},
         std::nullopt,
         "[S98]comment=x\ncomment=y\ncomment=z\ntitle=T\n"},
        {"fields appended in field order",
         "[S98]ripper=R\n",
         {{8, "PC"}, {0, "T"}, {3, "1990"}},
         std::nullopt,
         "[S98]ripper=R\ntitle=T\nyear=1990\nsystem=PC\n"},
        {"an emptied field loses all its lines",
         "[S98]title=A\nx=1\ntitle=B\n",
         {{0, ""}},
         std::nullopt,
         "[S98]x=1\n"},
        {"nothing left: no block", "[S98]title=A\n", {{0, " \r\n"}}, std::nullopt, ""},
        {"a value as players read it back",
         "[S98]",
         {{5, " a \r\n\n b\t\r\n\n\n"}},
         std::nullopt,
         "[S98]\xEF\xBB\xBF"
         "comment=a\ncomment=\ncomment=b\n"},
        {"charset change converts every line, other lines too",
         "[S98]\x89\xCC=\x89\xCC\ntitle=\x93\xfa\ngame=G\n",
         {{2, "G2"}},
         TagCharset::Utf8,
         "[S98]" + bom + "歌=歌\ntitle=日\ngame=G2\n"},
        {"a line that does not decode is kept as it is",
         "[S98]title=\x85\x40\xA0z\nx=\x89\xCC\n",
         {},
         TagCharset::Utf8,
         "[S98]" + bom + "title=\x85\x40\xA0z\nx=歌\n"},
        {"to code page 932, unmappable as ?",
         "[S98]" + bom + "x=\xF0\x9F\x8E\xB5\n",
         {},
         TagCharset::Ansi,
         "[S98]x=?\n"},
        {"version 1 title becomes the title line",
         "Song",
         {{1, "A"}},
         std::nullopt,
         "[S98]title=Song\nartist=A\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A block that does not start with the signature is read as a version 1 title; the last
        // case depends on this.
        S98Tag tag = ReadTagBlock(c.block, !c.block.starts_with("[S98]"));
        TagEdit edit;
        edit.charset = c.charset;
        // Fields that get no value here are left alone. An empty value is different: it removes
        // every line of the field.
        for (const auto &[field, value] : c.values)
            edit.values[field] = value;
        ApplyTagEdit(tag, edit);
        const std::string block = TagBlockBytes(tag);
        // A tag with nothing left gives no bytes at all, not even the signature or the zero byte.
        EXPECT_EQ(block, c.expected.empty() ? std::string() : c.expected + '\0');
    }
}

TEST(TagBlock, UnmappableCharactersAreCountedByKey) {
    // Each symbol takes four bytes in UTF-8 but counts once, so two of them after "x=" give 2, not
    // 8.
    S98Tag tag = ReadTagBlock("[S98]\xEF\xBB\xBFx=\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5\n", false);
    TagEdit edit;
    edit.charset = TagCharset::Ansi;
    // Three characters, of which only the last has no place in code page 932, hence the count of
    // 1.
    edit.values[0] = "A\xE2\x99\xAA\xF0\x9F\x8E\xB5";
    const TagEditResult result = ApplyTagEdit(tag, edit);
    // Entries follow the lines of the tag: "x" was there already, while "title" is appended by
    // this edit. The size is asserted first because the lines below index the list.
    ASSERT_EQ(result.unmappable.size(), 2u);
    EXPECT_EQ(result.unmappable[0].key, "x");
    EXPECT_EQ(result.unmappable[0].count, 2u);
    EXPECT_EQ(result.unmappable[1].key, "title");
    EXPECT_EQ(result.unmappable[1].count, 1u);
}

// A block without the byte-order mark is code page 932 unless only UTF-8 reads it, as the
// players read it; "日本" in UTF-8 is valid code page 932 too, "テスト" is not.
TEST(TagBlock, BlockWithoutTheMarkIsUtf8OnlyWhenCodePage932CannotReadIt) {
    struct Case {
        const char *name;
        std::string block;
        bool version1;
        TagCharset charset;
        // Whether the block itself carried the mark; a block recognised as UTF-8 by its bytes
        // alone has false here.
        bool mark;
        // How many places could not be decoded; in these cases each shows up as one U+FFFD in the
        // title.
        std::size_t undecodable;
        std::string title;
    };
    const std::string bom = "\xEF\xBB\xBF";
    // "テスト" is E3 83 86 E3 82 B9 E3 83 88 in UTF-8. Read as code page 932, E3 83 is a character,
    // but 86 forms none with the E3 after it, and the last 88 has no valid second byte. That makes
    // two undecodable places, as the version 1 case shows. "日本" is E6 97 A5 E6 9C AC, which code
    // page 932 reads as four characters without a fault, so it stays in that set.
    const Case cases[] = {
        {"ASCII", "[S98]title=A\n", false, TagCharset::Ansi, false, 0, "A"},
        {"valid in both stays code page 932", "[S98]title=\xE6\x97\xA5\xE6\x9C\xAC\n", false,
         TagCharset::Ansi, false, 0, "譌･譛ｬ"},
        {"only UTF-8", "[S98]title=テスト\n", false, TagCharset::Utf8, false, 0, "テスト"},
        {"only UTF-8 in a line that is no tag line", "[S98]テスト\ntitle=A\n", false,
         TagCharset::Utf8, false, 0, "A"},
        {"only code page 932", "[S98]title=\x93\xfa\x96\x7b\n", false, TagCharset::Ansi, false, 0,
         "日本"},
        {"neither", "[S98]title=\x93\xfa\xFF\n", false, TagCharset::Ansi, false, 1, "日\uFFFD"},
        {"U+0080 in UTF-8: 0x80 is no code page 932 byte", "[S98]title=\xC2\x80\n", false,
         TagCharset::Utf8, false, 0, "\xC2\x80"},
        {"U+00A0 in UTF-8: nor is 0xA0", "[S98]title=a\xC2\xA0z\n", false, TagCharset::Utf8, false,
         0, "a\xC2\xA0z"},
        {"0xA0 in code page 932 text", "[S98]title=\x93\xfa\xA0\n", false, TagCharset::Ansi, false,
         1, "日\uFFFD"},
        {"0xFD is neither", "[S98]title=\xFD\n", false, TagCharset::Ansi, false, 1, "\uFFFD"},
        {"with the mark", "[S98]" + bom + "title=テスト\n", false, TagCharset::Utf8, true, 0,
         "テスト"},
        {"with the mark, damaged", "[S98]" + bom + "title=\x93\xfa\n", false, TagCharset::Utf8,
         true, 2, "\uFFFD\uFFFD"},
        {"version 1 title stays code page 932", "テスト", true, TagCharset::Ansi, false, 2,
         "繝\uFFFD繧ｹ繝\uFFFD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const S98Tag tag = ReadTagBlock(c.block, c.version1);
        EXPECT_EQ(tag.charset, c.charset);
        EXPECT_EQ(tag.byteOrderMark, c.mark);
        EXPECT_EQ(tag.undecodable, c.undecodable);
        EXPECT_EQ(TagFieldText(tag, 0), c.title);
    }
}

// A UTF-8 tag read without the mark is written with it, each line as it was; re-reading a tag
// in another character set mends it, and what is written reads back as it was shown.
TEST(TagBlock, WritesTheMarkAndRereadsInTheChosenSet) {
    struct Case {
        const char *name;
        std::string block;
        // The set in which the bytes already in the tag are read again, before anything is
        // converted.
        std::optional<TagCharset> readAs;
        // The set to write in. Without it the tag stays in the set it was read in, or read again
        // in.
        std::optional<TagCharset> charset;
        std::string expected;  // without its zero byte
        std::size_t unmappable;
    };
    const std::string bom = "\xEF\xBB\xBF";
    const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本 in UTF-8, valid in both
    // Text that did not decode is treated differently in the two sets. In UTF-8 its bytes are kept
    // as they were and count nothing as unmappable. In code page 932 each such place becomes "?"
    // and is counted, so "テスト" gives 2. The mark never becomes text: reading a marked block as
    // code page 932 affects only the lines behind it. A last line without a line feed gets one
    // when written.
    const Case cases[] = {
        {"no edit: the mark is added", "[S98]title=テスト\nx=y", std::nullopt, std::nullopt,
         "[S98]" + bom + "title=テスト\nx=y\n", 0},
        {"valid in both, read as UTF-8", "[S98]title=" + nihon + "\n#" + nihon + "\n",
         TagCharset::Utf8, std::nullopt, "[S98]" + bom + "title=" + nihon + "\n#" + nihon + "\n",
         0},
        {"read as UTF-8, written in code page 932", "[S98]title=" + nihon + "\n", TagCharset::Utf8,
         TagCharset::Ansi, "[S98]title=\x93\xfa\x96\x7b\n", 0},
        {"only UTF-8 read as code page 932 stays code page 932", "[S98]title=テスト\ngame=G\n",
         TagCharset::Ansi, std::nullopt, "[S98]title=\xE3\x83?\xE3\x82\xB9\xE3\x83?\ngame=G\n", 2},
        {"code page 932 read as UTF-8 keeps what does not decode",
         "[S98]title=\x93\xfa\ngame=" + nihon + "\n", TagCharset::Utf8, std::nullopt,
         "[S98]" + bom + "title=\x93\xfa\ngame=" + nihon + "\n", 0},
        {"the mark read as code page 932 too", "[S98]" + bom + "title=" + nihon + "\n",
         TagCharset::Ansi, TagCharset::Utf8, "[S98]" + bom + "title=譌･譛ｬ\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        S98Tag tag = ReadTagBlock(c.block, false);
        TagEdit edit;
        edit.readAs = c.readAs;
        edit.charset = c.charset;
        const TagEditResult result = ApplyTagEdit(tag, edit);
        const std::string block = TagBlockBytes(tag);
        EXPECT_EQ(block, c.expected + '\0');
        // The result has one entry per key, so the counts are added up for the whole tag.
        std::size_t unmappable = 0;
        for (const TagUnmappable &entry : result.unmappable)
            unmappable += entry.count;
        EXPECT_EQ(unmappable, c.unmappable);
        // Read back, the tag is in the set it was written in, with the texts it had.
        const S98Tag again =
            ReadTagBlock(std::string_view(block).substr(0, block.size() - 1), false);
        // ApplyTagEdit has already moved the tag to its new set, so this compares with the set
        // written and not with the one first read. The zero byte was cut off above because
        // ReadTagBlock takes blocks without it.
        EXPECT_EQ(again.charset, tag.charset);
        EXPECT_EQ(TagFieldTexts(again), TagFieldTexts(tag));
    }
}

// Re-reading there and back gives the text and the bytes it started with.
TEST(TagBlock, RereadingRoundTrips) {
    // Every character here exists in both sets; otherwise the step through code page 932 would
    // leave a "?" that cannot be turned back.
    const std::string block = "[S98]\xEF\xBB\xBFtitle=テスト\ncomment=日本\n";
    S98Tag tag = ReadTagBlock(block, false);
    const TagTexts texts = TagFieldTexts(tag);
    TagEdit toAnsi;
    toAnsi.charset = TagCharset::Ansi;
    ApplyTagEdit(tag, toAnsi);
    // The mark goes away in code page 932, which leaves nothing in the block to announce its set.
    EXPECT_EQ(TagBlockBytes(tag), std::string("[S98]title=\x83\x65\x83\x58\x83\x67\ncomment="
                                              "\x93\xfa\x96\x7b\n") +
                                      '\0');
    TagEdit back;
    // The lines are code page 932 bytes by now, so they have to be read in that set before they
    // are converted to UTF-8.
    back.readAs = TagCharset::Ansi;
    back.charset = TagCharset::Utf8;
    ApplyTagEdit(tag, back);
    EXPECT_EQ(TagBlockBytes(tag), block + '\0');
    EXPECT_EQ(TagFieldTexts(tag), texts);
}

// Writing in code page 932 never leaves a block that the next read takes for UTF-8.
TEST(TagBlock, CodePage932WriteReadsBackAsCodePage932) {
    struct Case {
        const char *name;
        std::string block;
        bool version1;
        std::string expected;
    };
    // In the first case only the FF keeps the block from being read as UTF-8, and the edit removes
    // it. Writing the game line unchanged would leave valid UTF-8 that code page 932 cannot read,
    // and the next read would switch sets. Writing "?" for the two places that do not decode
    // prevents this. The second title would have the same trouble once it stands behind a
    // signature.
    const Case cases[] = {
        {"the line that made it neither is replaced", "[S98]title=\xFF\ngame=テスト\n", false,
         "[S98]title=T\ngame=\xE3\x83?\xE3\x82\xB9\xE3\x83?\n"},
        {"a version 1 title in UTF-8", "テスト", true,
         "[S98]title=\xE3\x83?\xE3\x82\xB9\xE3\x83?\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        S98Tag tag = ReadTagBlock(c.block, c.version1);
        EXPECT_EQ(tag.charset, TagCharset::Ansi);
        TagEdit edit;
        // The version 1 case applies an empty edit, so the rewriting must happen without a changed
        // field.
        if (!c.version1)
            edit.values[0] = "T";
        const TagEditResult result = ApplyTagEdit(tag, edit);
        EXPECT_EQ(TagBlockBytes(tag), c.expected + '\0');
        ASSERT_EQ(result.unmappable.size(), 1u);
        EXPECT_EQ(result.unmappable[0].count, 2u);
        // The expected bytes are read without their zero byte and must be recognised as code page
        // 932 by their content alone.
        EXPECT_EQ(ReadTagBlock(c.expected, false).charset, TagCharset::Ansi);
    }
}

TEST(TagBlock, RemovalDropsEveryLine) {
    S98Tag tag = ReadTagBlock("[S98]title=A\nripper=R\nnotes\n", false);
    TagEdit edit;
    // Removal goes further than emptying the fields: the line with another key and the line that
    // is no tag line at all go as well, so no block is left to write.
    edit.removeTag = true;
    ApplyTagEdit(tag, edit);
    EXPECT_EQ(TagBlockBytes(tag), "");
    EXPECT_FALSE(tag.hasTag);
}

}  // namespace

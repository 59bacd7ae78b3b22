// SPDX-License-Identifier: MIT
#include "tag_block.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Others = std::vector<std::pair<std::string, std::string>>;

// Decodes the lines whose keys are not basic fields, using the tag's own charset, so that the
// cases can state their expectations in UTF-8 whatever the block was stored in. The order of the
// lines is kept and compared.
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
        // Lets a block without the signature be read as a song title. A block that has the
        // signature is read as key lines either way.
        bool version1;
        // Stated apart from the values because they can differ: "title=" with nothing after it is
        // a tag with no text, while lines without an equals sign or without a key make no tag.
        bool hasTag;
        std::vector<std::pair<int, std::string>> values;  // the fields that are not empty
        Others others;
    };
    // A byte order mark right after the signature selects UTF-8; without it the bytes are read as
    // code page 932. Basic keys match in any ASCII case but only as a whole, so "subtitle" and a
    // full-width "title" land among the others. Repeated keys join with line feeds, and only the
    // first equals sign splits a line.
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
        // Starts with every field empty and fills in the listed ones. Comparing the whole set then
        // also catches text that turns up in a field the case does not list.
        TagTexts expected;
        for (const auto &[field, value] : c.values)
            expected[field] = value;
        EXPECT_EQ(TagFieldTexts(tag), expected);
        EXPECT_EQ(OthersOf(tag), c.others);
    }
}

// A block of only other kinds of lines has no tag, but its lines stay for a write.
TEST(TagBlock, LinesThatAreNoTagAreKept) {
    // The byte order mark alone settles the charset, although no line here counts as a tag line.
    // The write has to give back the mark, the note and the blank line: 5 + 3 + 7 bytes and the
    // closing zero make 16.
    const S98Tag tag = ReadTagBlock("[S98]\xEF\xBB\xBFnotes\n\n", false);
    EXPECT_FALSE(tag.hasTag);
    EXPECT_EQ(tag.charset, TagCharset::Utf8);
    EXPECT_EQ(TagBlockBytes(tag), std::string("[S98]\xEF\xBB\xBFnotes\n\n\0", 16));
}

// Runs each block through reading, editing and writing, then compares bytes, so spacing, key case
// and line ends of untouched lines count too.
TEST(TagBlock, EditsChangeOnlyTheirLines) {
    struct Case {
        const char *name;
        std::string block;
        // The fields the edit sets; fields left out stay as they are. A field set to the text it
        // already has also keeps its original line, as " TITLE = Foo " does in the first case.
        std::vector<std::pair<int, std::string>> values;
        // Without a value the block keeps its charset. With one, every line is converted,
        // including those the edit does not name.
        std::optional<TagCharset> charset;
        std::string expected;  // without its zero byte; empty: no block
    };
    const std::string bom = "\xEF\xBB\xBF";
    // New text is trimmed line by line and loses its blank lines at the end, so " \r\n" counts as
    // empty and removes the field. Inner blank lines stay, as "comment=". One expected literal is
    // split after the byte order mark because a hex escape takes in every hex digit that follows,
    // and the c of "comment" is one.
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
        // The version is derived from the block: only a case without the signature, here "Song",
        // is read as a version 1 title. It is written back with the signature and a title line.
        S98Tag tag = ReadTagBlock(c.block, !c.block.starts_with("[S98]"));
        TagEdit edit;
        edit.charset = c.charset;
        // The order in the table does not matter: 8, 0, 3 still come out as title, year, system.
        for (const auto &[field, value] : c.values)
            edit.values[field] = value;
        ApplyTagEdit(tag, edit);
        const std::string block = TagBlockBytes(tag);
        // A block that is written ends in one zero byte, while a tag with nothing left gives no
        // bytes at all, not even the signature.
        EXPECT_EQ(block, c.expected.empty() ? std::string() : c.expected + '\0');
    }
}

// Converting to code page 932 reports what was lost, per key and in block order: the existing "x"
// line first, then the title that the edit appends.
TEST(TagBlock, UnmappableCharactersAreCountedByKey) {
    S98Tag tag = ReadTagBlock("[S98]\xEF\xBB\xBFx=\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5\n", false);
    TagEdit edit;
    edit.charset = TagCharset::Ansi;
    // The title holds two symbols, but only one is counted: U+266A exists in code page 932,
    // U+1F3B5 does not. Counts are in characters, so the two four-byte symbols of "x" give 2.
    edit.values[0] = "A\xE2\x99\xAA\xF0\x9F\x8E\xB5";
    const TagEditResult result = ApplyTagEdit(tag, edit);
    // Has to be an ASSERT, since the lines below index both entries.
    ASSERT_EQ(result.unmappable.size(), 2u);
    EXPECT_EQ(result.unmappable[0].key, "x");
    EXPECT_EQ(result.unmappable[0].count, 2u);
    EXPECT_EQ(result.unmappable[1].key, "title");
    EXPECT_EQ(result.unmappable[1].count, 1u);
}

// Removing the tag goes further than emptying its fields: the "ripper" line and the plain note,
// which an ordinary edit keeps, go as well, and so the write yields no block.
TEST(TagBlock, RemovalDropsEveryLine) {
    S98Tag tag = ReadTagBlock("[S98]title=A\nripper=R\nnotes\n", false);
    TagEdit edit;
    edit.removeTag = true;
    ApplyTagEdit(tag, edit);
    EXPECT_EQ(TagBlockBytes(tag), "");
    EXPECT_FALSE(tag.hasTag);
}

}  // namespace

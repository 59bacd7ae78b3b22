// SPDX-License-Identifier: MIT
#pragma once

#include "charset_name.h"
#include "tag_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The tag of an S98 file as players read it: the block's lines, and what they say.
//
// A version 3 block begins with "[S98]"; EF BB BF right after it means UTF-8. A block without
// the mark is code page 932, unless its bytes are not valid code page 932 but are valid UTF-8:
// old tools wrote UTF-8 without the mark, and players read such a block as UTF-8, so it is read
// so here too (a write then puts the mark). The rest is split into lines at each line feed, the
// last one counting even without a line feed. A line with "=" and a non-empty key is a tag line;
// key and value are trimmed of the bytes 0x01 to 0x20 at both ends, keys compare without regard to
// the case of ASCII letters, and a key on several lines has one value of several lines (joined with
// a line feed, in file order). The nine basic keys fill the nine fields; every other tag line is an
// "other" line. Lines are kept as bytes, so a write puts back byte for byte every line it was not
// asked to change.

// A tag line whose key is none of the nine, as bytes in the tag's character set.
struct TagOtherLine {
    std::string key;  // trimmed, its case kept
    std::string value;
};

struct S98Tag {
    TagCharset charset = TagCharset::Ansi;
    // The block began with the byte-order mark (only ever for UTF-8). A UTF-8 tag without it
    // was read from a block without the mark; it is written with the mark.
    bool byteOrderMark = false;
    // The bytes of the lines that do not decode in `charset` (each shown as U+FFFD).
    std::size_t undecodable = 0;
    // The lines after the signature and the byte-order mark, without their line feeds.
    std::vector<std::string> lines;

    // What the lines say (see IndexTagLines): kept in step with `lines`.
    bool hasTag = false;                                // at least one tag line, of any key
    std::array<std::string, TagTextFieldCount> values;  // bytes, lines joined with a line feed
    std::vector<TagOtherLine> others;                   // in file order
    // For each line: its field (0..8), OtherLine for any other tag line, NotTagLine else.
    std::vector<int8_t> lineField;
    static constexpr int8_t OtherLine = -1;
    static constexpr int8_t NotTagLine = -2;
};

// The most of a tag block that is read: a longer block fails the load.
inline constexpr std::size_t MaxTagBlockSize = 16 * 1024 * 1024;

// Reads a tag block, already cut at its first zero byte. A version 1 block that does not
// begin with "[S98]" is the song title in code page 932: it is held as the title lines it
// will be written as, so the tag it gives is the one a write keeps. Any other block without
// the signature holds no tag and no lines.
S98Tag ReadTagBlock(std::string_view block, bool version1);

// Reads the lines' bytes again in the given character set, whatever the block said.
void ReadTagAs(S98Tag &tag, TagCharset charset);

// The bytes of a text that do not decode in the character set (see Cp932UndecodableBytes).
std::size_t UndecodableBytes(std::string_view bytes, TagCharset charset);

// Fills the index of a tag (hasTag, values, others, lineField) from its lines.
void IndexTagLines(S98Tag &tag);

// The block as written: "[S98]", the byte-order mark for UTF-8, each line with a line feed,
// and a zero byte. Empty when the tag has no line at all: such a file gets no tag block.
std::string TagBlockBytes(const S98Tag &tag);

// Text in a tag's character set as UTF-8 (malformed bytes become U+FFFD), and back (a
// character code page 932 cannot hold becomes "?", counted in `unmappable`).
std::string DecodeTagText(std::string_view bytes, TagCharset charset);
// The same as UTF-16, as the window holds its texts.
std::u16string DecodeTagTextUtf16(std::string_view bytes, TagCharset charset);
std::string EncodeTagText(std::string_view utf8, TagCharset charset, std::size_t &unmappable);

// A field's value as UTF-8.
std::string TagFieldText(const S98Tag &tag, int field);
// The nine values as UTF-8; nine empty texts for a tag without tag lines.
TagTexts TagFieldTexts(const S98Tag &tag);

// A value as it is written and read back: carriage returns and zero bytes dropped, each
// line trimmed of the bytes 0x01 to 0x20 at both ends, empty lines at its end dropped.
std::string NormalTagValue(std::string_view value);

// A change to a tag: fields to set (UTF-8; an empty text empties the field) and the
// character set to write it in; or, with removeTag, no tag block at all. With readAs, the
// tag's bytes are first read in that character set, whatever the block says (see ReadTagAs),
// to mend a tag that was read in the wrong one.
struct TagEdit {
    bool removeTag = false;
    std::optional<TagCharset> readAs;
    std::optional<TagCharset> charset;
    TagValues values;

    bool Empty() const;
};

// Characters that the new character set could not hold, by the key of their lines.
struct TagUnmappable {
    std::string key;  // a field name, or another line's key as UTF-8
    std::size_t count = 0;
};

struct TagEditResult {
    std::vector<TagUnmappable> unmappable;
};

// The character set a tag is written in when an edit names none: its own, or UTF-8 for a
// file without any line.
TagCharset WrittenCharset(const S98Tag &tag, const TagEdit &edit);

// Applies an edit. A field is changed only when its new value, as written (NormalTagValue),
// differs from its value as read, compared the same way. A changed field's first line is
// replaced in place by one `key=line` per line of the new value (the key in lower case), its
// other lines go; a field that had no line is appended after the existing lines, in tag
// field order. Every other line stays byte for byte, unless the character set changes: then
// each line is converted, except one that does not decode in the old character set, which
// is kept as it is. A tag written in code page 932 must read as code page 932 again: where its
// lines would be valid UTF-8 but not valid code page 932 (a kept line of a version 1 title or
// of a tag read again in code page 932), each line that does not decode is converted, its
// undecodable bytes written as "?" and counted as unmappable.
TagEditResult ApplyTagEdit(S98Tag &tag, const TagEdit &edit);

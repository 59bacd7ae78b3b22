// SPDX-License-Identifier: MIT
#include "tag_block.h"

#include "codepage.h"

#include <algorithm>

namespace {

// Turns the raw bytes of a tag block into an S98Tag, applies edits to it and builds the bytes to
// write back. The lines are the source of truth: ReadTagBlock picks the character set and splits
// the lines, and IndexTagLines derives the field values, the other tags and each line's kind from
// them. ApplyTagEdit rebuilds the lines with the help of that index, then indexes them again, so
// code that changes the lines must call IndexTagLines before the index is used. Splitting and
// trimming work on bytes, and text is decoded only for comparing, converting or showing it.
constexpr std::string_view Signature = "[S98]";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

bool IsTrimmed(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x01 && byte <= 0x20;
}

// Works on bytes yet cannot cut a character in half: trail bytes in code page 932 start at 0x40
// and UTF-8 continuation bytes at 0x80, both above the trimmed range. A line feed lies in that
// range, so it is trimmed too when the text still holds several lines.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool SameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

// Returns the field's index in TagFieldNames, which also indexes S98Tag::values, or -1 for a key
// that is not basic.
int BasicField(std::string_view key) {
    for (int field = 0; field < TagTextFieldCount; ++field)
        if (SameKey(key, TagFieldNames[field]))
            return field;
    return -1;
}

// Splits at each line feed; a line feed at the very end starts no further line.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    // "a\n\nb\n" gives "a", "" and "b"; a lone line feed gives one empty line, and an empty text
    // gives none.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        // Must leave before the prefix is removed: npos + 1 wraps to 0, so nothing would be
        // removed and the loop would not end.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether the bytes decode in the character set without a malformed sequence.
bool DecodesCleanly(std::string_view bytes, TagCharset charset) {
    return UndecodableBytes(bytes, charset) == 0;
}

std::size_t LinesUndecodable(const S98Tag &tag) {
    std::size_t count = 0;
    for (const std::string &line : tag.lines)
        count += UndecodableBytes(line, tag.charset);
    return count;
}

// Adds the characters that became "?" to the count of their key.
void CountUnmappable(std::vector<TagUnmappable> &list, const std::string &key, std::size_t count) {
    // No entry is made for a zero count, so an empty list means that nothing was lost;
    // ApplyTagEdit relies on this.
    if (count == 0)
        return;
    for (TagUnmappable &entry : list)
        if (entry.key == key) {
            entry.count += count;
            return;
        }
    list.push_back({key, count});
}

}  // namespace

S98Tag ReadTagBlock(std::string_view block, bool version1) {
    S98Tag tag;
    // A block with the mark stays UTF-8 even when some of its bytes are malformed; they are only
    // counted. The choice by content is made only for a block without the mark.
    if (block.starts_with(Signature)) {
        block.remove_prefix(Signature.size());
        if (block.starts_with(ByteOrderMark)) {
            tag.charset = TagCharset::Utf8;
            tag.byteOrderMark = true;
            block.remove_prefix(ByteOrderMark.size());
            tag.undecodable = UndecodableBytes(block, TagCharset::Utf8);
        } else {
            // A line feed never ends a character in either set: the block's count is that of
            // its lines.
            tag.undecodable = UndecodableBytes(block, TagCharset::Ansi);
            if (tag.undecodable > 0 && UndecodableBytes(block, TagCharset::Utf8) == 0) {
                tag.charset = TagCharset::Utf8;
                tag.undecodable = 0;
            }
        }
        tag.lines = SplitLines(block);
    } else if (version1) {
        // The song title: held as the title lines a write turns it into.
        const std::string title = NormalTagValue(Trim(block));
        // The title was trimmed as a whole first, which also removes leading line feeds that
        // NormalTagValue would keep as empty lines. A blank title gives no line at all, and one of
        // two lines gives two lines with the same key, which the index joins again.
        if (!title.empty())
            for (const std::string &line : SplitLines(title + '\n'))
                tag.lines.push_back(std::string(TagFieldNames[0]) + '=' + line);
        tag.undecodable = LinesUndecodable(tag);
    }
    IndexTagLines(tag);
    return tag;
}

// The index need not be rebuilt: the lines, keys and values are bytes that do not depend on the
// character set. Only the count of undecodable bytes does.
void ReadTagAs(S98Tag &tag, TagCharset charset) {
    tag.charset = charset;
    tag.undecodable = LinesUndecodable(tag);
}

std::size_t UndecodableBytes(std::string_view bytes, TagCharset charset) {
    if (IsAscii(bytes))
        return 0;
    return charset == TagCharset::Utf8 ? Utf8UndecodableBytes(bytes) : Cp932UndecodableBytes(bytes);
}

void IndexTagLines(S98Tag &tag) {
    tag.hasTag = false;
    tag.others.clear();
    // Each line starts as NotTagLine, so the early exits below can leave it without marking it.
    tag.lineField.assign(tag.lines.size(), S98Tag::NotTagLine);
    std::array<bool, TagTextFieldCount> seen{};
    for (int field = 0; field < TagTextFieldCount; ++field)
        tag.values[field].clear();
    for (std::size_t i = 0; i < tag.lines.size(); ++i) {
        const std::string_view line = tag.lines[i];
        // Only the first "=" separates, so "a=b=c" has the key "a" and the value "b=c". The byte
        // 0x3D is not a trail byte in code page 932, so the search cannot hit the middle of a
        // character.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, equals));
        if (key.empty())
            continue;
        const std::string_view value = Trim(line.substr(equals + 1));
        tag.hasTag = true;
        const int field = BasicField(key);
        if (field < 0) {
            tag.lineField[i] = S98Tag::OtherLine;
            // Entries are added in line order, so the n-th line marked OtherLine belongs to
            // others[n]; LineKey and its callers count on this.
            tag.others.push_back({std::string(key), std::string(value)});
            continue;
        }
        tag.lineField[i] = static_cast<int8_t>(field);
        // Asks whether the key was seen, not whether the value is empty: "title=" followed by
        // "title=B" must give an empty line and then "B".
        if (seen[field])
            tag.values[field] += '\n';
        seen[field] = true;
        tag.values[field] += value;
    }
}

std::string TagBlockBytes(const S98Tag &tag) {
    if (tag.lines.empty())
        return {};
    // An upper bound for one allocation: the 2 covers the zero byte and the extra line feed that
    // may follow the signature.
    std::size_t size = Signature.size() + ByteOrderMark.size() + 2;
    for (const std::string &line : tag.lines)
        size += line.size() + 1;
    std::string block;
    block.reserve(size);
    block += Signature;
    if (tag.charset == TagCharset::Utf8)
        block += ByteOrderMark;
    else if (tag.lines.front().starts_with(ByteOrderMark))
        block += '\n';  // a kept line must not make the block read as UTF-8
    for (const std::string &line : tag.lines) {
        block += line;
        block += '\n';
    }
    // The zero byte is part of the string's length, so the block must be written by its size, not
    // as a C string.
    block += '\0';
    return block;
}

// Plain ASCII reads the same in both character sets and needs no conversion.
std::string DecodeTagText(std::string_view bytes, TagCharset charset) {
    if (IsAscii(bytes))
        return std::string(bytes);
    return Utf16ToUtf8(DecodeTagTextUtf16(bytes, charset));
}

std::u16string DecodeTagTextUtf16(std::string_view bytes, TagCharset charset) {
    if (IsAscii(bytes))
        return std::u16string(bytes.begin(), bytes.end());
    return charset == TagCharset::Utf8 ? Utf8ToUtf16(bytes) : Cp932ToUtf16(bytes);
}

std::string EncodeTagText(std::string_view utf8, TagCharset charset, std::size_t &unmappable) {
    // Set afresh on each call and not added to, so a caller that encodes several lines sums the
    // counts itself.
    unmappable = 0;
    if (charset == TagCharset::Utf8)
        return std::string(utf8);
    return Utf16ToCp932(Utf8ToUtf16(utf8), unmappable);
}

std::string TagFieldText(const S98Tag &tag, int field) {
    return DecodeTagText(tag.values[field], tag.charset);
}

TagTexts TagFieldTexts(const S98Tag &tag) {
    TagTexts texts;
    if (tag.hasTag)
        for (int field = 0; field < TagTextFieldCount; ++field)
            texts[field] = TagFieldText(tag, field);
    return texts;
}

// For example, "  A \r\n\r\n B\n\n" becomes "A\n\nB": empty lines at the start or in the middle
// stay, those at the end go.
std::string NormalTagValue(std::string_view value) {
    std::string kept;
    kept.reserve(value.size());
    // A zero byte inside a value would end the block early when it is read again.
    for (char c : value)
        if (c != '\r' && c != '\0')
            kept += c;
    std::string normal;
    normal.reserve(kept.size());
    std::size_t keep = 0;  // the length up to the end of the last non-empty line
    std::string_view rest = kept;
    bool first = true;
    while (true) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = Trim(rest.substr(0, end));
        if (!first)
            normal += '\n';
        first = false;
        normal += line;
        if (!line.empty())
            keep = normal.size();
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    // Cuts off the line feeds added for empty lines after the last line with text; when no line
    // had text, `keep` is 0 and the result is empty.
    normal.resize(keep);
    return normal;
}

bool TagEdit::Empty() const {
    // A field set to an empty text counts as a change, because it asks for the field to be
    // emptied.
    return !removeTag && !charset &&
           std::none_of(values.begin(), values.end(),
                        [](const auto &value) { return value.has_value(); });
}

TagCharset WrittenCharset(const S98Tag &tag, const TagEdit &edit) {
    if (edit.charset)
        return *edit.charset;
    // Looks at the lines, not at hasTag: a block holding only lines without a key still keeps its
    // own character set.
    return tag.lines.empty() ? TagCharset::Utf8 : tag.charset;
}

namespace {

// The key a line's unmappable characters are counted under: its field's name, its own key as
// UTF-8 for another tag line, empty for any other line. `other` is the line's place among the
// other tag lines.
std::string LineKey(const S98Tag &tag, std::size_t line, std::size_t other, TagCharset charset) {
    const int field = tag.lineField[line];
    if (field >= 0)
        return std::string(TagFieldNames[field]);
    if (field == S98Tag::OtherLine)
        return DecodeTagText(tag.others[other].key, charset);
    return {};
}

// A code page 932 tag whose lines are all valid UTF-8 but not all valid code page 932 would
// read as UTF-8: each line that does not decode is converted, so the tag reads as written.
void KeepReadingAsAnsi(S98Tag &tag, TagEditResult &result) {
    // One line that is not valid UTF-8 is enough to stop ReadTagBlock from choosing UTF-8, so then
    // nothing needs converting.
    if (!std::all_of(tag.lines.begin(), tag.lines.end(), [](const std::string &line) {
            return DecodesCleanly(line, TagCharset::Utf8);
        }))
        return;
    bool converted = false;
    std::size_t other = 0;
    for (std::size_t i = 0; i < tag.lines.size(); ++i) {
        std::string &line = tag.lines[i];
        if (!DecodesCleanly(line, TagCharset::Ansi)) {
            std::size_t count = 0;
            const std::string key = LineKey(tag, i, other, TagCharset::Ansi);
            // Decoding turns malformed bytes into U+FFFD, which code page 932 cannot hold, so
            // encoding writes "?" and counts it.
            line = EncodeTagText(DecodeTagText(line, TagCharset::Ansi), TagCharset::Ansi, count);
            CountUnmappable(result.unmappable, key, count);
            converted = true;
        }
        if (tag.lineField[i] == S98Tag::OtherLine)
            ++other;
    }
    // The index is rebuilt only after the loop, because LineKey reads the old keys while the lines
    // are being changed.
    if (converted)
        IndexTagLines(tag);
}

}  // namespace

TagEditResult ApplyTagEdit(S98Tag &tag, const TagEdit &edit) {
    TagEditResult result;
    if (edit.removeTag) {
        tag = S98Tag{};
        return result;
    }
    // Must come before the character sets are taken and the values compared, so that both go by
    // the bytes as read again.
    if (edit.readAs)
        ReadTagAs(tag, *edit.readAs);
    const TagCharset from = tag.charset;
    const TagCharset to = WrittenCharset(tag, edit);

    std::array<std::optional<std::string>, TagTextFieldCount> changed;  // normal UTF-8
    for (int field = 0; field < TagTextFieldCount; ++field) {
        if (!edit.values[field])
            continue;
        std::string value = NormalTagValue(*edit.values[field]);
        // Both sides are normalised, so setting "Song" where the line reads "title= Song " changes
        // nothing and the line keeps its bytes.
        if (value != NormalTagValue(TagFieldText(tag, field)))
            changed[field] = std::move(value);
    }
    const bool anyChanged = std::any_of(changed.begin(), changed.end(),
                                        [](const auto &value) { return value.has_value(); });
    if (from != to || anyChanged) {
        // Adds one line per line of the new value; an empty value adds none, which is how a field
        // is removed.
        auto appendField = [&](std::vector<std::string> &lines, int field) {
            const std::string &value = *changed[field];
            if (value.empty())
                return;
            const std::string key(TagFieldNames[field]);
            std::size_t unmappable = 0;
            for (const std::string &line : SplitLines(value + '\n')) {
                std::size_t count = 0;
                lines.push_back(key + '=' + EncodeTagText(line, to, count));
                unmappable += count;
            }
            CountUnmappable(result.unmappable, key, unmappable);
        };

        std::vector<std::string> lines;
        lines.reserve(tag.lines.size());
        std::array<bool, TagTextFieldCount> placed{};
        std::size_t other = 0;
        for (std::size_t i = 0; i < tag.lines.size(); ++i) {
            const int field = tag.lineField[i];
            // With the lines "title=A", "x=1" and "TITLE=B", setting the title to "C" gives
            // "title=C" and "x=1": the first title line marks the place and later ones are
            // dropped.
            if (field >= 0 && changed[field]) {
                if (!placed[field])
                    appendField(lines, field);
                placed[field] = true;
                continue;
            }
            const std::string &line = tag.lines[i];
            // Converting a line that does not decode would replace its malformed bytes for good,
            // so it is carried over as it is.
            if (from == to || !DecodesCleanly(line, from)) {
                lines.push_back(line);
            } else {
                std::size_t count = 0;
                lines.push_back(EncodeTagText(DecodeTagText(line, from), to, count));
                CountUnmappable(result.unmappable, LineKey(tag, i, other, from), count);
            }
            if (field == S98Tag::OtherLine)
                ++other;
        }
        for (int field = 0; field < TagTextFieldCount; ++field)
            if (changed[field] && !placed[field])
                appendField(lines, field);

        // Replaced only now, because the loop above reads the old lines together with their index.
        tag.lines = std::move(lines);
        tag.charset = to;
        IndexTagLines(tag);
    }
    // Runs even when no field changed, since reading the tag again in code page 932 can by itself
    // leave lines that would read back as UTF-8.
    if (to == TagCharset::Ansi)
        KeepReadingAsAnsi(tag, result);
    tag.byteOrderMark = to == TagCharset::Utf8;
    // A line converted by KeepReadingAsAnsi shows up here as an unmappable entry. When only readAs
    // applied, ReadTagAs has already counted.
    if (from != to || anyChanged || !result.unmappable.empty())
        tag.undecodable = LinesUndecodable(tag);
    return result;
}

// SPDX-License-Identifier: MIT
#include "codepage.h"

#include "cp932_table.h"

#include <algorithm>
#include <cstdint>

namespace {

// Fits in a single UTF-16 unit, so it can take the place of a lone surrogate without changing the
// text's length.
constexpr char16_t Replacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The character a lead and trail byte decode to, or kCp932Invalid.
char16_t Cp932Pair(uint8_t lead, uint8_t trail) {
    if (trail < 0x40 || trail > 0xFC)
        return kCp932Invalid;
    const size_t row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1);
    return kCp932Pairs[row * kCp932TrailCount + (trail - 0x40)];
}

// How code page 932 writes a character (one byte below 0x100), or -1 when it cannot.
int Cp932Code(char16_t c) {
    if (c < 0x80)
        return c;
    const Cp932Encoding *begin = kCp932Encodings;
    const Cp932Encoding *end = kCp932Encodings + kCp932EncodingCount;
    const Cp932Encoding *found = std::lower_bound(
        begin, end, c, [](const Cp932Encoding &e, char16_t key) { return e.character < key; });
    return found != end && found->character == c ? found->code : -1;
}

void AppendUtf16(std::u16string &out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // For U+1F600 this leaves 0xF600: the upper ten bits 0x3D give 0xD83D and the lower ten
        // bits 0x200 give 0xDE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// Length of the code page 932 character that starts with this byte.
size_t Cp932CharLength(uint8_t lead) {
    // The gap from 0xA0 to 0xDF is left out because the half-width katakana there take one byte.
    return ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) ? 2 : 1;
}

}  // namespace

// An invalid or truncated sequence becomes one replacement character for its lead byte, and
// decoding goes on with the next byte (which may start a valid character of its own).
std::u16string Cp932ToUtf16(std::string_view bytes) {
    std::u16string result;
    result.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        char16_t c = kCp932Single[b];
        if (c == kCp932Lead) {
            c = i + 1 < bytes.size() ? Cp932Pair(b, static_cast<uint8_t>(bytes[i + 1]))
                                     : kCp932Invalid;
            if (c != kCp932Invalid)
                ++i;
        }
        result.push_back(c == kCp932Invalid ? Replacement : c);
    }
    return result;
}

std::string Utf16ToCp932(std::u16string_view text) {
    std::size_t unmappable = 0;
    return Utf16ToCp932(text, unmappable);
}

// A character code page 932 cannot hold, a whole surrogate pair and a lone surrogate too,
// becomes one '?'.
std::string Utf16ToCp932(std::u16string_view text, std::size_t &unmappable) {
    unmappable = 0;
    std::string result;
    result.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
            ++i;
        const int code = Cp932Code(c);
        if (code < 0) {
            result.push_back('?');
            ++unmappable;
        } else if (code < 0x100) {
            result.push_back(static_cast<char>(code));
        } else {
            result.push_back(static_cast<char>(code >> 8));
            result.push_back(static_cast<char>(code & 0xFF));
        }
    }
    return result;
}

// Decodes UTF-8 strictly (no overlong forms, no surrogates, nothing above U+10FFFF); each
// maximal invalid subsequence becomes one U+FFFD, as the Unicode standard recommends.
std::u16string Utf8ToUtf16(std::string_view bytes) {
    std::u16string result;
    // Enough for any input: one to three bytes give at most one unit, and four bytes give two.
    result.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const uint8_t b0 = static_cast<uint8_t>(bytes[i]);
        if (b0 < 0x80) {
            result.push_back(b0);
            ++i;
            continue;
        }
        size_t length = 0;
        char32_t c = 0;
        uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
        // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they fall through to the
        // invalid case.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            c = b0 & 0x0F;
            // The second byte's range rules out bad values early: after 0xE0 a lower byte would be
            // overlong, and after 0xED a higher one would encode a surrogate. Likewise 0xF0
            // excludes overlong forms and 0xF4 values above U+10FFFF.
            if (b0 == 0xE0)
                low = 0xA0;
            if (b0 == 0xED)
                high = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            c = b0 & 0x07;
            if (b0 == 0xF0)
                low = 0x90;
            if (b0 == 0xF4)
                high = 0x8F;
        } else {
            result.push_back(Replacement);
            ++i;
            continue;
        }
        // Counts the accepted bytes, the lead included. A byte that does not fit is not consumed
        // and is decoded afresh: 0xE3 0x81 0x41 stops at 2, gives one U+FFFD and then 'A'.
        size_t j = 1;
        for (; j < length && i + j < n; ++j) {
            const uint8_t b = static_cast<uint8_t>(bytes[i + j]);
            const uint8_t lo = j == 1 ? low : 0x80;
            const uint8_t hi = j == 1 ? high : 0xBF;
            if (b < lo || b > hi)
                break;
            c = (c << 6) | (b & 0x3F);
        }
        if (j == length) {
            AppendUtf16(result, c);
        } else {
            result.push_back(Replacement);
        }
        i += j;
    }
    return result;
}

// Applies the same byte ranges as Utf8ToUtf16, but answers 0 for an invalid or cut-off sequence
// and for a position past the end. A caller that steps by the result must handle 0 itself or it
// will not advance.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at) {
    if (at >= bytes.size())
        return 0;
    const uint8_t b0 = static_cast<uint8_t>(bytes[at]);
    if (b0 < 0x80)
        return 1;
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        low = b0 == 0xE0 ? 0xA0 : 0x80;
        high = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        low = b0 == 0xF0 ? 0x90 : 0x80;
        high = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (size_t j = 1; j < length; ++j) {
        const uint8_t b = static_cast<uint8_t>(bytes[at + j]);
        if (b < (j == 1 ? low : 0x80) || b > (j == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

// Code page 932 maps no byte sequence to U+FFFD, so each one in the text is a byte not read.
std::size_t Cp932UndecodableBytes(std::string_view bytes) {
    std::size_t count = 0;
    for (char16_t c : Cp932ToUtf16(bytes))
        count += c == Replacement;
    return count;
}

std::size_t Utf8UndecodableBytes(std::string_view bytes) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, i);
        count += length == 0;
        i += length == 0 ? 1 : length;
    }
    return count;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string result;
    // Three bytes per unit is the most needed, since a surrogate pair gives four bytes for two
    // units.
    result.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Undoes the split in AppendUtf16: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            c = Replacement;
        }
        if (c < 0x80) {
            result.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (c >> 6)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (c >> 12)));
            result.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (c >> 18)));
            result.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return result;
}

std::size_t Cp932PrefixLength(std::string_view bytes, std::size_t maxBytes) {
    // Has to walk from the start, because a second byte can have the value of a lead byte or of
    // ASCII and so cannot be recognised from the end. With 0x82 0xA0 0x82 0xA2 and a limit of 3,
    // the result is 2.
    size_t position = 0;
    while (position < bytes.size()) {
        const size_t step = Cp932CharLength(static_cast<uint8_t>(bytes[position]));
        if (position + step > maxBytes)
            break;
        position += step;
    }
    // A lead byte at the very end counts as two and carries the position one past the text, so the
    // result is limited to the size.
    return position < bytes.size() ? position : bytes.size();
}

std::size_t Utf8PrefixLength(std::string_view bytes, std::size_t maxBytes) {
    if (bytes.size() <= maxBytes)
        return bytes.size();
    // The first byte left out must start a character; step back over at most three
    // continuation bytes to the start of the character it belongs to.
    size_t cut = maxBytes;
    // The size check above guarantees that bytes[cut] exists. With 0xE3 0x81 0x82 and a limit of
    // 2, the cut moves from 2 to 0, so the character is left out whole.
    for (int back = 0; back < 3 && cut > 0; ++back) {
        if ((static_cast<uint8_t>(bytes[cut]) & 0xC0) != 0x80)
            break;
        --cut;
    }
    // An unmoved cut already lies on a boundary or is 0. A moved one is accepted only if it
    // reached a lead byte.
    if (cut == maxBytes || static_cast<uint8_t>(bytes[cut]) >= 0xC0)
        return cut;
    return maxBytes;  // stray continuation bytes: not inside a character, any cut will do
}

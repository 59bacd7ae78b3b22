// SPDX-License-Identifier: MIT
#include "text_tidy.h"

#include <cstdint>
#include <vector>

namespace {

// A code point, or for a byte that begins no valid sequence that byte (marked as raw).
struct Char {
    // For a raw entry this is the byte itself, 0x80 to 0xFF, so code that tests or changes it has
    // to consider `raw` too: a raw E9 would otherwise pass for é.
    char32_t code = 0;
    bool raw = false;
};

// Cannot fail and loses nothing: a byte that begins no valid sequence becomes one raw entry and
// decoding resumes at the very next byte. E3 81 41 gives raw E3, raw 81 and "A", which Encode
// writes back as the same three bytes.
std::vector<Char> Decode(std::string_view text) {
    std::vector<Char> chars;
    chars.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const uint8_t lead = static_cast<uint8_t>(text[i]);
        std::size_t length = 0;
        char32_t code = 0, lowest = 0;
        if (lead < 0x80)
            length = 1, code = lead;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, code = lead & 0x1F, lowest = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, code = lead & 0x0F, lowest = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, code = lead & 0x07, lowest = 0x10000;
        // `length` is still 0 for a byte that cannot lead a sequence. The size test has to come
        // before the loop, which reads up to `length` bytes from `i`.
        bool valid = length > 0 && text.size() - i >= length;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const uint8_t next = static_cast<uint8_t>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        if (valid && length > 1)
            valid = code >= lowest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            chars.push_back({lead, true});
            ++i;
            continue;
        }
        chars.push_back({code, false});
        i += length;
    }
    return chars;
}

std::string Encode(const std::vector<Char> &chars) {
    std::string out;
    out.reserve(chars.size());
    for (const Char &c : chars) {
        const char32_t v = c.code;
        // Raw bytes go out as they came; without that test a raw E9 would be written as C3 A9. For
        // the longer forms, U+30A2 gives E3 82 A2.
        if (c.raw || v < 0x80) {
            out += static_cast<char>(v);
        } else if (v < 0x800) {
            out += static_cast<char>(0xC0 | v >> 6);
            out += static_cast<char>(0x80 | (v & 0x3F));
        } else if (v < 0x10000) {
            out += static_cast<char>(0xE0 | v >> 12);
            out += static_cast<char>(0x80 | (v >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (v & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | v >> 18);
            out += static_cast<char>(0x80 | (v >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (v >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (v & 0x3F));
        }
    }
    return out;
}

// A line feed is not a space here, so neither squeezing nor trimming can join two lines.
bool IsSpace(const Char &c) {
    return !c.raw && (c.code == U' ' || c.code == U'\t' || c.code == 0x3000);
}

// The full-width forms of U+FF61 to U+FF9F.
constexpr char16_t WideKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3,  // ｡｢｣､･ｦｧｨ
    0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC,  // ｩｪｫｬｭｮｯｰ
    0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF,  // ｱｲｳｴｵｶｷｸ
    0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF,  // ｹｺｻｼｽｾｿﾀ
    0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD,  // ﾁﾂﾃﾄﾅﾆﾇﾈ
    0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF,  // ﾉﾊﾋﾌﾍﾎﾏﾐ
    0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9, 0x30EA,  // ﾑﾒﾓﾔﾕﾖﾗﾘ
    0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C,          // ﾙﾚﾛﾜﾝﾞﾟ
};
// The table is indexed by code - 0xFF61 with no bounds check, so it needs exactly one entry for
// each of the 63 code points.
static_assert(sizeof WideKana / sizeof WideKana[0] == 0xFF9F - 0xFF61 + 1);

// The full-width kana with the voiced (semi == false) or semi-voiced mark, 0 when it has none.
char32_t Joined(char32_t half, bool semi) {
    const bool voicedRow = (half >= 0xFF76 && half <= 0xFF84) || (half >= 0xFF8A && half <= 0xFF8E);
    // In this row the voiced and semi-voiced forms directly follow the plain kana: U+FF8A maps to
    // U+30CF, so the marks give U+30D0 and U+30D1. No other kana takes the semi-voiced mark.
    if (half >= 0xFF8A && half <= 0xFF8E)
        return WideKana[half - 0xFF61] + (semi ? 2 : 1);
    if (semi)
        return 0;
    if (voicedRow)
        return WideKana[half - 0xFF61] + 1;
    // The voiced forms of these three do not sit right after their plain kana, so adding 1 would
    // give a wrong character.
    switch (half) {
        case 0xFF73:
            return 0x30F4;  // ｳﾞ ヴ
        case 0xFF9C:
            return 0x30F7;  // ﾜﾞ ヷ
        case 0xFF66:
            return 0x30FA;  // ｦﾞ ヺ
        default:
            return 0;
    }
}

bool IsLatinLower(char32_t c) {
    // Latin-1 keeps its two cases 0x20 apart, which ToUpper and ToLower rely on. F7 (÷) here and
    // D7 (×) in IsLatinUpper lie within the ranges but are not letters.
    return (c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
}
bool IsLatinUpper(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}
// ß and ÿ are lower case letters without a Latin-1 upper case form; ÿ has Ÿ (U+0178).
bool IsLatinLetter(char32_t c) {
    return IsLatinLower(c) || IsLatinUpper(c) || c == 0xDF || c == 0xFF || c == 0x178;
}
char32_t ToUpper(char32_t c) {
    // Handled apart because 0xFF - 0x20 is 0xDF, which is ß. ß itself comes back unchanged.
    if (c == 0xFF)
        return 0x178;
    return IsLatinLower(c) ? c - 0x20 : c;
}
char32_t ToLower(char32_t c) {
    if (c == 0x178)
        return 0xFF;
    return IsLatinUpper(c) ? c + 0x20 : c;
}

// Inside a word: a letter of any script, a digit or an apostrophe keeps the word going.
bool ContinuesWord(const Char &c) {
    if (c.raw)
        return false;
    const char32_t v = c.code;
    if (v < 0x80)
        return (v >= '0' && v <= '9') || (v >= 'a' && v <= 'z') || (v >= 'A' && v <= 'Z') ||
               v == '\'';
    // Has to come before the range test below, whose 0x2000 to 0x206F would take this apostrophe
    // for punctuation and split "don’t" into two words.
    if (v == 0x2019)
        return true;
    // Outside ASCII, everything but spaces, punctuation and symbols counts as part of a word.
    return !(v == 0x3000 || (v >= 0x2000 && v <= 0x206F) || (v >= 0x3001 && v <= 0x3003) ||
             (v >= 0x3008 && v <= 0x3011) || (v >= 0xFF01 && v <= 0xFF0F) ||
             (v >= 0xA0 && v <= 0xBF) || v == 0xD7 || v == 0xF7);
}

}  // namespace

// The order of the steps matters. Narrowing comes first so that full-width letters are ASCII by
// the time the case step sees them, as that step changes only Latin letters. Raw bytes pass
// through each step unchanged, and with every option off the text comes back byte for byte.
std::string TidyText(std::string_view text, const TidyOptions &options) {
    std::vector<Char> chars = Decode(text);
    if (options.narrowAlnum) {
        for (Char &c : chars) {
            if (c.raw)
                continue;
            // The full-width forms follow ASCII order at a fixed distance of 0xFEE0: U+FF21
            // becomes 0x41, "A".
            if (c.code >= 0xFF01 && c.code <= 0xFF5E)
                c.code -= 0xFF01 - 0x21;
            else if (c.code == 0x3000)
                c.code = U' ';
        }
    }
    if (options.wideKana) {
        std::vector<Char> wide;
        wide.reserve(chars.size());
        for (std::size_t i = 0; i < chars.size(); ++i) {
            const Char c = chars[i];
            if (c.raw || c.code < 0xFF61 || c.code > 0xFF9F) {
                wide.push_back(c);
                continue;
            }
            if (i + 1 < chars.size() && !chars[i + 1].raw &&
                (chars[i + 1].code == 0xFF9E || chars[i + 1].code == 0xFF9F)) {
                // U+FF76 with U+FF9E gives the single U+30AC, and the extra step skips the mark.
                // When the pair has no joined form the result is 0: the kana is widened alone, and
                // the mark is widened on the next round to U+309B or U+309C.
                if (const char32_t joined = Joined(c.code, chars[i + 1].code == 0xFF9F)) {
                    wide.push_back({joined, false});
                    ++i;
                    continue;
                }
            }
            wide.push_back({WideKana[c.code - 0xFF61], false});
        }
        chars = std::move(wide);
    }
    if (options.squeezeSpaces) {
        std::vector<Char> squeezed;
        squeezed.reserve(chars.size());
        // The first space of a run stays as it is and the rest are dropped, so a tab followed by
        // blanks remains a tab. An ideographic space leading a run survives unless narrowing has
        // already replaced it.
        for (const Char &c : chars)
            if (!(IsSpace(c) && !squeezed.empty() && IsSpace(squeezed.back())))
                squeezed.push_back(c);
        chars = std::move(squeezed);
    }
    if (options.trim) {
        std::vector<Char> trimmed;
        trimmed.reserve(chars.size());
        std::size_t lineStart = 0;
        while (lineStart <= chars.size()) {
            std::size_t lineEnd = lineStart;
            while (lineEnd < chars.size() && !(chars[lineEnd].code == U'\n' && !chars[lineEnd].raw))
                ++lineEnd;
            std::size_t first = lineStart, last = lineEnd;
            while (first < last && IsSpace(chars[first]))
                ++first;
            // Stopping at `first` leaves a line of nothing but spaces empty. Its line feed is
            // still copied below, so the number of lines does not change.
            while (last > first && IsSpace(chars[last - 1]))
                --last;
            trimmed.insert(trimmed.end(), chars.begin() + first, chars.begin() + last);
            if (lineEnd < chars.size())
                trimmed.push_back(chars[lineEnd]);
            lineStart = lineEnd + 1;
        }
        chars = std::move(trimmed);
    }
    switch (options.letterCase) {
        case TidyOptions::Case::Keep:
            break;
        case TidyOptions::Case::Upper:
            for (Char &c : chars)
                if (!c.raw)
                    c.code = ToUpper(c.code);
            break;
        case TidyOptions::Case::Lower:
            for (Char &c : chars)
                if (!c.raw)
                    c.code = ToLower(c.code);
            break;
        case TidyOptions::Case::Words:
            // Only the first letter of a word is touched and capitals further in are kept: "DJ
            // mix" gives "DJ Mix". A digit continues a word, so "2nd" stays, while a raw byte ends
            // one. Looking back at an entry already raised is harmless, as both cases continue a
            // word.
            for (std::size_t i = 0; i < chars.size(); ++i)
                if (!chars[i].raw && IsLatinLetter(chars[i].code) &&
                    (i == 0 || !ContinuesWord(chars[i - 1])))
                    chars[i].code = ToUpper(chars[i].code);
            break;
    }
    return Encode(chars);
}

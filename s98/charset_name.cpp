// SPDX-License-Identifier: MIT
#include "charset_name.h"

#include <algorithm>

namespace {

// Turns character set names into TagCharset values and back by comparing them with fixed
// spellings. The names CharsetName gives are among those ParseCharsetName accepts, so a written
// name reads back as the same value.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    // ASCII only, whatever the locale says.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    // Texts of different lengths are unequal, so "UTF" does not match "UTF8".
    return std::ranges::equal(a, b, [&](char x, char y) { return upper(x) == upper(y); });
}

}  // namespace

std::optional<TagCharset> ParseCharsetName(std::string_view name) {
    for (std::string_view ansi : {"ANSI", "CP932", "SJIS", "SHIFT_JIS", "SHIFT-JIS"})
        if (SameIgnoringCase(name, ansi))
            return TagCharset::Ansi;
    for (std::string_view utf8 : {"UTF-8", "UTF8"})
        if (SameIgnoringCase(name, utf8))
            return TagCharset::Utf8;
    return std::nullopt;
}

std::string_view CharsetName(TagCharset charset) {
    return charset == TagCharset::Ansi ? "ANSI" : "UTF-8";
}

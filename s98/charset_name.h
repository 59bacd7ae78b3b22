// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

// The two character sets of a tag: "ANSI" is code page 932 (Shift_JIS).
enum class TagCharset { Ansi, Utf8 };

// The character set a name stands for, as s98tag's --charset and the CSV's charset column
// take it: "ANSI", "CP932", "SJIS", "SHIFT_JIS", "SHIFT-JIS" for ANSI, "UTF-8", "UTF8" for
// UTF-8, each in any case. Anything else, the empty text included, gives no value.
std::optional<TagCharset> ParseCharsetName(std::string_view name);

// The name the program shows and writes: "ANSI" or "UTF-8".
std::string_view CharsetName(TagCharset charset);

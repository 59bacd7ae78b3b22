// SPDX-License-Identifier: MIT
#include "text_lines.h"

#include "codepage.h"
#include "tag_text.h"

// Turns the raw bytes of a text list into checked lines. A byte-order mark picks the decoding, and
// UTF-16 is converted first so that one loop splits both encodings. The first bad line ends the
// work, and the lines gathered before it are not returned.
std::optional<std::vector<std::string>> SplitTextLines(std::string_view bytes, Failure &error) {
    std::string utf8;
    const bool little = bytes.starts_with("\xFF\xFE");
    if (little || bytes.starts_with("\xFE\xFF")) {
        bytes.remove_prefix(2);
        if (bytes.size() % 2 != 0) {
            error = MakeFailure(FailureCode::OddUtf16Length);
            return std::nullopt;
        }
        std::u16string units(bytes.size() / 2, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i) {
            const auto a = static_cast<unsigned char>(bytes[2 * i]);
            const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
            // After FF FE the bytes 41 00 give 0x0041; after FE FF the bytes 00 41 give the same
            // unit.
            units[i] = static_cast<char16_t>(little ? a | b << 8 : a << 8 | b);
        }
        // A lone surrogate becomes U+FFFD here, like any text the window takes.
        utf8 = Utf16ToUtf8(units);
        // From here `bytes` views the local `utf8`, which must stay unchanged until the loop has
        // copied the lines out.
        bytes = utf8;
    } else if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\n" gives one line because `start` then equals the size; "a\n\n" gives "a" and an empty
    // line. Empty input gives an empty list, not an error.
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const FailureCode problem = TagValueProblem(line);
        if (problem != FailureCode::None) {
            error = MakeFailure(problem == FailureCode::ValueHoldsZeroByte
                                    ? FailureCode::LineHoldsZeroByte
                                    : FailureCode::LineNotUtf8);
            // `lines` holds just the good lines before this one, so its size plus one is the
            // line's number counted from 1.
            error.line = lines.size() + 1;
            return std::nullopt;
        }
        lines.emplace_back(line);
        start = next;
    }
    return lines;
}

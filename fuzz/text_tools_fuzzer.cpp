// SPDX-License-Identifier: MIT
// Reads arbitrary bytes, split at line feeds, as an expression, a replacement, a format and a
// text. Nothing may fail; a replacement, a format and a tidy of valid UTF-8 must give valid
// UTF-8, and the list splitter must give only lines a tag can hold.
#include "tag_format.h"
#include "text_lines.h"
#include "text_replace.h"
#include "text_tidy.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

std::string_view Next(std::string_view &rest) {
    const std::size_t end = rest.find('\n');
    const std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    Failure error;
    if (const auto lines = SplitTextLines(bytes, error))
        for (const std::string &line : *lines)
            Check(TagValueProblem(line) == FailureCode::None);

    std::string_view rest = bytes;
    const uint8_t flags = size > 0 ? data[0] : 0;
    const std::string_view find = Next(rest), with = Next(rest), pattern = Next(rest);
    const std::string_view text = rest;
    const bool valid = IsValidUtf8(text);
    if (const auto replacer =
            TextReplacer::Make(find, with, {(flags & 1) != 0, (flags & 2) != 0}, error)) {
        std::string out;
        if (replacer->Apply(text, out, error))
            Check(!valid || !IsValidUtf8(with) || IsValidUtf8(out));
        else
            Check(out == text);
    }
    if (const auto format = ParseTagFormat(pattern, error)) {
        TagTexts values;
        values.fill(std::string(text));
        const std::string out = format->Apply(values, static_cast<int64_t>(flags) - 100);
        Check(!valid || !IsValidUtf8(pattern) || IsValidUtf8(out));
    }
    TidyOptions tidy;
    tidy.narrowAlnum = flags & 4;
    tidy.wideKana = flags & 8;
    tidy.squeezeSpaces = flags & 16;
    tidy.trim = flags & 32;
    tidy.letterCase = static_cast<TidyOptions::Case>(flags >> 6);
    Check(!valid || IsValidUtf8(TidyText(text, tidy)));
    return 0;
}

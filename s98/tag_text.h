// SPDX-License-Identifier: MIT
#pragma once

#include "failure.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The nine tag fields by their names, in tag field order (0 = title ... 8 = system, the order
// of the file model's value buffers). The names are the pattern tokens without their "%" and
// the CSV column names.
inline constexpr int TagTextFieldCount = 9;
inline constexpr std::array<std::string_view, TagTextFieldCount> TagFieldNames = {
    "title", "artist", "game", "year", "genre", "comment", "copyright", "s98by", "system"};

// The text of every field, UTF-8 (a file without a tag has nine empty texts).
using TagTexts = std::array<std::string, TagTextFieldCount>;
// Values for some of the fields, UTF-8: a field without a value is left as it is.
using TagValues = std::array<std::optional<std::string>, TagTextFieldCount>;

// The field index of a field name ("title" is 0), or -1 for any other text. Exact match.
int TagFieldIndex(std::string_view name);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Why a tag cannot hold this UTF-8 value (FailureCode::ValueHoldsZeroByte or ValueNotUtf8),
// or FailureCode::None when it can. A value may hold line feeds (one line each), carriage
// returns (dropped) and double quotes; a zero byte would end the tag block, and text that is
// not UTF-8 is refused rather than stored as garbage.
FailureCode TagValueProblem(std::string_view value);

// The failure of a field's value (see TagValueProblem), e.g. "title: is not valid UTF-8".
Failure TagValueFailure(int field, FailureCode problem);

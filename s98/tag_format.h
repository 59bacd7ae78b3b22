// SPDX-License-Identifier: MIT
#pragma once

#include "failure.h"
#include "tag_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A format: text with the tokens of the name patterns (%title% ... %system%, each standing for
// that value) and %n%, the number of the row or file, or %0Kn%, that number padded with zeros
// to K digits (K from 1 to 9; %02n% gives 01, 02, ... 10, 100). A token may appear any number
// of times, next to another or not. As in the name patterns every "%" belongs to a token.
struct TagFormat {
    struct Piece {
        enum class Kind { Literal, Field, Number };
        Kind kind = Kind::Literal;
        int field = -1;    // Field: 0 = title ... 8 = system
        int width = 0;     // Number: the digits it is padded to (0: not padded)
        std::string text;  // Literal
    };
    std::vector<Piece> pieces;

    // The text for one row: its values (UTF-8) and its number.
    std::string Apply(const TagTexts &values, int64_t number) const;
};

// Parses a format; on error returns no value and sets `error`: EmptyPattern, UnclosedPercent
// or UnknownToken (`name`: "%word%").
std::optional<TagFormat> ParseTagFormat(std::string_view text, Failure &error);

// SPDX-License-Identifier: MIT
#include "tag_format.h"

// Turns a pattern into a list of pieces once, so that it can then be applied to many rows without
// being parsed again. The parser walks the text from one "%" pair to the next, storing the text
// between pairs as literals and each pair as a field or number piece; Apply joins the pieces in
// order. "%02n% - %title%" becomes Number of width 2, Literal " - ", Field 0. A failure discards
// the pieces found so far, and `error` is written only then.
std::optional<TagFormat> ParseTagFormat(std::string_view text, Failure &error) {
    if (text.empty()) {
        error = MakeFailure(FailureCode::EmptyPattern);
        return std::nullopt;
    }
    TagFormat format;
    auto literal = [&format](std::string_view part) {
        // Tokens that touch, as in "%n%%title%", have empty text between them, which must not
        // become a piece.
        if (part.empty())
            return;
        if (format.pieces.empty() || format.pieces.back().kind != TagFormat::Piece::Kind::Literal)
            format.pieces.push_back({});
        format.pieces.back().text += part;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('%', at);
        if (open == std::string_view::npos) {
            literal(text.substr(at));
            break;
        }
        literal(text.substr(at, open - at));
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos) {
            error = MakeFailure(FailureCode::UnclosedPercent);
            return std::nullopt;
        }
        const std::string_view word = text.substr(open + 1, close - open - 1);
        TagFormat::Piece piece;
        if (const int field = TagFieldIndex(word); field >= 0) {
            piece.kind = TagFormat::Piece::Kind::Field;
            piece.field = field;
        } else if (word == "n") {
            // Width stays 0 here, so the number is not padded.
            piece.kind = TagFormat::Piece::Kind::Number;
        } else if (word.size() == 3 && word[0] == '0' && word[1] >= '1' && word[1] <= '9' &&
                   word[2] == 'n') {
            piece.kind = TagFormat::Piece::Kind::Number;
            piece.width = word[1] - '0';
        } else {
            error = MakeFailure(FailureCode::UnknownToken);
            error.name = std::string("%").append(word).append("%");
            return std::nullopt;
        }
        format.pieces.push_back(std::move(piece));
        // Going on after the closing "%" keeps it from being taken as the opening of the next
        // token.
        at = close + 1;
    }
    return format;
}

std::string TagFormat::Apply(const TagTexts &values, int64_t number) const {
    std::string out;
    for (const Piece &piece : pieces) {
        switch (piece.kind) {
            case Piece::Kind::Literal:
                out += piece.text;
                break;
            case Piece::Kind::Field:
                // Values go in after parsing, so a "%" inside one stays plain text.
                out += values[piece.field];
                break;
            case Piece::Kind::Number: {
                const bool negative = number < 0;
                // Negating as unsigned gives the right magnitude even for the lowest int64_t,
                // whose signed negation would overflow.
                std::string digits =
                    std::to_string(negative ? -static_cast<uint64_t>(number) : number);
                // The sign is not counted in the width: -5 at width 3 gives "-005". Longer numbers
                // are never cut.
                if (digits.size() < static_cast<std::size_t>(piece.width))
                    digits.insert(0, piece.width - digits.size(), '0');
                out += negative ? "-" + digits : digits;
                break;
            }
        }
    }
    return out;
}

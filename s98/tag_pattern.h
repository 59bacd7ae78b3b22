// SPDX-License-Identifier: MIT
#pragma once

#include "failure.h"
#include "tag_text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Patterns for bulk work: text with the tokens %title%, %artist%, %game%, %year%, %genre%,
// %comment%, %copyright%, %s98by%, %system% and %*% (any text, not kept). Tokens are written
// in lower case exactly as listed. Every "%" of a pattern belongs to a token: a pattern
// cannot hold a literal "%", and a stray "%" or an unknown %word% is an error rather than
// literal text, so a mistyped token never silently matches or names nothing.

// What a pattern is used for; each use adds its own rule.
enum class PatternUse {
    TagsFromName,  // matched against the end of a path: no part between "/" may be empty
    NameFromTags,  // filled with values to make a file name: %*% is refused
};

// One piece of a parsed pattern.
struct PatternPiece {
    enum class Kind { Literal, Field, AnyText };
    Kind kind = Kind::Literal;
    int field = -1;    // Field: the field index (0 = title ... 8 = system)
    std::string text;  // Literal: the literal text, never empty
};

// A parsed pattern: each token at most once, never two tokens without text between them.
struct TagPattern {
    std::vector<PatternPiece> pieces;

    // The number of "/" in the pattern's literal text.
    int SlashCount() const;
    // True when the pattern has the token of this field.
    bool HasField(int field) const;
};

// Parses a pattern for the given use. On success returns it; otherwise returns no value and
// sets `error` to what is wrong, for s98tag's usage error and the dialog:
//   EmptyPattern
//   UnclosedPercent                  (a lone "%" or one left open)
//   UnknownToken                     (`name`: "%word%")
//   TokenTwice                       (`name`: "%title%"; %*% included)
//   TokensTouch                      (`name` and `other`: the two tokens)
//   EmptyPatternPart                 (TagsFromName: "/" at either end, "//")
//   AnyTokenInName                   (NameFromTags)
std::optional<TagPattern> ParseTagPattern(std::string_view text, PatternUse use, Failure &error);

// The extension of a file name: the text from its last "." to the end, that "." included,
// or empty when the name has no ".". A "." that is the name's first character counts too, so
// ".s98" is an extension with an empty name before it: renaming such a file keeps ".s98"
// and it stays an S98 file.
std::string_view FileExtension(std::string_view fileName);

// The outcome of matching one path.
struct NameMatch {
    bool matched = false;  // the name matched and every value can be held by a tag
    // When not matched: NameDoesNotMatch, or the failure of a value that a tag cannot hold
    // (see TagValueFailure), e.g. "title: is not valid UTF-8".
    Failure error;
    TagValues values;  // when matched: a value for each field whose token is in the pattern
};

// Takes tag values from a file's path. The path (raw bytes; give it absolute, so that its
// folders are there to match) loses its file name's extension; a pattern with k "/" is then
// matched against its last k + 1 parts, joined by single "/" (a path with fewer parts does
// not match). The match is whole: literal text matches exactly, and each token takes the
// shortest text that lets the rest of the pattern match, as the lazy "(.*?)" of a regular
// expression does. Runs in time proportional to the pattern's length times the text's.
NameMatch MatchTagsFromPath(const TagPattern &pattern, std::string_view path);

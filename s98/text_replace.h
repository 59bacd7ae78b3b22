// SPDX-License-Identifier: MIT
#pragma once

#include "failure.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Find and replace in UTF-8 text, the text to find taken as it stands or as a Perl-compatible
// regular expression (PCRE2). This is the only unit that talks to the expression library.
struct ReplaceOptions {
    bool regex = false;
    // Letters match whatever their case, by Unicode case folding (not only ASCII).
    bool ignoreCase = false;
};

class TextReplacer {
  public:
    // Prepares a replacement. The text to find must not be empty. With regex, the
    // replacement may name what was matched: $0 the whole match, $1 to $9 the groups (an
    // unset group gives nothing), $$ a dollar sign; any other "$" is an error. Without regex
    // the replacement is taken as it stands. On error returns no value and sets `error`:
    // EmptyFind, BadExpression (the library's own words for an invalid expression, "missing
    // closing parenthesis", and the offset), or, errors of the replacement, MissingGroup or
    // DollarWithoutDigit.
    static std::optional<TextReplacer> Make(std::string_view find, std::string_view with,
                                            ReplaceOptions options, Failure &error);

    // Every match in the text replaced, left to right, matches never overlapping; after an
    // empty match the next one must not be empty at the same place, as in Perl. The text must be
    // valid UTF-8. Returns false, with MatchFailed and the library's words, when matching fails
    // (an expression that backtracks beyond the library's limit), the text then left as it was.
    bool Apply(std::string_view text, std::string &out, Failure &error) const;
    // The same, the text returned unchanged on failure.
    std::string Apply(std::string_view text) const;

  private:
    struct Piece {
        int group = -1;    // -1: literal text
        std::string text;  // the literal text
    };
    struct Code;
    std::shared_ptr<const Code> code_;
    std::vector<Piece> pieces_;
};

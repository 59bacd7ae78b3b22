// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// Tidying of UTF-8 text, each step chosen on its own; they run in the order listed here.
struct TidyOptions {
    enum class Case { Keep, Upper, Lower, Words };
    // Full-width ASCII (U+FF01 to U+FF5E) to ASCII, the ideographic space U+3000 to a space.
    bool narrowAlnum = false;
    // Half-width katakana and their marks (U+FF61 to U+FF9F) to full-width forms; a
    // half-width voiced or semi-voiced mark joins the half-width kana before it when the two
    // have one full-width form (ｶﾞ gives ガ, ﾊﾟ gives パ, ｳﾞ gives ヴ), else becomes ゛ or ゜.
    bool wideKana = false;
    // A run of two or more spaces (U+0020, U+3000, tab) becomes its first one.
    bool squeezeSpaces = false;
    // Spaces (U+0020, U+3000, tab) dropped at both ends of each line.
    bool trim = false;
    // The case of Latin letters (ASCII and Latin-1): Words makes the first letter of each
    // word upper case and leaves the rest as they are. A word begins at a letter that does
    // not follow a letter, a digit or an apostrophe (' or ’), so "don't" stays one word.
    Case letterCase = Case::Keep;

    bool Any() const {
        return narrowAlnum || wideKana || squeezeSpaces || trim || letterCase != Case::Keep;
    }
};

// The text tidied; bytes that are not valid UTF-8 are kept as they are.
std::string TidyText(std::string_view text, const TidyOptions &options);

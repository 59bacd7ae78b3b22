// SPDX-License-Identifier: MIT
#include "tag_pattern.h"

namespace {

// %*% takes the slot after the nine fields when counting tokens.
constexpr int AnyTextSlot = TagTextFieldCount;

std::string TokenText(const PatternPiece &piece) {
    if (piece.kind == PatternPiece::Kind::AnyText)
        return "%*%";
    std::string token(1, '%');
    token += TagFieldNames[piece.field];
    token += '%';
    return token;
}

bool HasEmptyPart(std::string_view text) {
    return text.front() == '/' || text.back() == '/' || text.find("//") != std::string_view::npos;
}

// The parts of the path without its file name's extension that a pattern with `slashes` "/"
// is matched against, joined by single "/"; no value when the path has too few parts.
std::optional<std::string> MatchSubject(std::string_view path, int slashes) {
    std::vector<std::string_view> parts;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > begin)
            parts.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    if (parts.size() < static_cast<size_t>(slashes) + 1)
        return std::nullopt;
    std::string_view &fileName = parts.back();
    fileName.remove_suffix(FileExtension(fileName).size());
    const size_t first = parts.size() - slashes - 1;
    std::string subject;
    for (size_t i = first; i < parts.size(); ++i) {
        if (i > first)
            subject += '/';
        subject += parts[i];
    }
    return subject;
}

}  // namespace

int TagPattern::SlashCount() const {
    int count = 0;
    for (const PatternPiece &piece : pieces)
        for (char c : piece.text)
            count += c == '/';
    return count;
}

bool TagPattern::HasField(int field) const {
    for (const PatternPiece &piece : pieces)
        if (piece.kind == PatternPiece::Kind::Field && piece.field == field)
            return true;
    return false;
}

std::optional<TagPattern> ParseTagPattern(std::string_view text, PatternUse use, Failure &error) {
    error = Failure();
    if (text.empty()) {
        error.code = FailureCode::EmptyPattern;
        return std::nullopt;
    }
    TagPattern pattern;
    bool seen[TagTextFieldCount + 1] = {};
    std::string literal;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            literal += text[i++];
            continue;
        }
        const size_t close = text.find('%', i + 1);
        if (close == std::string_view::npos) {
            error.code = FailureCode::UnclosedPercent;
            return std::nullopt;
        }
        const std::string_view word = text.substr(i + 1, close - i - 1);
        PatternPiece token;
        if (word == "*") {
            token.kind = PatternPiece::Kind::AnyText;
        } else if (const int field = TagFieldIndex(word); field >= 0) {
            token.kind = PatternPiece::Kind::Field;
            token.field = field;
        } else {
            error.code = FailureCode::UnknownToken;
            error.name = std::string("%").append(word).append("%");
            return std::nullopt;
        }
        const int slot = token.kind == PatternPiece::Kind::AnyText ? AnyTextSlot : token.field;
        if (seen[slot]) {
            error.code = FailureCode::TokenTwice;
            error.name = TokenText(token);
            return std::nullopt;
        }
        seen[slot] = true;
        if (!literal.empty()) {
            pattern.pieces.push_back({PatternPiece::Kind::Literal, -1, std::move(literal)});
            literal.clear();
        } else if (!pattern.pieces.empty()) {
            error.code = FailureCode::TokensTouch;
            error.name = TokenText(pattern.pieces.back());
            error.other = TokenText(token);
            return std::nullopt;
        }
        pattern.pieces.push_back(std::move(token));
        i = close + 1;
    }
    if (!literal.empty())
        pattern.pieces.push_back({PatternPiece::Kind::Literal, -1, std::move(literal)});

    if (use == PatternUse::NameFromTags && seen[AnyTextSlot]) {
        error.code = FailureCode::AnyTokenInName;
        return std::nullopt;
    }
    if (use == PatternUse::TagsFromName && HasEmptyPart(text)) {
        error.code = FailureCode::EmptyPatternPart;
        return std::nullopt;
    }
    return pattern;
}

std::string_view FileExtension(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : fileName.substr(dot);
}

NameMatch MatchTagsFromPath(const TagPattern &pattern, std::string_view path) {
    NameMatch result;
    result.error.code = FailureCode::NameDoesNotMatch;
    const std::optional<std::string> subject = MatchSubject(path, pattern.SlashCount());
    if (!subject)
        return result;

    // The pattern as a row of units: a literal byte, or a token (the index of its piece).
    struct Unit {
        int piece;  // the token's piece, or -1 for a literal byte
        char byte;
    };
    std::vector<Unit> units;
    for (size_t i = 0; i < pattern.pieces.size(); ++i) {
        if (pattern.pieces[i].kind == PatternPiece::Kind::Literal) {
            for (char c : pattern.pieces[i].text)
                units.push_back({-1, c});
        } else {
            units.push_back({static_cast<int>(i), 0});
        }
    }

    // Each token starts empty; on a mismatch only the latest token grows by one byte and the
    // rest of the pattern is tried again from there. Growing an earlier token can never help
    // once a later one was reached, which keeps this linear in the units per position and
    // gives each token the shortest text that lets the rest match.
    std::vector<size_t> start(pattern.pieces.size()), end(pattern.pieces.size());
    const std::string &s = *subject;
    size_t unit = 0, at = 0;
    size_t latestToken = units.size();  // none yet
    while (at < s.size()) {
        if (unit < units.size() && units[unit].piece < 0 && units[unit].byte == s[at]) {
            ++unit;
            ++at;
        } else if (unit < units.size() && units[unit].piece >= 0) {
            latestToken = unit;
            start[units[unit].piece] = end[units[unit].piece] = at;
            ++unit;
        } else if (latestToken < units.size()) {
            const int piece = units[latestToken].piece;
            at = ++end[piece];
            unit = latestToken + 1;
        } else {
            return result;
        }
    }
    for (; unit < units.size() && units[unit].piece >= 0; ++unit)
        start[units[unit].piece] = end[units[unit].piece] = at;
    if (unit != units.size())
        return result;

    for (size_t i = 0; i < pattern.pieces.size(); ++i) {
        const PatternPiece &piece = pattern.pieces[i];
        if (piece.kind != PatternPiece::Kind::Field)
            continue;
        std::string value = s.substr(start[i], end[i] - start[i]);
        if (const FailureCode problem = TagValueProblem(value); problem != FailureCode::None) {
            result.error = TagValueFailure(piece.field, problem);
            result.values = {};
            return result;
        }
        result.values[piece.field] = std::move(value);
    }
    result.matched = true;
    result.error = Failure();
    return result;
}

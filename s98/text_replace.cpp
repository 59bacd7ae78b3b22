// SPDX-License-Identifier: MIT
#include "text_replace.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

std::string LibraryMessage(int code) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length < 0)
        return "regular expression error " + std::to_string(code);
    return std::string(reinterpret_cast<const char *>(buffer), static_cast<std::size_t>(length));
}

}  // namespace

// The compiled expression, shared by copies of a replacer and read by many threads at once
// (the library allows that; each match has its own match data).
struct TextReplacer::Code {
    pcre2_code *code = nullptr;
    uint32_t groups = 0;
    ~Code() { pcre2_code_free(code); }
};

std::optional<TextReplacer> TextReplacer::Make(std::string_view find, std::string_view with,
                                               ReplaceOptions options, Failure &error) {
    if (find.empty()) {
        error = MakeFailure(FailureCode::EmptyFind);
        return std::nullopt;
    }
    // In UTF mode letters beyond ASCII match caselessly by Unicode case folding; UCP also
    // makes \w, \d and \b know every script (a literal text takes no such option).
    uint32_t flags = PCRE2_UTF | (options.regex ? PCRE2_UCP : PCRE2_LITERAL);
    if (options.ignoreCase)
        flags |= PCRE2_CASELESS;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code *compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(find.data()), find.size(),
                                         flags, &errorCode, &errorOffset, nullptr);
    if (!compiled) {
        error = MakeFailure(FailureCode::BadExpression, LibraryMessage(errorCode));
        error.count = errorOffset;
        return std::nullopt;
    }
    auto code = std::make_shared<Code>();
    code->code = compiled;
    pcre2_pattern_info(compiled, PCRE2_INFO_CAPTURECOUNT, &code->groups);
    // A faster matcher where the platform has one; the interpreter otherwise.
    pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE);

    TextReplacer replacer;
    replacer.code_ = std::move(code);
    auto literal = [&replacer](std::string_view text) {
        if (replacer.pieces_.empty() || replacer.pieces_.back().group >= 0)
            replacer.pieces_.push_back({});
        replacer.pieces_.back().text += text;
    };
    if (!options.regex) {
        literal(with);
        return replacer;
    }
    for (std::size_t i = 0; i < with.size(); ++i) {
        if (with[i] != '$') {
            literal(with.substr(i, 1));
            continue;
        }
        const char next = i + 1 < with.size() ? with[i + 1] : '\0';
        if (next == '$') {
            literal("$");
        } else if (next >= '0' && next <= '9') {
            const int group = next - '0';
            if (static_cast<uint32_t>(group) > replacer.code_->groups) {
                const uint32_t count = replacer.code_->groups;
                error = MakeFailure(FailureCode::MissingGroup);
                error.count = static_cast<std::size_t>(group);
                error.expected = count;
                return std::nullopt;
            }
            replacer.pieces_.push_back({group, {}});
        } else {
            error = MakeFailure(FailureCode::DollarWithoutDigit);
            return std::nullopt;
        }
        ++i;
    }
    return replacer;
}

bool TextReplacer::Apply(std::string_view text, std::string &out, Failure &error) const {
    out.clear();
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
        pcre2_match_data_create_from_pattern(code_->code, nullptr), &pcre2_match_data_free);
    if (!match) {
        error = MakeFailure(FailureCode::OutOfMemory);
        return false;
    }
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    std::size_t at = 0;      // where the next match is looked for
    std::size_t copied = 0;  // the text before this is in `out`
    uint32_t matchFlags = 0;
    while (at <= text.size()) {
        const int result =
            pcre2_match(code_->code, subject, text.size(), at, matchFlags, match.get(), nullptr);
        if (result == PCRE2_ERROR_NOMATCH) {
            if (matchFlags == 0)
                break;
            // No non-empty match right after an empty one: step over one character.
            matchFlags = 0;
            do
                ++at;
            while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
            continue;
        }
        if (result < 0) {
            error = MakeFailure(FailureCode::MatchFailed, LibraryMessage(result));
            out.assign(text);
            return false;
        }
        const PCRE2_SIZE *offsets = pcre2_get_ovector_pointer(match.get());
        const std::size_t start = offsets[0], end = offsets[1];
        // \K in a lookbehind can give a match that ends before it starts: taken as empty.
        if (end < start || start < copied) {
            error = MakeFailure(FailureCode::UnreplaceableMatch);
            out.assign(text);
            return false;
        }
        out.append(text, copied, start - copied);
        for (const Piece &piece : pieces_) {
            if (piece.group < 0) {
                out += piece.text;
                continue;
            }
            const std::size_t k = static_cast<std::size_t>(piece.group);
            if (k < static_cast<std::size_t>(result) && offsets[2 * k] != PCRE2_UNSET)
                out.append(text, offsets[2 * k], offsets[2 * k + 1] - offsets[2 * k]);
        }
        copied = end;
        at = end;
        matchFlags = start == end ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
    }
    out.append(text, copied, std::string_view::npos);
    return true;
}

std::string TextReplacer::Apply(std::string_view text) const {
    std::string out;
    Failure error;
    Apply(text, out, error);
    return out;
}

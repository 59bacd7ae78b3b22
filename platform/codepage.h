// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Conversion between wide text (UTF-16) and the two byte encodings of S98 tags: code page 932
// (Microsoft's Shift_JIS, the "ANSI" code page of the Japanese systems the files come from)
// and UTF-8. Decoding never fails: malformed input becomes U+FFFD. Encoding never fails: a
// character that code page 932 cannot hold becomes '?', a lone surrogate becomes U+FFFD.
std::u16string Cp932ToUtf16(std::string_view bytes);
std::string Utf16ToCp932(std::u16string_view text);
// The same, counting the characters that became '?' because code page 932 cannot hold them.
std::string Utf16ToCp932(std::u16string_view text, std::size_t &unmappable);
std::u16string Utf8ToUtf16(std::string_view bytes);
std::string Utf16ToUtf8(std::u16string_view text);

// The length of the valid UTF-8 sequence (no overlong form, no surrogate, nothing above
// U+10FFFF) that starts at `at`, or 0 when the byte there does not start one.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at);

// The number of bytes that do not decode: each byte Cp932ToUtf16 turns into U+FFFD (one for
// each byte it cannot read), and each byte outside a valid UTF-8 sequence. 0: the text is
// valid in that encoding.
std::size_t Cp932UndecodableBytes(std::string_view bytes);
std::size_t Utf8UndecodableBytes(std::string_view bytes);

// The longest prefix of an encoded text that has at most maxBytes bytes and ends on a
// character boundary (so a value cut to fit a buffer never ends inside a character).
std::size_t Cp932PrefixLength(std::string_view bytes, std::size_t maxBytes);
std::size_t Utf8PrefixLength(std::string_view bytes, std::size_t maxBytes);

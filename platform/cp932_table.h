// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// NOKU's code page 932 table (cp932_table.cpp, generated from glibc's iconv by
// cp932_table_gen.cpp), the same on every system.

// What each single byte decodes to: a character, kCp932Lead for the first byte of a pair
// (0x81-0x9F, 0xE0-0xFC) or kCp932Invalid.
inline constexpr char16_t kCp932Invalid = 0xFFFF;
inline constexpr char16_t kCp932Lead = 0xFFFE;
extern const char16_t kCp932Single[256];

// What each pair decodes to, or kCp932Invalid: the lead bytes in order (0x81-0x9F then
// 0xE0-0xFC), each with the trail bytes 0x40-0xFC.
inline constexpr std::size_t kCp932LeadCount = 60;
inline constexpr std::size_t kCp932TrailCount = 0xFC - 0x40 + 1;
extern const char16_t kCp932Pairs[kCp932LeadCount * kCp932TrailCount];

// How each character from U+0080 up that code page 932 holds is written (one byte below
// 0x100, else lead and trail), in the order of the characters. ASCII is written as itself.
struct Cp932Encoding {
    char16_t character;
    std::uint16_t code;
};
extern const std::size_t kCp932EncodingCount;
extern const Cp932Encoding kCp932Encodings[];

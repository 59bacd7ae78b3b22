// SPDX-License-Identifier: MIT
#include "music_print.h"

#include <bit>
#include <cstring>

// Eight bytes at a time, each word scrambled before it joins the hash (the mixing of
// MurmurHash3's 64-bit variant), the length and a final avalanche at the end.
namespace {
constexpr uint64_t C1 = 0x87C37B91114253D5ull;
constexpr uint64_t C2 = 0x4CF5AD432745937Full;

uint64_t Avalanche(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

uint64_t LittleEndianWord(const uint8_t *bytes) {
    uint64_t word = 0;
    for (int i = 7; i >= 0; --i)
        word = word << 8 | bytes[i];
    return word;
}
}  // namespace

void MusicPrintHasher::Mix(uint64_t word) {
    word *= C1;
    word = std::rotl(word, 31);
    word *= C2;
    hash_ ^= word;
    hash_ = std::rotl(hash_, 27) * 5 + 0x52DCE729;
}

void MusicPrintHasher::AddWord(uint64_t word) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    Add(bytes, sizeof bytes);
}

void MusicPrintHasher::Add(const uint8_t *bytes, std::size_t length) {
    length_ += length;
    while (pendingBytes_ != 0 && length > 0) {
        pending_ |= uint64_t(*bytes++) << (8 * pendingBytes_++);
        --length;
        if (pendingBytes_ == 8) {
            Mix(pending_);
            pending_ = 0;
            pendingBytes_ = 0;
        }
    }
    for (; length >= 8; bytes += 8, length -= 8)
        Mix(LittleEndianWord(bytes));
    for (; length > 0; --length)
        pending_ |= uint64_t(*bytes++) << (8 * pendingBytes_++);
}

uint64_t MusicPrintHasher::Finish() {
    if (pendingBytes_ != 0)
        Mix(pending_ ^ (uint64_t(pendingBytes_) << 56));
    return Avalanche(hash_ ^ length_);
}

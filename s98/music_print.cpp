// SPDX-License-Identifier: MIT
#include "music_print.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Four lanes of eight bytes each take 32 bytes at a time, so the lanes' multiplications run side
// by side; each word is scrambled before it joins its lane (the mixing of MurmurHash3's 64-bit
// variant). The lanes, the bytes left over and the length meet in a final avalanche.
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
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

uint64_t MixWord(uint64_t lane, uint64_t word) {
    word *= C1;
    word = std::rotl(word, 31);
    word *= C2;
    lane ^= word;
    return std::rotl(lane, 27) * 5 + 0x52DCE729;
}
}  // namespace

void PrintHasher::Block(const uint8_t *bytes) {
    for (int lane = 0; lane < Lanes; ++lane)
        lanes_[lane] = MixWord(lanes_[lane], LittleEndianWord(bytes + 8 * lane));
}

void PrintHasher::AddWord(uint64_t word) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    Add(bytes, sizeof bytes);
}

void PrintHasher::Add(const uint8_t *bytes, std::size_t length) {
    length_ += length;
    if (pendingBytes_ != 0) {
        const std::size_t take = std::min(length, BlockSize - pendingBytes_);
        std::memcpy(pending_ + pendingBytes_, bytes, take);
        pendingBytes_ += take;
        bytes += take;
        length -= take;
        if (pendingBytes_ < BlockSize)
            return;
        Block(pending_);
        pendingBytes_ = 0;
    }
    for (; length >= BlockSize; bytes += BlockSize, length -= BlockSize)
        Block(bytes);
    std::memcpy(pending_, bytes, length);
    pendingBytes_ = length;
}

uint64_t PrintHasher::Finish() {
    uint64_t hash = Avalanche(length_);
    for (int lane = 0; lane < Lanes; ++lane)
        hash = MixWord(hash, lanes_[lane]);
    std::size_t at = 0;
    for (; at + 8 <= pendingBytes_; at += 8)
        hash = MixWord(hash, LittleEndianWord(pending_ + at));
    uint64_t tail = pendingBytes_ - at;  // the count of bytes left, in the top byte
    for (std::size_t i = at; i < pendingBytes_; ++i)
        tail = tail << 8 | pending_[i];
    hash = MixWord(hash, tail);
    return Avalanche(hash);
}

// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// A compact fingerprint of the music an S98 file holds: its timer, its devices, where its loop
// lies within the dump, and the dump's bytes as a save keeps them (a save moves the dump to
// its new place and ends it with the end mark when it had none). A save of the file's tag
// keeps its print; a file replaced by other music gets another one.
struct MusicPrint {
    uint64_t hash = 0;
    uint32_t dumpSize = 0;  // the bytes hashed, the end mark a save adds counted

    bool operator==(const MusicPrint &) const = default;
};

// Hashes bytes handed over in pieces of any length into 64 bits, the same whatever the pieces
// (for the music print, and for the list's record of the tag a file held).
class PrintHasher {
  public:
    void Add(const uint8_t *bytes, std::size_t length);
    void AddWord(uint64_t word);
    uint64_t Finish();

  private:
    static constexpr int Lanes = 4;
    static constexpr std::size_t BlockSize = 8 * Lanes;
    void Block(const uint8_t *bytes);

    uint64_t lanes_[Lanes] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                              0x27D4EB2F165667C5ull};
    uint64_t length_ = 0;
    uint8_t pending_[BlockSize] = {};  // bytes not yet making a whole block
    std::size_t pendingBytes_ = 0;
};

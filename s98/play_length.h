// SPDX-License-Identifier: MIT
#pragma once

#include "file_io.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

class CS98V3;

// How long a song plays, counted in timer ticks as a player walks its dump.
struct PlayLength {
    bool known = false;      // false: the dump holds a number too long or a total too large
    uint64_t ticks = 0;      // from the start of the dump to its end mark (or its last command)
    bool hasLoop = false;    // a command starts exactly at the loop offset
    uint64_t loopTicks = 0;  // from that command to the end
};

// Walks a dump given in pieces, in file order. The dump's commands: 0xFF waits one tick;
// 0xFE waits 2 + n ticks, n following in 7-bit groups, lowest first, each byte with its high
// bit set followed by another; 0xFD ends the song; any other byte is a register write taking
// it and the next two bytes. A command cut off by the end of the dump adds nothing.
class DumpWalker {
  public:
    // The file offsets of the dump's first byte and of the loop point (0: no loop).
    DumpWalker(uint32_t dumpOffset, uint32_t loopOffset);

    // The next bytes of the dump. Returns false once the walk has ended (end mark reached or
    // the length found unknown), so the caller can stop reading.
    bool Feed(const uint8_t *bytes, std::size_t count);
    PlayLength Finish() const;

  private:
    enum class State { Command, RegisterWrite, WaitNumber, Ended, Unknown };
    bool AddTicks(uint64_t ticks);
    const uint8_t *WalkWholeCommands(const uint8_t *p, const uint8_t *limit, const uint8_t *end);

    State state_ = State::Command;
    uint64_t position_;  // file offset of the next byte
    uint64_t loopOffset_;
    uint64_t ticks_ = 0;
    std::optional<uint64_t> ticksAtLoop_;
    int pending_ = 0;  // register write: bytes still to skip; wait: number bytes read so far
    uint64_t number_ = 0;
};

// Reads the dump of a loaded file (its DumpOffset and DumpSize) and walks it. A dump that
// does not lie within the file as it is now gives an unknown length.
PlayLength MeasurePlayLength(const std::filesystem::path &path, const CS98V3 &s98);
// The same on a file already open (fd, of fileSize bytes), read in large blocks.
PlayLength MeasurePlayLength(FileHandle fd, int64_t fileSize, const CS98V3 &s98);
// The same on a file held whole in memory (fileSize bytes from `file`), as CS98V3::Load uses it.
PlayLength MeasurePlayLength(const uint8_t *file, std::size_t fileSize, const CS98V3 &s98);

// floor(ticks × numerator × 1000 / denominator), computed exactly; nothing when the result
// does not fit in 64 bits or the denominator is 0.
std::optional<uint64_t> TicksToMilliseconds(uint64_t ticks, uint32_t numerator,
                                            uint32_t denominator);

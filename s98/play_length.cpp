// SPDX-License-Identifier: MIT
#include "play_length.h"

#include "s98v3.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr uint8_t EndMark = 0xFD;
constexpr uint8_t LongWait = 0xFE;
constexpr uint8_t OneTick = 0xFF;
constexpr int MaxNumberBytes = 5;
constexpr uint64_t MaxTotalTicks = uint64_t{1} << 63;
constexpr std::size_t ReadChunk = 1024 * 1024;
constexpr std::size_t MaxCommandBytes = 1 + MaxNumberBytes;  // a long wait
// Bits 0, 3, 6 … 63: where commands can start in a window of 64 bytes that begins at a
// command, while only register writes (three bytes each) follow. After a command of n bytes
// the pattern moves n bits on.
constexpr uint64_t EveryThird = 0x9249249249249249;

// What a window of up to 64 bytes holds, a bit for each byte: bytes of 0xFD and above (the
// only bytes that can start a command other than a register write), one-tick waits, long
// waits, and bytes with the high bit set (in a long wait's number: another byte follows).
struct WindowBytes {
    uint64_t high = 0;
    uint64_t oneTick = 0;
    uint64_t longWait = 0;
    uint64_t continued = 0;
};

// Looks at `available` (at most 64) bytes; when there are 64, sixteen at a time.
WindowBytes ClassifyWindow(const uint8_t *bytes, int available) {
    WindowBytes window;
#if defined(__SSE2__)
    if (available == 64) {
        const __m128i endMark = _mm_set1_epi8(static_cast<char>(EndMark));
        const __m128i oneTick = _mm_set1_epi8(static_cast<char>(OneTick));
        const __m128i longWait = _mm_set1_epi8(static_cast<char>(LongWait));
        auto bits = [](__m128i v, int k) {
            return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(v))} << (16 * k);
        };
        // Unrolled, so each mask is moved into place by a constant.
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16 * k));
            window.high |= bits(_mm_cmpeq_epi8(_mm_max_epu8(v, endMark), v), k);
            window.oneTick |= bits(_mm_cmpeq_epi8(v, oneTick), k);
            window.longWait |= bits(_mm_cmpeq_epi8(v, longWait), k);
            window.continued |= bits(v, k);
        }
        return window;
    }
#endif
    for (int i = 0; i < available; ++i) {
        window.high |= uint64_t{bytes[i] >= EndMark} << i;
        window.oneTick |= uint64_t{bytes[i] == OneTick} << i;
        window.longWait |= uint64_t{bytes[i] == LongWait} << i;
        window.continued |= uint64_t{(bytes[i] & 0x80) != 0} << i;
    }
    return window;
}

}  // namespace

DumpWalker::DumpWalker(uint32_t dumpOffset, uint32_t loopOffset)
    : position_(dumpOffset), loopOffset_(loopOffset) {}

bool DumpWalker::AddTicks(uint64_t ticks) {
    if (ticks > MaxTotalTicks - ticks_) {
        state_ = State::Unknown;
        return false;
    }
    ticks_ += ticks;
    return true;
}

// Walks the commands that start before `limit`, which lies at least MaxCommandBytes before
// `end`, the end of the bytes, so no command read here is cut off; returns where the next
// command starts. This is where the walk spends nearly all its time. Most commands are
// register writes, three bytes each, and only a byte of 0xFD or above can start another
// kind: so from a command start, the next command that is not a register write is the first
// such byte lying a multiple of three bytes further on, and everything before it is register
// writes. The walk looks at 64 bytes at a time from a command start, marks what they hold,
// and steps from one wait to the next with bit operations, without a branch for the kind of
// wait (the processor could not foresee it); only the end mark and waits of three or more
// number bytes take the general path. Each step depends on the one before, so it is kept to
// a few one-cycle operations: the masks of what a wait at each place does are made once per
// window. Commands are taken up to 61 bytes into a window, so a wait's first two number
// bytes always lie within it and the next command starts at most 63 bytes in.
const uint8_t *DumpWalker::WalkWholeCommands(const uint8_t *p, const uint8_t *limit,
                                             const uint8_t *end) {
    constexpr int WindowCommands = 61;
    uint64_t ticks = ticks_;
    while (p < limit) {
        const int count = static_cast<int>(std::min<std::ptrdiff_t>(WindowCommands, limit - p));
        const WindowBytes window =
            ClassifyWindow(p, static_cast<int>(std::min<std::ptrdiff_t>(64, end - p)));
        const uint64_t candidates = window.high & ((uint64_t{1} << count) - 1);
        // Long waits whose number takes two bytes, and the commands for the general path:
        // end marks and long waits of three number bytes or more.
        const uint64_t twoBytes = window.longWait & (window.continued >> 1);
        const uint64_t general = (window.high & ~(window.oneTick | window.longWait)) |
                                 (twoBytes & (window.continued >> 2));
        int next = 0;  // where the next command starts, from p
        for (;;) {
            const uint64_t aligned = candidates & (EveryThird << next);
            if (aligned == 0)
                break;  // register writes up to the window's end
            const int at = std::countr_zero(aligned);
            if (((general >> at) & 1) != 0) {
                const uint8_t *command = p + at;
                if (*command == EndMark) {
                    state_ = State::Ended;
                    ticks_ = ticks;
                    return command + 1;
                }
                uint64_t number = 0;
                int length = 0;
                uint8_t byte = 0;
                do {
                    byte = command[1 + length];
                    number |= uint64_t{byte & 0x7Fu} << (7 * length);
                    ++length;
                } while ((byte & 0x80) != 0 && length < MaxNumberBytes);
                if ((byte & 0x80) != 0) {
                    // The fifth byte asks for a sixth: the number is longer than a player
                    // reads.
                    state_ = State::Unknown;
                    return command;
                }
                // Each wait adds less than 2^36, so checking here keeps the sum from wrapping.
                ticks += 2 + number;
                if (ticks > MaxTotalTicks) {
                    state_ = State::Unknown;
                    return command;
                }
                next = at + 1 + length;
                if (next >= count)
                    break;
                continue;
            }
            // A one-tick wait, or a long wait of one or two number bytes.
            const uint64_t longWait = (window.longWait >> at) & 1;
            const uint64_t two = (twoBytes >> at) & 1;
            const uint64_t number = (p[at + 1] & 0x7Fu) | ((uint64_t{p[at + 2]} << 7) & (0 - two));
            ticks += 1 + longWait * (1 + number);
            next = at + 1 + static_cast<int>(longWait + two);
        }
        // A window adds less than 2^20 ticks, so checking once a window keeps the sum from
        // wrapping.
        if (ticks > MaxTotalTicks) {
            state_ = State::Unknown;
            return p;
        }
        if (next < count)
            next += (count - next + 2) / 3 * 3;  // register writes to the window's end
        p += next;
    }
    ticks_ = ticks;
    return p;
}

bool DumpWalker::Feed(const uint8_t *bytes, std::size_t count) {
    const uint64_t start = position_;
    const uint8_t *const end = bytes + count;
    // Where among these bytes the loop point lies, if it does.
    const uint8_t *loopAt = nullptr;
    if (loopOffset_ != 0 && loopOffset_ >= start && loopOffset_ - start < count)
        loopAt = bytes + (loopOffset_ - start);
    // Commands starting before this point lie wholly among these bytes.
    const uint8_t *const wholeEnd = count > MaxCommandBytes ? end - MaxCommandBytes : bytes;
    const uint8_t *p = bytes;
    while (p < end && state_ != State::Ended && state_ != State::Unknown) {
        if (state_ == State::RegisterWrite) {
            const std::size_t skip =
                std::min<std::size_t>(static_cast<std::size_t>(pending_), end - p);
            p += skip;
            pending_ -= static_cast<int>(skip);
            if (pending_ == 0)
                state_ = State::Command;
            continue;
        }
        if (state_ == State::WaitNumber) {
            const uint8_t byte = *p++;
            number_ |= uint64_t{byte & 0x7Fu} << (7 * pending_);
            ++pending_;
            if ((byte & 0x80) == 0) {
                state_ = State::Command;
                AddTicks(2 + number_);
            } else if (pending_ == MaxNumberBytes) {
                state_ = State::Unknown;  // the number is longer than a player reads
            }
            continue;
        }
        if (p == loopAt)
            ticksAtLoop_ = ticks_;
        if (p < wholeEnd) {
            // Up to the loop point while it lies ahead, else up to the last whole command.
            const uint8_t *limit =
                loopAt != nullptr && loopAt > p && loopAt < wholeEnd ? loopAt : wholeEnd;
            p = WalkWholeCommands(p, limit, end);
            continue;
        }
        // The last few bytes, one command at a time: a command may go on in the next piece.
        const uint8_t byte = *p++;
        if (byte < EndMark) {
            state_ = State::RegisterWrite;
            pending_ = 2;
        } else if (byte == OneTick) {
            AddTicks(1);
        } else if (byte == LongWait) {
            state_ = State::WaitNumber;
            pending_ = 0;
            number_ = 0;
        } else {
            state_ = State::Ended;
        }
    }
    position_ = start + static_cast<uint64_t>(p - bytes);
    return state_ != State::Ended && state_ != State::Unknown;
}

PlayLength DumpWalker::Finish() const {
    PlayLength length;
    if (state_ == State::Unknown)
        return length;
    length.known = true;
    length.ticks = ticks_;
    if (ticksAtLoop_) {
        length.hasLoop = true;
        length.loopTicks = ticks_ - *ticksAtLoop_;
    }
    return length;
}

PlayLength MeasurePlayLength(FileHandle fd, int64_t fileSize, const CS98V3 &s98) {
    const uint64_t end = uint64_t{s98.DumpOffset} + s98.DumpSize;
    if (fileSize < 0 || end > static_cast<uint64_t>(fileSize))
        return {};
    DumpWalker walker(s98.DumpOffset, s98.LoopOffset);
    std::vector<uint8_t> buffer(std::min<uint64_t>(ReadChunk, s98.DumpSize));
    uint64_t offset = s98.DumpOffset;
    while (offset < end) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), end - offset));
        const int64_t got = ReadFileAt(fd, buffer.data(), want, offset);
        if (got <= 0)
            return {};  // the file shrank under us or cannot be read
        offset += static_cast<uint64_t>(got);
        if (!walker.Feed(buffer.data(), static_cast<std::size_t>(got)))
            break;
    }
    return walker.Finish();
}

PlayLength MeasurePlayLength(const uint8_t *file, std::size_t fileSize, const CS98V3 &s98) {
    const uint64_t end = uint64_t{s98.DumpOffset} + s98.DumpSize;
    if (end > fileSize)
        return {};
    DumpWalker walker(s98.DumpOffset, s98.LoopOffset);
    walker.Feed(file + s98.DumpOffset, s98.DumpSize);
    return walker.Finish();
}

PlayLength MeasurePlayLength(const std::filesystem::path &path, const CS98V3 &s98) {
    int64_t size = 0;
    std::string reason;
    const FileHandle fd = OpenRegularFile(path, size, reason);
    if (fd == NoFile)
        return {};
    const PlayLength result = MeasurePlayLength(fd, size, s98);
    CloseFile(fd);
    return result;
}

std::optional<uint64_t> TicksToMilliseconds(uint64_t ticks, uint32_t numerator,
                                            uint32_t denominator) {
    if (denominator == 0)
        return std::nullopt;
    const unsigned __int128 ms =
        static_cast<unsigned __int128>(ticks) * numerator * 1000u / denominator;
    if (ms > std::numeric_limits<uint64_t>::max())
        return std::nullopt;
    return static_cast<uint64_t>(ms);
}

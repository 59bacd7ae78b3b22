// SPDX-License-Identifier: MIT
#include "play_length.h"

#include "s98v3.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
constexpr int BlockBytes = 4096;  // bytes whose high bytes are found together

// Bit i is set when bytes[i] is 0xFD or above: the only bytes that can start a command
// other than a register write. Looks at `count` (at most 64) bytes; with `readWhole`, 64
// bytes may be read, and they are compared sixteen at a time.
uint64_t HighBytes(const uint8_t *bytes, int count, bool readWhole) {
    uint64_t mask = 0;
#if defined(__SSE2__)
    if (readWhole) {
        const __m128i endMark = _mm_set1_epi8(static_cast<char>(EndMark));
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16 * k));
            const __m128i atLeast = _mm_cmpeq_epi8(_mm_max_epu8(v, endMark), v);
            mask |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(atLeast))} << (16 * k);
        }
        return count == 64 ? mask : mask & ((uint64_t{1} << count) - 1);
    }
#endif
    for (int i = 0; i < count; ++i)
        mask |= uint64_t{bytes[i] >= EndMark} << i;
    return mask;
}

// The number of bits set, without a call into the compiler's library on processors whose
// baseline has no instruction for it.
int BitCount(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555;
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>((x * 0x0101010101010101) >> 56);
}

// Writes into `positions` the offsets of the bytes of 0xFD and above among bytes[0, count),
// in order, and returns how many there are. `end` is the end of the readable bytes;
// `positions` has room for count + 8 entries (the positions are written eight at a time,
// so that a branch is taken once per 64 bytes and not once per position).
int FindHighBytes(const uint8_t *bytes, int count, const uint8_t *end, uint16_t *positions) {
    int found = 0;
    for (int base = 0; base < count; base += 64) {
        uint64_t mask =
            HighBytes(bytes + base, std::min(64, count - base), end - (bytes + base) >= 64);
        const int inMask = BitCount(mask);
        for (int written = 0; written < inMask; written += 8) {
            for (int k = 0; k < 8; ++k) {
                positions[found + written + k] =
                    static_cast<uint16_t>(base + std::countr_zero(mask));
                mask &= mask - 1;
            }
        }
        found += inMask;
    }
    return found;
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
// writes. The walk finds those bytes first, a block at a time, and visits only them.
const uint8_t *DumpWalker::WalkWholeCommands(const uint8_t *p, const uint8_t *limit,
                                             const uint8_t *end) {
    uint16_t positions[BlockBytes + 8];
    uint64_t ticks = ticks_;
    while (p < limit) {
        const int count = static_cast<int>(std::min<std::ptrdiff_t>(BlockBytes, limit - p));
        const int found = FindHighBytes(p, count, end, positions);
        int at = 0;  // where the next command starts, from p
        for (int k = 0; k < found; ++k) {
            const int position = positions[k];
            const int distance = position - at;
            if (distance < 0 || distance % 3 != 0)
                continue;  // inside a wait's number, or data of a register write
            const uint8_t *command = p + position;
            if (*command == OneTick) {
                ++ticks;
                at = position + 1;
                continue;
            }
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
                // The fifth byte asks for a sixth: the number is longer than a player reads.
                state_ = State::Unknown;
                return command;
            }
            // Each wait adds less than 2^36, so checking here keeps the sum from wrapping.
            ticks += 2 + number;
            if (ticks > MaxTotalTicks) {
                state_ = State::Unknown;
                return command;
            }
            at = position + 1 + length;
        }
        if (at < count)
            at += (count - at + 2) / 3 * 3;  // register writes to the block's end
        p += at;
    }
    ticks_ = ticks;
    if (ticks_ > MaxTotalTicks)
        state_ = State::Unknown;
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

PlayLength MeasurePlayLength(int fd, int64_t fileSize, const CS98V3 &s98) {
    const uint64_t end = uint64_t{s98.DumpOffset} + s98.DumpSize;
    if (fileSize < 0 || end > static_cast<uint64_t>(fileSize))
        return {};
    DumpWalker walker(s98.DumpOffset, s98.LoopOffset);
    std::vector<uint8_t> buffer(std::min<uint64_t>(ReadChunk, s98.DumpSize));
    uint64_t offset = s98.DumpOffset;
    while (offset < end) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), end - offset));
        const ssize_t got = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    PlayLength result;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        result = MeasurePlayLength(fd, static_cast<int64_t>(info.st_size), s98);
    ::close(fd);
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

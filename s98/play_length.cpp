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

namespace {
constexpr uint8_t EndMark = 0xFD;
constexpr uint8_t LongWait = 0xFE;
constexpr uint8_t OneTick = 0xFF;
constexpr int MaxNumberBytes = 5;
constexpr uint64_t MaxTotalTicks = uint64_t{1} << 63;
constexpr std::size_t ReadChunk = 256 * 1024;
constexpr std::size_t FastRun = 24;  // eight register writes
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

bool DumpWalker::Feed(const uint8_t *bytes, std::size_t count) {
    const uint64_t start = position_;
    // Where among these bytes the loop point lies, if it does.
    std::size_t loopIndex = SIZE_MAX;
    if (loopOffset_ != 0 && loopOffset_ >= start && loopOffset_ - start < count)
        loopIndex = static_cast<std::size_t>(loopOffset_ - start);
    std::size_t i = 0;
    while (i < count && state_ != State::Ended && state_ != State::Unknown) {
        if (state_ == State::RegisterWrite) {
            const std::size_t skip =
                std::min<std::size_t>(static_cast<std::size_t>(pending_), count - i);
            i += skip;
            pending_ -= static_cast<int>(skip);
            if (pending_ == 0)
                state_ = State::Command;
            continue;
        }
        if (state_ == State::WaitNumber) {
            const uint8_t byte = bytes[i++];
            number_ |= uint64_t{byte & 0x7Fu} << (7 * pending_);
            ++pending_;
            if ((byte & 0x80) == 0) {
                state_ = State::Command;
                AddTicks(2 + number_);
            } else if (pending_ == MaxNumberBytes) {
                // The fifth byte asks for a sixth: the number is longer than a player
                // reads, whether or not the dump goes on.
                state_ = State::Unknown;
            }
            continue;
        }
        // Commands, one after the other: the walk spends nearly all its time here. Register
        // writes (any byte below 0xFD starts one, three bytes long) are looked at eight at a
        // time where no loop point lies among them, and passed up to the first other command:
        // a byte b is at least 0xFD exactly when b + 3 reaches 0x100.
        while (i < count) {
            while (count - i >= FastRun && loopIndex - i >= FastRun) {
                const uint8_t *run = bytes + i;
                unsigned others = 0;
                for (unsigned k = 0; k < FastRun / 3; ++k)
                    others |= ((run[3 * k] + 3u) >> 8) << k;
                if (others == 0) {
                    i += FastRun;
                    continue;
                }
                i += 3 * static_cast<std::size_t>(std::countr_zero(others));
                break;
            }
            if (i == count)
                break;
            if (i == loopIndex)
                ticksAtLoop_ = ticks_;
            const uint8_t byte = bytes[i];
            if (byte < EndMark) {
                if (count - i > 2) {
                    i += 3;
                    continue;
                }
                state_ = State::RegisterWrite;  // the rest of it comes with the next bytes
                pending_ = static_cast<int>(i + 3 - count);
                i = count;
                break;
            }
            ++i;
            if (byte == OneTick) {
                if (!AddTicks(1))
                    break;
            } else if (byte == LongWait) {
                state_ = State::WaitNumber;
                pending_ = 0;
                number_ = 0;
                break;
            } else {
                state_ = State::Ended;
                break;
            }
        }
    }
    position_ = start + i;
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

PlayLength MeasurePlayLength(const std::filesystem::path &path, const CS98V3 &s98) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    PlayLength result;
    struct stat info {};
    const uint64_t end = uint64_t{s98.DumpOffset} + s98.DumpSize;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        end <= static_cast<uint64_t>(info.st_size)) {
        DumpWalker walker(s98.DumpOffset, s98.LoopOffset);
        std::vector<uint8_t> buffer(std::min<uint64_t>(ReadChunk, s98.DumpSize));
        uint64_t offset = s98.DumpOffset;
        bool complete = true;
        while (offset < end) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), end - offset));
            const ssize_t got = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                complete = false;  // the file shrank under us or cannot be read
                break;
            }
            offset += static_cast<uint64_t>(got);
            if (!walker.Feed(buffer.data(), static_cast<std::size_t>(got)))
                break;
        }
        if (complete)
            result = walker.Finish();
    }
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

// SPDX-License-Identifier: MIT
#include "s98v3.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr uint32_t HeaderSize = 32;
constexpr uint32_t DeviceRecordSize = 16;
constexpr uint8_t EndMark = 0xFD;
constexpr uint32_t DefaultTimerNumerator = 10;
constexpr uint32_t DefaultTimerDenominator = 1000;
constexpr uint32_t DefaultDeviceType = 4;  // OPNA(YM2608)
constexpr uint32_t DefaultDeviceClock = 7987200;
constexpr uint32_t MaxDeviceBytes = HeaderSize + DeviceRecordSize * CS98V3::MaxDevices;
// The format's offsets are 32-bit signed on its home platform: no larger image is written.
constexpr uint64_t MaxImageSize = 2147483647;

bool ReadAt(FileHandle fd, uint64_t offset, void *buffer, size_t length) {
    if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return false;
    char *bytes = static_cast<char *>(buffer);
    while (length > 0) {
        const int64_t got = ReadFileAt(fd, bytes, length, offset);
        if (got <= 0)
            return false;
        bytes += got;
        length -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// Up to `length` bytes from the offset; fewer only at the end of the file.
size_t ReadUpTo(FileHandle fd, uint64_t offset, void *buffer, size_t length) {
    char *bytes = static_cast<char *>(buffer);
    size_t total = 0;
    while (total < length) {
        const int64_t got = ReadFileAt(fd, bytes + total, length - total, offset + total);
        if (got <= 0)
            break;
        total += static_cast<size_t>(got);
    }
    return total;
}

// Where a load for showing reads its file: one buffer for each thread that only grows (to at
// most WholeReadLimit), so loading many files neither clears nor maps fresh memory for each.
// Nothing points into it once a load returns. Null when no memory is to be had.
uint8_t *ReadBufferFor(std::size_t size) {
    thread_local std::unique_ptr<uint8_t[]> buffer;
    thread_local std::size_t capacity = 0;
    if (capacity < size) {
        buffer.reset(new (std::nothrow) uint8_t[size]);
        capacity = buffer ? size : 0;
    }
    return buffer.get();
}

}  // namespace

CS98V3::CS98V3() {
    Clear();
    static const char *const names[DeviceNameCount] = {
        "NONE",           "PSG(YM2149)",   "OPN(YM2203)", "OPN2(YM2612)", "OPNA(YM2608)",
        "OPM(YM2151)",    "OPLL(YM2413)",  "OPL(YM3526)", "OPL2(YM3812)", "OPL3(YMF262)",
        "NONE(0x10)",     "NONE(0x11)",    "NONE(0x12)",  "NONE(0x13)",   "NONE(0x14)",
        "PSG(AY-3-8910)", "DCSG(SN76489)",
    };
    std::copy(std::begin(names), std::end(names), DeviceName);
}

void CS98V3::Clear() {
    std::memset(Magic, 0, sizeof Magic);
    Version = 0;
    TimerNumerator = 0;
    TimerDenominator = 0;
    Compression = 0;
    TagOffset = 0;
    DumpOffset = 0;
    LoopOffset = 0;
    DeviceCount = 0;
    for (DeviceInfo &device : Devices)
        device = DeviceInfo{};
    DumpSize = 0;
    FilePath.clear();
    FileSize = 0;
    lastError_ = S98Error::None;
    lastCause_ = {};
    lockedFile_.Close();
    held_ = {};
    Tag = S98Tag{};
}

bool CS98V3::Fail(S98Error error, Failure cause) {
    lastError_ = error;
    lastCause_ = std::move(cause);
    return false;
}

std::size_t CS98V3::Source::ReadUpTo(uint64_t offset, void *buffer, std::size_t length) const {
    if (bytes == nullptr)
        return ::ReadUpTo(fd, offset, buffer, length);
    if (offset >= static_cast<uint64_t>(size))
        return 0;
    const std::size_t count =
        static_cast<std::size_t>(std::min<uint64_t>(length, static_cast<uint64_t>(size) - offset));
    std::memcpy(buffer, bytes + offset, count);
    return count;
}

bool CS98V3::ReadsWhole(const Source &source) {
    return source.size > 0 && source.size <= WholeReadLimit;
}

void CS98V3::ReadWholeInto(Source &source, uint8_t *buffer) {
    // A file that shrank since its length was taken is what was read: header, tag and dump
    // are checked against that.
    source.size = static_cast<int64_t>(
        ::ReadUpTo(source.fd, 0, buffer, static_cast<std::size_t>(source.size)));
    source.bytes = buffer;
}

void CS98V3::ReadWhole(Source &source, std::vector<uint8_t> &into) {
    into.clear();
    if (!ReadsWhole(source))
        return;
    try {
        into.resize(static_cast<std::size_t>(source.size));
    } catch (const std::bad_alloc &) {
        return;  // read in pieces instead
    }
    ReadWholeInto(source, into.data());
    into.resize(static_cast<std::size_t>(source.size));
}

bool CS98V3::Load(const std::filesystem::path &path, PlayLength *playLength, BackupCheck backup,
                  MusicPrint *music) {
    Clear();
    FilePath = path;
    Failure reason;
    Source source;
    source.fd = OpenForReading(path, fromBackup_, source.size, reason, backup == BackupCheck::Look,
                               &throughLink_);
    if (source.fd == NoFile)
        return Fail(S98Error::CannotOpen, reason);
    if (ReadsWhole(source))
        if (uint8_t *buffer = ReadBufferFor(static_cast<std::size_t>(source.size)))
            ReadWholeInto(source, buffer);
    bool loaded = ReadHeader(source);
    if (loaded && music != nullptr && !ReadMusicPrint(source, *music))
        loaded = Fail(S98Error::Damaged);
    if (loaded && playLength != nullptr)
        *playLength =
            source.bytes != nullptr
                ? MeasurePlayLength(source.bytes, static_cast<std::size_t>(source.size), *this)
                : MeasurePlayLength(source.fd, source.size, *this);
    CloseFile(source.fd);
    return loaded;
}

bool CS98V3::LoadForUpdate(const std::filesystem::path &path, LeftoverCheck leftovers,
                           const PathOrigin &origin) {
    Clear();
    FilePath = path;
    fromBackup_ = false;
    throughLink_ = false;
    Failure reason;
    bool refused = false;
    if (!lockedFile_.Open(path, reason, origin, &refused))
        return Fail(refused ? S98Error::CannotWrite : S98Error::CannotOpen, reason);
    // A write killed part-way is rolled back before the file is read.
    if (!lockedFile_.RecoverInterruptedWrite(path, reason, leftovers == LeftoverCheck::Look)) {
        lockedFile_.Close();
        return Fail(S98Error::CannotWrite, reason);
    }
    // The bytes read now are the ones the save copies the dump from: the file stays locked.
    Source source;
    source.fd = lockedFile_.Descriptor();
    source.size = lockedFile_.Size();
    ReadWhole(source, held_);
    if (!ReadHeader(source)) {
        lockedFile_.Close();
        held_ = {};
        return false;
    }
    return true;
}

bool CS98V3::ReadHeader(const Source &source) {
    // The header and every device record the table can hold, in one read.
    uint8_t header[MaxDeviceBytes] = {};
    const size_t got = source.ReadUpTo(0, header, MaxDeviceBytes);
    const int64_t length = source.size;

    std::memcpy(Magic, header, sizeof Magic);
    if (got < 3 || std::memcmp(Magic, "S98", 3) != 0) {
        lastError_ = S98Error::NotS98;
        return false;
    }
    Version = static_cast<char>(header[3]);
    if (got < 4 || (Version != '3' && Version != '1')) {
        lastError_ = got < 4 ? S98Error::Damaged : S98Error::UnsupportedVersion;
        return false;
    }
    // Offsets are 32-bit: a longer file cannot be described by its own header.
    if (got < HeaderSize || length > std::numeric_limits<int32_t>::max()) {
        lastError_ = S98Error::Damaged;
        return false;
    }
    FileSize = static_cast<int32_t>(length);

    TimerNumerator = GetDword(header, 4);
    if (TimerNumerator == 0)
        TimerNumerator = DefaultTimerNumerator;
    // Players read a version 1 header with a fixed denominator and the one default device,
    // whatever offsets 8 and 28 hold.
    const bool version1 = Version == '1';
    TimerDenominator = version1 ? 0 : GetDword(header, 8);
    if (TimerDenominator == 0)
        TimerDenominator = DefaultTimerDenominator;
    Compression = 0;
    TagOffset = GetDword(header, 16);
    DumpOffset = GetDword(header, 20);
    LoopOffset = GetDword(header, 24);
    DeviceCount = version1 ? 0 : GetDword(header, 28);

    if (DeviceCount == 0) {
        DeviceCount = 1;
        Devices[0] = DeviceInfo{DefaultDeviceType, DefaultDeviceClock, 0, 0};
    } else {
        // More devices than the table holds would be dropped by a later save; a device table
        // that runs past the end of the file is damaged.
        if (DeviceCount > static_cast<uint32_t>(MaxDevices) ||
            HeaderSize + DeviceRecordSize * DeviceCount > static_cast<uint64_t>(FileSize)) {
            lastError_ = S98Error::Damaged;
            return false;
        }
        if (got < HeaderSize + DeviceRecordSize * DeviceCount) {
            lastError_ = S98Error::Damaged;
            return false;
        }
        for (uint32_t i = 0; i < DeviceCount; ++i) {
            const uint32_t base = HeaderSize + i * DeviceRecordSize;
            Devices[i] = DeviceInfo{GetDword(header, base), GetDword(header, base + 4),
                                    GetDword(header, base + 8), 0};
        }
    }

    const uint32_t fileSize = static_cast<uint32_t>(FileSize);
    DumpSize = DumpOffset < TagOffset ? TagOffset - DumpOffset : fileSize - DumpOffset;

    return TagOffset == 0 || ReadTag(source);
}

bool CS98V3::ReadTag(const Source &source) {
    const uint32_t fileSize = static_cast<uint32_t>(FileSize);
    const uint32_t blockLength =
        DumpOffset >= TagOffset ? DumpOffset - TagOffset : fileSize - TagOffset;
    // An empty block, or one that does not lie wholly inside the file, is no tag.
    if (blockLength == 0 || static_cast<uint64_t>(TagOffset) + blockLength > fileSize)
        return true;

    // The block ends at its first zero byte: it is read a piece at a time up to there, so a
    // long run of bytes after the tag (or a block of zeros) is never held whole.
    if (source.bytes != nullptr) {
        const char *start = reinterpret_cast<const char *>(source.bytes) + TagOffset;
        const char *zero = static_cast<const char *>(std::memchr(start, 0, blockLength));
        const std::size_t length = zero != nullptr ? zero - start : blockLength;
        if (length > MaxTagBlockSize)
            return Fail(S98Error::TagTooLarge);
        Tag = ReadTagBlock(std::string_view(start, length), Version == '1');
        return true;
    }
    std::string block;
    constexpr uint32_t Piece = 64 * 1024;
    uint32_t done = 0;
    while (done < blockLength) {
        const uint32_t want = std::min(Piece, blockLength - done);
        const std::size_t at = block.size();
        try {
            block.resize(at + want);
        } catch (const std::bad_alloc &) {
            return Fail(S98Error::CannotOpen,
                        MakeFailure(FailureCode::SystemError, std::strerror(ENOMEM)));
        }
        if (source.ReadUpTo(uint64_t(TagOffset) + done, block.data() + at, want) != want)
            return Fail(S98Error::Damaged);
        const std::size_t zero = block.find('\0', at);
        if (zero != std::string::npos)
            block.resize(zero);
        if (block.size() > MaxTagBlockSize)
            return Fail(S98Error::TagTooLarge);
        if (zero != std::string::npos)
            break;
        done += want;
    }
    Tag = ReadTagBlock(block, Version == '1');
    return true;
}

bool CS98V3::LockedMusicPrint(MusicPrint &print) const {
    if (!lockedFile_.IsOpen())
        return false;
    Source source;
    source.fd = lockedFile_.Descriptor();
    source.size = held_.empty() ? lockedFile_.Size() : static_cast<int64_t>(held_.size());
    source.bytes = held_.empty() ? nullptr : held_.data();
    return ReadMusicPrint(source, print);
}

bool CS98V3::ReadMusicPrint(const Source &source, MusicPrint &print) const {
    PrintHasher hasher;
    hasher.AddWord(uint64_t(TimerNumerator) << 32 | TimerDenominator);
    hasher.AddWord(DeviceCount);
    for (uint32_t i = 0; i < DeviceCount && i < uint32_t(MaxDevices); ++i) {
        hasher.AddWord(uint64_t(Devices[i].Type) << 32 | Devices[i].Clock);
        hasher.AddWord(Devices[i].Pan);
    }
    // The loop as an offset into the dump, which a save keeps while it moves the dump.
    hasher.AddWord(LoopOffset == 0 ? 0 : uint64_t(1) << 32 | uint32_t(LoopOffset - DumpOffset));
    // The part of the dump the file holds: a save refuses a dump that runs past the end.
    const uint64_t fileSize = static_cast<uint64_t>(source.size);
    const uint64_t size =
        DumpOffset >= fileSize ? 0 : std::min<uint64_t>(DumpSize, fileSize - DumpOffset);
    uint8_t last = 0;
    if (source.bytes != nullptr) {
        hasher.Add(source.bytes + DumpOffset, static_cast<std::size_t>(size));
        if (size > 0)
            last = source.bytes[DumpOffset + size - 1];
    } else {
        std::vector<uint8_t> piece;
        try {
            piece.resize(std::min<uint64_t>(size, 1 << 20));
        } catch (const std::bad_alloc &) {
            return false;
        }
        for (uint64_t done = 0; done < size;) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<uint64_t>(piece.size(), size - done));
            if (!ReadAt(source.fd, DumpOffset + done, piece.data(), want))
                return false;
            hasher.Add(piece.data(), want);
            last = piece[want - 1];
            done += want;
        }
    }
    uint32_t hashed = static_cast<uint32_t>(size);
    if (size == 0 || last != EndMark) {
        hasher.Add(&EndMark, 1);
        ++hashed;
    }
    print.hash = hasher.Finish();
    print.dumpSize = hashed;
    return true;
}

uint32_t CS98V3::GetDword(const uint8_t *buffer, uint32_t position) {
    return static_cast<uint32_t>(buffer[position]) |
           static_cast<uint32_t>(buffer[position + 1]) << 8 |
           static_cast<uint32_t>(buffer[position + 2]) << 16 |
           static_cast<uint32_t>(buffer[position + 3]) << 24;
}

void CS98V3::SetDword(uint8_t *image, uint32_t position, uint32_t value) {
    image[position] = static_cast<uint8_t>(value);
    image[position + 1] = static_cast<uint8_t>(value >> 8);
    image[position + 2] = static_cast<uint8_t>(value >> 16);
    image[position + 3] = static_cast<uint8_t>(value >> 24);
}

bool CS98V3::Save(const std::filesystem::path &path) {
    const bool saved = Rewrite(path);
    lockedFile_.Close();  // the lock is held from the load to the rename, no longer
    held_ = {};
    return saved;
}

bool CS98V3::Rewrite(const std::filesystem::path &path) {
    lastError_ = S98Error::None;
    lastCause_ = {};
    if (!lockedFile_.IsOpen())
        return Fail(S98Error::CannotWrite, MakeFailure(FailureCode::NotLoadedForWriting));
    if (DeviceCount == 0 || DeviceCount > static_cast<uint32_t>(MaxDevices))
        return Fail(S98Error::Damaged);
    const uint32_t headerEnd = HeaderSize + DeviceRecordSize * DeviceCount;
    const uint32_t newDumpOffset = DeviceCount <= 6 ? 128 : headerEnd;
    const uint32_t shift = newDumpOffset - DumpOffset;

    // The dump is copied from the file as it was opened and locked; a dump that runs past
    // its end is not padded with invented bytes.
    // Its length is known from the locking (nobody writes a locked file): no status query.
    const FileHandle fd = lockedFile_.Descriptor();
    const uint64_t fileSize =
        held_.empty() ? static_cast<uint64_t>(lockedFile_.Size()) : held_.size();
    if (static_cast<uint64_t>(DumpOffset) + DumpSize > fileSize)
        return Fail(S98Error::Damaged);

    const std::string block = TagBlockBytes(Tag);
    // A block that a read would refuse would leave the file with a tag nobody can read back.
    if (block.size() > MaxTagBlockSize + 1)  // its closing zero byte is not counted
        return Fail(S98Error::CannotWrite, MakeFailure(FailureCode::TagTooLarge));
    const uint64_t tagSize = block.size();
    const uint64_t capacity = static_cast<uint64_t>(newDumpOffset) + DumpSize + 1 + tagSize;
    if (capacity > MaxImageSize)
        return Fail(S98Error::CannotWrite, MakeFailure(FailureCode::FileTooLarge));

    std::vector<uint8_t> image;
    try {
        image.assign(static_cast<size_t>(capacity), 0);
    } catch (const std::bad_alloc &) {
        return Fail(S98Error::CannotWrite,
                    MakeFailure(FailureCode::SystemError, std::strerror(ENOMEM)));
    }

    uint8_t *data = image.data();
    std::memcpy(data, "S98", 3);
    data[3] = '3';
    SetDword(data, 4, TimerNumerator);
    SetDword(data, 8, TimerDenominator);
    SetDword(data, 12, 0);
    SetDword(data, 16, 0);
    SetDword(data, 20, newDumpOffset);
    SetDword(data, 24, LoopOffset == 0 ? 0 : LoopOffset + shift);
    SetDword(data, 28, DeviceCount);
    for (uint32_t i = 0; i < DeviceCount; ++i) {
        const uint32_t base = HeaderSize + i * DeviceRecordSize;
        SetDword(data, base, Devices[i].Type);
        SetDword(data, base + 4, Devices[i].Clock);
        SetDword(data, base + 8, Devices[i].Pan);
    }

    if (!held_.empty())
        std::memcpy(data + newDumpOffset, held_.data() + DumpOffset, DumpSize);
    else if (!ReadAt(fd, DumpOffset, data + newDumpOffset, DumpSize))
        return Fail(S98Error::Damaged);
    uint32_t end = newDumpOffset + DumpSize;
    if (data[end - 1] != EndMark)
        data[end++] = EndMark;

    if (!block.empty()) {
        SetDword(data, 16, end);
        std::memcpy(data + end, block.data(), block.size());
        end += static_cast<uint32_t>(block.size());
    }

    Failure reason;
    if (!ReplaceLockedFile(lockedFile_, path, data, end, reason))
        return Fail(S98Error::CannotWrite, reason);
    return true;
}

Failure CS98V3::LastFailure() const {
    switch (lastError_) {
        case S98Error::None:
            return {};
        case S98Error::CannotOpen:
            return Because(FailureCode::CannotOpen, lastCause_);
        case S98Error::NotS98:
            return MakeFailure(FailureCode::NotS98);
        case S98Error::UnsupportedVersion: {
            Failure failure = MakeFailure(FailureCode::UnsupportedVersion);
            const auto c = static_cast<unsigned char>(Version);
            if (c >= 0x20 && c < 0x7F) {
                failure.name = std::string(1, static_cast<char>(c));
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", c);
                failure.name = hex;
            }
            return failure;
        }
        case S98Error::CannotWrite:
            return Because(FailureCode::CannotWrite, lastCause_);
        case S98Error::TagTooLarge:
            return Because(FailureCode::CannotRead, MakeFailure(FailureCode::TagTooLarge));
        case S98Error::Damaged:
            break;
    }
    return MakeFailure(FailureCode::Damaged);
}

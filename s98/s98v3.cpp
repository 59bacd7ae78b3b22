#include "s98v3.h"

#include "codepage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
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
constexpr char Signature[] = "[S98]";
constexpr uint32_t SignatureLength = 5;
constexpr uint8_t ByteOrderMark[3] = {0xEF, 0xBB, 0xBF};

uint8_t AsciiLower(uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
}

constexpr uint32_t MaxDeviceBytes = HeaderSize + DeviceRecordSize * CS98V3::MaxDevices;
// The format's offsets are 32-bit signed on its home platform: no larger image is written.
constexpr uint64_t MaxImageSize = 2147483647;

bool ReadAt(int fd, uint64_t offset, void *buffer, size_t length) {
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
        return false;
    char *bytes = static_cast<char *>(buffer);
    while (length > 0) {
        const ssize_t got = ::pread(fd, bytes, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        length -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// Up to `length` bytes from the offset; fewer only at the end of the file.
size_t ReadUpTo(int fd, uint64_t offset, void *buffer, size_t length) {
    char *bytes = static_cast<char *>(buffer);
    size_t total = 0;
    while (total < length) {
        const ssize_t got =
            ::pread(fd, bytes + total, length - total, static_cast<off_t>(offset + total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += static_cast<size_t>(got);
    }
    return total;
}

}  // namespace

const char *const CS98V3::TagKeys[TagFieldCount] = {
    "title=", "artist=", "game=", "year=", "genre=", "comment=", "copyright=", "s98by=", "system=",
};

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
    lastErrorDetail_.clear();
    lockedFile_.Close();
    tagBlock_.clear();
    std::fill(std::begin(originalStart_), std::end(originalStart_), 0);
    std::fill(std::begin(originalLength_), std::end(originalLength_), 0);
    ClearTag();
}

void CS98V3::ClearTag() {
    std::memset(TagHead, 0, sizeof TagHead);
    Utf8 = 0;
    for (int field = 0; field < TagFieldCount; ++field)
        std::memset(TagValue(field), 0, ValueBufferSize);
    TagOffset = 0;
    TagExists = false;
    for (int field = 0; field < TagFieldCount; ++field) {
        wholeValue_[field].clear();
        writeWhole_[field] = false;
    }
}

char *CS98V3::TagValue(int field) {
    return const_cast<char *>(static_cast<const CS98V3 *>(this)->TagValue(field));
}

const char *CS98V3::TagValue(int field) const {
    switch (field) {
        case 0:
            return TagTitle;
        case 1:
            return TagArtist;
        case 2:
            return TagGame;
        case 3:
            return TagYear;
        case 4:
            return TagGenre;
        case 5:
            return TagComment;
        case 6:
            return TagCopyright;
        case 7:
            return TagS98by;
        case 8:
            return TagSystem;
        default:
            return nullptr;
    }
}

void CS98V3::StoreTagValue(int field, std::string_view bytes) {
    const std::size_t room = ValueBufferSize - 1;
    const std::size_t length =
        Utf8 == 1 ? Utf8PrefixLength(bytes, room) : Cp932PrefixLength(bytes, room);
    char *buffer = TagValue(field);
    std::memcpy(buffer, bytes.data(), length);
    std::memset(buffer + length, 0, ValueBufferSize - length);
    wholeValue_[field].clear();
    writeWhole_[field] = false;
}

std::string_view CS98V3::OriginalValue(int field) const {
    if (field < 0 || field >= TagFieldCount || originalLength_[field] == 0)
        return {};
    return std::string_view(tagBlock_).substr(originalStart_[field], originalLength_[field]);
}

void CS98V3::KeepOriginalValue(int field) {
    const std::string whole(OriginalValue(field));
    StoreWholeValue(field, whole);
}

void CS98V3::StoreWholeValue(int field, std::string_view bytes) {
    const std::string_view held = HeldPart(bytes);
    char *buffer = TagValue(field);
    std::memset(buffer, 0, ValueBufferSize);
    std::memcpy(buffer, held.data(), held.size());
    wholeValue_[field] = std::string(bytes);
    writeWhole_[field] = true;
}

bool CS98V3::HasValue(int field) const {
    return writeWhole_[field] ? !wholeValue_[field].empty() : TagValue(field)[0] != 0;
}

std::string_view CS98V3::HeldPart(std::string_view whole) {
    const std::string_view first = whole.substr(0, MaxValueRead);
    return first.substr(0, std::min(first.size(), first.find('\0')));
}

bool CS98V3::Fail(S98Error error, std::string detail) {
    lastError_ = error;
    lastErrorDetail_ = std::move(detail);
    return false;
}

bool CS98V3::Load(const std::filesystem::path &path, PlayLength *playLength) {
    Clear();
    FilePath = path;
    std::string reason;
    const int fd = OpenForReading(path, fromBackup_, reason);
    if (fd < 0)
        return Fail(S98Error::CannotOpen, reason);
    struct stat info {};
    bool loaded = false;
    if (::fstat(fd, &info) != 0)
        Fail(S98Error::CannotOpen, std::strerror(errno));
    else
        loaded = ReadHeader(fd, static_cast<int64_t>(info.st_size));
    if (loaded && playLength != nullptr)
        *playLength = MeasurePlayLength(fd, static_cast<int64_t>(info.st_size), *this);
    ::close(fd);
    return loaded;
}

bool CS98V3::LoadForUpdate(const std::filesystem::path &path) {
    Clear();
    FilePath = path;
    fromBackup_ = false;
    std::string reason;
    if (!lockedFile_.Open(path, reason))
        return Fail(S98Error::CannotOpen, reason);
    // A write killed part-way is rolled back before the file is read.
    if (!lockedFile_.RecoverInterruptedWrite(path, reason)) {
        lockedFile_.Close();
        return Fail(S98Error::CannotWrite, reason);
    }
    if (!ReadHeader(lockedFile_.Descriptor(), lockedFile_.Size())) {
        lockedFile_.Close();
        return false;
    }
    return true;
}

bool CS98V3::ReadHeader(int fd, int64_t length) {
    // The header and every device record the table can hold, in one read.
    uint8_t header[MaxDeviceBytes] = {};
    const size_t got = ReadUpTo(fd, 0, header, MaxDeviceBytes);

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
    TimerDenominator = GetDword(header, 8);
    if (TimerDenominator == 0)
        TimerDenominator = DefaultTimerDenominator;
    Compression = 0;
    TagOffset = GetDword(header, 16);
    DumpOffset = GetDword(header, 20);
    LoopOffset = GetDword(header, 24);
    DeviceCount = GetDword(header, 28);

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

    if (TagOffset != 0)
        ReadTag(fd);
    return true;
}

void CS98V3::ReadTag(int fd) {
    const uint32_t fileSize = static_cast<uint32_t>(FileSize);
    const uint32_t blockLength =
        DumpOffset >= TagOffset ? DumpOffset - TagOffset : fileSize - TagOffset;
    // An empty block, or one that does not lie wholly inside the file, is no tag.
    if (blockLength == 0 || static_cast<uint64_t>(TagOffset) + blockLength > fileSize)
        return;

    std::string &block = tagBlock_;
    try {
        block.assign(blockLength, '\0');
    } catch (const std::bad_alloc &) {
        return;
    }
    if (!ReadAt(fd, TagOffset, block.data(), blockLength)) {
        block.clear();
        return;
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(block.data());

    std::memcpy(TagHead, bytes, std::min<uint32_t>(blockLength, SignatureLength));
    if (blockLength < SignatureLength || std::memcmp(TagHead, Signature, SignatureLength) != 0) {
        block.clear();
        return;
    }
    if (blockLength >= SignatureLength + 3 &&
        std::memcmp(bytes + SignatureLength, ByteOrderMark, 3) == 0)
        Utf8 = 1;

    for (int field = 0; field < TagFieldCount; ++field) {
        uint32_t start = 0;
        uint32_t length = 0;
        const char *key = TagKeys[field];
        FindKey(bytes, blockLength, key, static_cast<uint32_t>(std::strlen(key)), start, length);
        if (start == 0)
            continue;  // a value always starts after its key, so 0 means absent
        TagExists = true;
        originalStart_[field] = start;
        originalLength_[field] = length;
        std::memcpy(TagValue(field), bytes + start, std::min<uint32_t>(length, MaxValueRead));
    }
}

void CS98V3::FindKey(const uint8_t *block, uint32_t blockLength, const char *key,
                     uint32_t keyLength, uint32_t &valueStart, uint32_t &valueLength) {
    valueStart = 0;
    valueLength = 0;
    if (keyLength == 0 || blockLength <= keyLength)
        return;
    const uint32_t lastCandidate = blockLength - keyLength - 1;
    for (uint32_t position = 0; position <= lastCandidate; ++position) {
        uint32_t i = 0;
        while (i < keyLength &&
               AsciiLower(block[position + i]) == AsciiLower(static_cast<uint8_t>(key[i])))
            ++i;
        if (i < keyLength)
            continue;

        const uint32_t start = position + keyLength;
        for (uint32_t end = start; end < blockLength; ++end) {
            if (block[end] == '\n' || block[end] == '"') {
                valueStart = start;
                valueLength = end - start;  // whole; the reader holds at most 512 bytes of it
                return;
            }
        }
        return;  // the first match has no end: the key is absent
    }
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

uint32_t CS98V3::ValueLength(const char *value) const {
    const auto *bytes = reinterpret_cast<const uint8_t *>(value);
    if (Utf8 == 0)
        return static_cast<uint32_t>(strnlen(value, ValueBufferSize));
    uint32_t position = 0;
    while (position < ValueBufferSize && bytes[position] != 0) {
        const uint8_t lead = bytes[position];
        uint32_t step = 1;
        if ((lead & 0xE0) == 0xC0)
            step = 2;
        else if ((lead & 0xF0) == 0xE0)
            step = 3;
        else if ((lead & 0xF8) == 0xF0)
            step = 4;
        // A sequence cut short by the terminating zero (or the buffer's end) ends there.
        uint32_t taken = 1;
        while (taken < step && position + taken < ValueBufferSize && bytes[position + taken] != 0)
            ++taken;
        position += taken;
    }
    return position;
}

bool CS98V3::Save(const std::filesystem::path &path) {
    const bool saved = Rewrite(path);
    lockedFile_.Close();  // the lock is held from the load to the rename, no longer
    return saved;
}

bool CS98V3::Rewrite(const std::filesystem::path &path) {
    lastError_ = S98Error::None;
    lastErrorDetail_.clear();
    if (!lockedFile_.IsOpen())
        return Fail(S98Error::CannotWrite, "the file was not loaded for writing");
    if (DeviceCount == 0 || DeviceCount > static_cast<uint32_t>(MaxDevices))
        return Fail(S98Error::Damaged);
    const uint32_t headerEnd = HeaderSize + DeviceRecordSize * DeviceCount;
    const uint32_t newDumpOffset = DeviceCount <= 6 ? 128 : headerEnd;
    const uint32_t shift = newDumpOffset - DumpOffset;

    // The dump is copied from the file as it was opened and locked; a dump that runs past
    // its end is not padded with invented bytes.
    const int fd = lockedFile_.Descriptor();
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Fail(S98Error::CannotWrite, std::strerror(errno));
    if (static_cast<uint64_t>(DumpOffset) + DumpSize > static_cast<uint64_t>(info.st_size))
        return Fail(S98Error::Damaged);

    uint64_t tagSize = 0;
    if (TagExists) {
        tagSize = SignatureLength + (Utf8 == 1 ? 3 : 0) + 1;
        for (int field = 0; field < TagFieldCount; ++field) {
            tagSize +=
                std::strlen(TagKeys[field]) + 1 +
                (writeWhole_[field] ? wholeValue_[field].size() : ValueLength(TagValue(field)));
        }
    }
    const uint64_t capacity = static_cast<uint64_t>(newDumpOffset) + DumpSize + 1 + tagSize;
    if (capacity > MaxImageSize)
        return Fail(S98Error::CannotWrite, "file too large");

    std::vector<uint8_t> image;
    try {
        image.assign(static_cast<size_t>(capacity), 0);
    } catch (const std::bad_alloc &) {
        return Fail(S98Error::CannotWrite, std::strerror(ENOMEM));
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

    if (!ReadAt(fd, DumpOffset, data + newDumpOffset, DumpSize))
        return Fail(S98Error::Damaged);
    uint32_t end = newDumpOffset + DumpSize;
    if (data[end - 1] != EndMark)
        data[end++] = EndMark;

    if (TagExists) {
        SetDword(data, 16, end);
        auto append = [&](const void *bytes, size_t count) {
            std::memcpy(data + end, bytes, count);
            end += static_cast<uint32_t>(count);
        };
        append(Signature, SignatureLength);
        if (Utf8 == 1)
            append(ByteOrderMark, 3);
        for (int field = 0; field < TagFieldCount; ++field) {
            if (!HasValue(field))
                continue;
            append(TagKeys[field], std::strlen(TagKeys[field]));
            if (writeWhole_[field])
                append(wholeValue_[field].data(), wholeValue_[field].size());
            else
                append(TagValue(field), ValueLength(TagValue(field)));
            data[end++] = '\n';
        }
        data[end++] = 0;
    }

    std::string reason;
    if (!ReplaceLockedFile(lockedFile_, path, data, end, reason))
        return Fail(S98Error::CannotWrite, reason);
    return true;
}

std::string CS98V3::LastErrorText() const {
    switch (lastError_) {
        case S98Error::CannotOpen:
            return lastErrorDetail_.empty() ? "cannot open" : "cannot open: " + lastErrorDetail_;
        case S98Error::NotS98:
            return "not an S98 file";
        case S98Error::UnsupportedVersion: {
            const auto c = static_cast<unsigned char>(Version);
            if (c >= 0x20 && c < 0x7F)
                return std::string("unsupported S98 version ") + static_cast<char>(c);
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            return std::string("unsupported S98 version ") + hex;
        }
        case S98Error::CannotWrite:
            return lastErrorDetail_.empty() ? "cannot write" : "cannot write: " + lastErrorDetail_;
        case S98Error::Damaged:
        case S98Error::None:
            break;
    }
    return "damaged S98 file";
}

#include "s98v3.h"

#include "codepage.h"
#include "safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// A stdio stream on a regular file opened for reading, with the file's length, or null.
// Opening without blocking keeps a named pipe from hanging the caller; anything but a
// regular file is refused.
std::FILE *OpenRegularFileForReading(const std::filesystem::path &path, int64_t &length) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // O_NONBLOCK does nothing for a regular file, so it is left set.
    std::FILE *file = ::fdopen(fd, "rb");
    if (file == nullptr)
        ::close(fd);
    length = static_cast<int64_t>(info.st_size);
    return file;
}

bool ReadAt(std::FILE *file, uint64_t offset, void *buffer, size_t length) {
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
        return false;
    if (::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
        return false;
    return length == 0 || std::fread(buffer, 1, length, file) == length;
}

class FileCloser {
  public:
    explicit FileCloser(std::FILE *file) : file_(file) {}
    ~FileCloser() {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    FileCloser(const FileCloser &) = delete;
    FileCloser &operator=(const FileCloser &) = delete;

  private:
    std::FILE *file_;
};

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
    ClearTag();
}

void CS98V3::ClearTag() {
    std::memset(TagHead, 0, sizeof TagHead);
    Utf8 = 0;
    for (int field = 0; field < TagFieldCount; ++field)
        std::memset(TagValue(field), 0, ValueBufferSize);
    TagOffset = 0;
    TagExists = false;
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
    buffer[length] = '\0';
}

bool CS98V3::Load(const std::filesystem::path &path) {
    Clear();
    FilePath = path;
    return ReadHeader(path);
}

bool CS98V3::ReadHeader(const std::filesystem::path &path) {
    int64_t length = 0;
    std::FILE *file = OpenRegularFileForReading(path, length);
    if (file == nullptr) {
        lastError_ = S98Error::CannotOpen;
        return false;
    }
    FileCloser closer(file);

    uint8_t header[HeaderSize] = {};
    const size_t got = std::fread(header, 1, HeaderSize, file);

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
        uint8_t records[DeviceRecordSize * MaxDevices];
        if (std::fread(records, DeviceRecordSize, DeviceCount, file) != DeviceCount) {
            lastError_ = S98Error::Damaged;
            return false;
        }
        for (uint32_t i = 0; i < DeviceCount; ++i) {
            const uint32_t base = i * DeviceRecordSize;
            Devices[i] = DeviceInfo{GetDword(records, base), GetDword(records, base + 4),
                                    GetDword(records, base + 8), 0};
        }
    }

    const uint32_t fileSize = static_cast<uint32_t>(FileSize);
    DumpSize = DumpOffset < TagOffset ? TagOffset - DumpOffset : fileSize - DumpOffset;

    if (TagOffset != 0)
        ReadTag(file);
    return true;
}

void CS98V3::ReadTag(std::FILE *file) {
    const uint32_t fileSize = static_cast<uint32_t>(FileSize);
    const uint32_t blockLength =
        DumpOffset >= TagOffset ? DumpOffset - TagOffset : fileSize - TagOffset;
    // An empty block, or one that does not lie wholly inside the file, is no tag.
    if (blockLength == 0 || static_cast<uint64_t>(TagOffset) + blockLength > fileSize)
        return;

    std::vector<uint8_t> block;
    try {
        block.assign(blockLength, 0);
    } catch (const std::bad_alloc &) {
        return;
    }
    if (!ReadAt(file, TagOffset, block.data(), blockLength))
        return;

    std::memcpy(TagHead, block.data(), std::min<uint32_t>(blockLength, SignatureLength));
    if (blockLength < SignatureLength || std::memcmp(TagHead, Signature, SignatureLength) != 0)
        return;
    if (blockLength >= SignatureLength + 3 &&
        std::memcmp(block.data() + SignatureLength, ByteOrderMark, 3) == 0)
        Utf8 = 1;

    for (int field = 0; field < TagFieldCount; ++field) {
        uint32_t start = 0;
        uint32_t length = 0;
        const char *key = TagKeys[field];
        FindKey(block.data(), blockLength, key, static_cast<uint32_t>(std::strlen(key)), start,
                length);
        if (start == 0)
            continue;  // a value always starts after its key, so 0 means absent
        TagExists = true;
        std::memcpy(TagValue(field), block.data() + start, length);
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
                valueLength = std::min<uint32_t>(end - start, MaxValueRead);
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

bool CS98V3::Save(const std::filesystem::path &path) const {
    return Rewrite(path);
}

bool CS98V3::Rewrite(const std::filesystem::path &path) const {
    lastError_ = S98Error::None;
    if (DeviceCount == 0 || DeviceCount > static_cast<uint32_t>(MaxDevices)) {
        lastError_ = S98Error::Damaged;
        return false;
    }
    const uint32_t headerEnd = HeaderSize + DeviceRecordSize * DeviceCount;
    const uint32_t newDumpOffset = DeviceCount <= 6 ? 128 : headerEnd;
    const uint32_t shift = newDumpOffset - DumpOffset;

    int64_t length = 0;
    std::FILE *file = OpenRegularFileForReading(path, length);
    if (file == nullptr) {
        lastError_ = S98Error::CannotOpen;
        return false;
    }
    FileCloser closer(file);

    // The dump is copied from the file as it is now; a dump that runs past its end is not
    // padded with invented bytes.
    if (static_cast<uint64_t>(DumpOffset) + DumpSize > static_cast<uint64_t>(length)) {
        lastError_ = S98Error::Damaged;
        return false;
    }

    uint64_t tagSize = 0;
    if (TagExists) {
        tagSize = SignatureLength + (Utf8 == 1 ? 3 : 0) + 1;
        for (int field = 0; field < TagFieldCount; ++field)
            tagSize += std::strlen(TagKeys[field]) + ValueLength(TagValue(field)) + 1;
    }
    const uint64_t capacity = static_cast<uint64_t>(newDumpOffset) + DumpSize + 1 + tagSize;
    if (capacity > std::numeric_limits<uint32_t>::max()) {
        lastError_ = S98Error::Damaged;
        return false;
    }

    std::vector<uint8_t> image;
    try {
        image.assign(static_cast<size_t>(capacity), 0);
    } catch (const std::bad_alloc &) {
        lastError_ = S98Error::CannotWrite;
        return false;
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

    if (!ReadAt(file, DumpOffset, data + newDumpOffset, DumpSize)) {
        lastError_ = S98Error::Damaged;
        return false;
    }
    uint32_t end = newDumpOffset + DumpSize;
    if (data[end - 1] != EndMark)
        data[end++] = EndMark;

    if (TagExists) {
        SetDword(data, 16, end);
        auto append = [&](const void *bytes, uint32_t count) {
            std::memcpy(data + end, bytes, count);
            end += count;
        };
        append(Signature, SignatureLength);
        if (Utf8 == 1)
            append(ByteOrderMark, 3);
        for (int field = 0; field < TagFieldCount; ++field) {
            const char *value = TagValue(field);
            if (value[0] == 0)
                continue;
            append(TagKeys[field], static_cast<uint32_t>(std::strlen(TagKeys[field])));
            append(value, ValueLength(value));
            data[end++] = '\n';
        }
        data[end++] = 0;
    }

    if (!ReplaceFileContents(path, data, end)) {
        lastError_ = S98Error::CannotWrite;
        return false;
    }
    return true;
}

std::string CS98V3::LastErrorText() const {
    switch (lastError_) {
        case S98Error::CannotOpen:
            return "cannot open";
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
            return "cannot write";
        case S98Error::Damaged:
        case S98Error::None:
            break;
    }
    return "damaged S98 file";
}

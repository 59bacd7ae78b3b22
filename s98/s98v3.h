#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// Why a load or a save failed; Load and Save themselves only answer true or false.
enum class S98Error {
    None,
    CannotOpen,          // the file cannot be opened for reading
    NotS98,              // the first three bytes are not "S98"
    UnsupportedVersion,  // the version character is neither '1' nor '3'
    Damaged,             // the header, device table or dump does not fit the file
    CannotWrite,         // the new image could not be written safely
};

struct DeviceInfo {
    uint32_t Type = 0;
    uint32_t Clock = 0;
    uint32_t Pan = 0;
    uint32_t Reserved = 0;
};

// In-memory image of one S98 file: header, device table, where the dump lies, and the nine
// tag values as the raw zero-terminated bytes of the file (code page 932 or UTF-8, as Utf8
// says). It does no character conversion. An object lives for one load and at most one save.
class CS98V3 {
  public:
    static constexpr int MaxDevices = 64;
    static constexpr int ValueBufferSize = 1024;
    static constexpr int MaxValueRead = 512;
    static constexpr int TagFieldCount = 9;
    static constexpr int DeviceNameCount = 17;

    char Magic[3];
    char Version;
    uint32_t TimerNumerator;
    uint32_t TimerDenominator;
    uint32_t Compression;
    uint32_t TagOffset;
    uint32_t DumpOffset;
    uint32_t LoopOffset;
    uint32_t DeviceCount;
    DeviceInfo Devices[MaxDevices];
    uint8_t TagHead[8];
    uint32_t Utf8;
    char TagTitle[ValueBufferSize];
    char TagArtist[ValueBufferSize];
    char TagGame[ValueBufferSize];
    char TagYear[ValueBufferSize];
    char TagGenre[ValueBufferSize];
    char TagComment[ValueBufferSize];
    char TagCopyright[ValueBufferSize];
    char TagS98by[ValueBufferSize];
    char TagSystem[ValueBufferSize];
    bool TagExists;
    uint32_t DumpSize;
    std::filesystem::path FilePath;  // kept whole, however long
    int32_t FileSize;
    const char *DeviceName[DeviceNameCount];

    // The tag keys in tag field order, each with its "=".
    static const char *const TagKeys[TagFieldCount];

    CS98V3();

    void Clear();
    void ClearTag();
    bool Load(const std::filesystem::path &path);
    bool Save(const std::filesystem::path &path) const;

    // The value buffer of tag field i (0 = title ... 8 = system).
    char *TagValue(int field);
    const char *TagValue(int field) const;

    // Puts encoded bytes (UTF-8 when Utf8 is 1, else code page 932) into the value buffer of
    // tag field i. A value longer than the 1023 bytes that fit beside the terminating zero is
    // cut at the last character boundary that fits, never inside a character.
    void StoreTagValue(int field, std::string_view bytes);

    S98Error LastError() const { return lastError_; }
    // The reason of the last failure in words, as s98tag and the window report it.
    std::string LastErrorText() const;

  private:
    bool ReadHeader(const std::filesystem::path &path);
    void ReadTag(std::FILE *file);
    static void FindKey(const uint8_t *block, uint32_t blockLength, const char *key,
                        uint32_t keyLength, uint32_t &valueStart, uint32_t &valueLength);
    static uint32_t GetDword(const uint8_t *buffer, uint32_t position);
    bool Rewrite(const std::filesystem::path &path) const;
    uint32_t ValueLength(const char *value) const;
    static void SetDword(uint8_t *image, uint32_t position, uint32_t value);

    mutable S98Error lastError_ = S98Error::None;
};

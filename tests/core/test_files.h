// SPDX-License-Identifier: MIT
#pragma once

#include "file_io.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The names in a folder, sorted.
inline std::vector<std::string> FolderEntries(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    // Lists only the folder's own entries; a subfolder appears by name but is not entered.
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(Utf8FromPath(entry.path().filename()));
    // The iterator gives entries in no set order, so tests can compare the list only once it is
    // sorted.
    std::sort(names.begin(), names.end());
    return names;
}

// A scratch folder removed with everything in it when the test ends.
class TempDir {
  public:
    TempDir() {
#if defined(_WIN32)
        std::random_device random;
        // create_directory returns false when the name is already taken, which leaves path_ empty
        // and lets the loop draw another number. The first folder really created ends it.
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path folder =
                std::filesystem::temp_directory_path() / ("noku-test-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(folder, error))
                path_ = folder;
        }
#else
        std::string pattern =
            (std::filesystem::temp_directory_path() / "noku-test-XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer itself, so pattern holds the real folder
        // name afterwards and has to be a writable string.
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
#endif
    }
    ~TempDir() {
        // Both calls below report through this code instead of throwing, since an exception must
        // not leave a destructor.
        std::error_code ignored;
        // Gives the owner full rights again first, because a test may have made the folder
        // read-only and its entries could not be removed then. Only the folder itself is changed.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, while the other object still uses it.
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &Path() const {
        return path_;
    }
    // The name is UTF-8 and should be relative: joining an absolute path would drop the scratch
    // folder from the result.
    std::filesystem::path operator/(std::string_view name) const {
        return path_ / PathFromUtf8(name);
    }

  private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path &path, const Bytes &bytes) {
    // Binary mode keeps newline bytes as they are on Windows, and trunc discards what the file
    // held before.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    // The stream buffer iterators take each byte raw, without skipping white space. A file that
    // cannot be opened gives the same empty result as an empty one.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void PutDword(Bytes &bytes, size_t position, uint32_t value) {
    // Writing past the end grows the buffer and fills any gap with zeros; writing inside it
    // replaces four bytes and keeps the size.
    if (bytes.size() < position + 4)
        bytes.resize(position + 4);
    // Lowest byte first: 7987200 is 0x0079E000 and is stored as 00 E0 79 00.
    for (int i = 0; i < 4; ++i)
        bytes[position + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void Append(Bytes &bytes, std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}
inline void Append(Bytes &bytes, const Bytes &more) {
    // The two buffers must be different objects, as a vector cannot insert a range of itself.
    bytes.insert(bytes.end(), more.begin(), more.end());
}

struct Device {
    uint32_t type, clock, pan;
};

// A 32-byte header followed by the device records.
inline Bytes Header(char version, uint32_t tagOffset, uint32_t dumpOffset, uint32_t loopOffset,
                    const std::vector<Device> &devices, uint32_t numerator = 0,
                    uint32_t denominator = 0, int deviceCountField = -1) {
    Bytes bytes(32, 0);
    bytes[0] = 'S';
    bytes[1] = '9';
    bytes[2] = '8';
    bytes[3] = static_cast<uint8_t>(version);
    PutDword(bytes, 4, numerator);
    PutDword(bytes, 8, denominator);
    PutDword(bytes, 12, 0xDEADBEEF);  // compression: never read
    PutDword(bytes, 16, tagOffset);
    PutDword(bytes, 20, dumpOffset);
    PutDword(bytes, 24, loopOffset);
    // The default of -1 writes the true number of devices. Any value from 0 up is written as
    // given, so a test can make the count disagree with the records.
    PutDword(bytes, 28,
             deviceCountField >= 0 ? static_cast<uint32_t>(deviceCountField)
                                   : static_cast<uint32_t>(devices.size()));
    for (const Device &device : devices) {
        // Taken before the first write, because every PutDword below makes the buffer longer.
        // Records are 16 bytes, so they start at 32, 48 and so on.
        const size_t base = bytes.size();
        PutDword(bytes, base, device.type);
        PutDword(bytes, base + 4, device.clock);
        PutDword(bytes, base + 8, device.pan);
        PutDword(bytes, base + 12, 0x55555555);  // reserved: never read
    }
    return bytes;
}

// A common file: one OPNA, dump at 48 of the given bytes, the tag block (if any) after it.
inline Bytes FileWithTag(const Bytes &dump, std::string_view tagBlock) {
    // The 32-byte header plus one 16-byte device record. It has to change if the device list below
    // does.
    const uint32_t dumpOffset = 48;
    // An offset of 0 stands for no tag block. With a dump of 3 bytes the tag block starts at 51.
    const uint32_t tagOffset =
        tagBlock.empty() ? 0 : dumpOffset + static_cast<uint32_t>(dump.size());
    Bytes bytes = Header('3', tagOffset, dumpOffset, 0, {{4, 7987200, 0}});
    Append(bytes, dump);
    Append(bytes, tagBlock);
    return bytes;
}

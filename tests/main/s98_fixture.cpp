// SPDX-License-Identifier: MIT
#include "s98_fixture.h"

#include <QFile>

#include <cstdint>

namespace {
// Builds small S98 files in memory, writes and reads them whole, and cuts the tag block back out.
// Numbers are stored low byte first, 1000 as E8 03 00 00, and GetDword reverses this, so
// TagBlockOf finds the offset MakeS98 stored.
void PutDword(std::string &out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

// The caller makes sure that four bytes exist from `at`. The uint8_t cast keeps bytes above 7F
// from sign-extending.
uint32_t GetDword(const std::string &bytes, std::size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
}
}  // namespace

std::string MakeS98(const FixtureTag *tag, char version) {
    // The length is given because the first byte is zero, which would otherwise end the string at
    // once.
    const std::string dump("\x00\x10\x20\xFD", 4);
    // 32 header bytes and 16 for the device put the dump at 48; its 4 bytes put a tag at 52.
    const uint32_t dumpOffset = 32 + 16;
    const uint32_t tagOffset = tag ? dumpOffset + uint32_t(dump.size()) : 0;
    std::string out = "S98";
    out.push_back(version);
    PutDword(out, 10);
    PutDword(out, 1000);
    PutDword(out, 0);
    PutDword(out, tagOffset);
    PutDword(out, dumpOffset);
    PutDword(out, 0);
    PutDword(out, 1);
    PutDword(out, 4);
    PutDword(out, 7987200);
    PutDword(out, 0);
    PutDword(out, 0);
    out += dump;
    if (tag) {
        out += "[S98]";
        if (tag->utf8)
            out += "\xEF\xBB\xBF";
        for (const auto &[key, value] : tag->lines)
            out += key + "=" + value + "\n";
        out.push_back('\0');
    }
    return out;
}

void WriteBytes(const QString &path, const std::string &bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes.data(), qint64(bytes.size()));
}

std::string ReadBytes(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

std::string TagBlockOf(const QString &path) {
    const std::string bytes = ReadBytes(path);
    if (bytes.size() < 32)
        return {};
    const uint32_t offset = GetDword(bytes, 16);
    // Zero means no tag, and substr would throw for an offset past the end.
    if (offset == 0 || offset >= bytes.size())
        return {};
    return bytes.substr(offset);
}

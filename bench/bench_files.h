#pragma once

// Generated S98 files for the benchmarks.
#include <cstdint>
#include <random>
#include <string>

inline void Put32(std::string &bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i)));
}

// A realistic file: one to three devices, a 10 to 60 KB dump of register writes ending with
// the end mark, and a tag in code page 932, in UTF-8, or none.
inline std::string MakeFile(std::mt19937 &random, int index) {
    const uint32_t devices = 1 + random() % 3;
    const uint32_t dumpOffset = 32 + 16 * devices;
    const uint32_t dumpSize = 10 * 1024 + random() % (50 * 1024);
    std::string tag;
    switch (index % 5) {
        case 0:
            break;
        case 1:
        case 2:
            tag = "[S98]title=\x93\xfa\x96\x7b\x82\xcc\x8b\xc8 " + std::to_string(index) +
                  "\nartist=\x8d\xec\x8b\xc8\x8e\xd2\ngame=Game\nyear=1991\n"
                  "system=PC-9801\n" +
                  std::string(1, '\0');
            break;
        default:
            tag = "[S98]\xEF\xBB\xBFtitle=\xE6\x9B\xB2 " + std::to_string(index) +
                  "\nartist=\xE4\xBD\x9C\xE6\x9B\xB2\xE8\x80\x85\ngame=Game\nyear=1991\n"
                  "comment=ripped\ns98by=bench\n" +
                  std::string(1, '\0');
            break;
    }
    std::string bytes = "S983";
    Put32(bytes, 10);
    Put32(bytes, 1000);
    Put32(bytes, 0);
    Put32(bytes, tag.empty() ? 0 : dumpOffset + dumpSize);
    Put32(bytes, dumpOffset);
    Put32(bytes, dumpOffset);
    Put32(bytes, devices);
    for (uint32_t i = 0; i < devices; ++i) {
        Put32(bytes, 4);
        Put32(bytes, 7987200);
        Put32(bytes, 0);
        Put32(bytes, 0);
    }
    for (uint32_t i = 0; i + 1 < dumpSize; ++i)
        bytes.push_back(static_cast<char>(i % 3 == 2 ? 0xFF : random() & 0x7F));
    bytes.push_back(static_cast<char>(0xFD));
    return bytes + tag;
}

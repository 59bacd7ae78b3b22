// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <string>
#include <utility>
#include <vector>

// Small S98 files for the tests, built byte by byte: a version-3 header, one device, a short
// dump and, when asked, a tag block after the dump.
struct FixtureTag {
    bool utf8 = false;
    std::vector<std::pair<std::string, std::string>> lines;  // key, raw value bytes
};

std::string MakeS98(const FixtureTag *tag, char version = '3');
void WriteBytes(const QString &path, const std::string &bytes);
std::string ReadBytes(const QString &path);
// The tag block of a file as it lies on disk (from the header's tag offset to the end), or
// nothing when the header has no tag offset.
std::string TagBlockOf(const QString &path);

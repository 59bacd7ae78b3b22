// SPDX-License-Identifier: MIT
#include "hidden_names.h"

#include "codepage.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

// The start of the hidden names made beside a file: "." and the name, or for a name too long
// to take a suffix within the 255-byte limit its first bytes (never ending inside a UTF-8
// character) and a hash of the whole name, so that two long names do not share one.
std::string HiddenStem(const std::string &name) {
    if (name.size() <= 200)
        return std::string(".").append(name);
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : name)
        hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    std::string stem = ".";
    stem.append(name, 0, Utf8PrefixLength(name, 180)).append(".").append(hex);
    return stem;
}

// The hidden names beside a file, each its hidden stem and a suffix: the replacement for the
// instant before its rename, the backup an in-place write keeps, and that backup while it is
// being written.
enum HiddenName { Replacement, Backup, PartialBackup };
const char *const HiddenSuffixes[] = {".noku-new", ".noku-backup", ".noku-partial"};

std::string HiddenNameOf(const std::string &fileName, HiddenName kind) {
    return HiddenStem(fileName) + HiddenSuffixes[kind];
}

bool HasHiddenSuffix(const std::string &fileName, HiddenName kind) {
    const std::string_view suffix = HiddenSuffixes[kind];
    return fileName.size() > suffix.size() && fileName[0] == '.' &&
           fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string BackupName(const std::string &fileName) {
    return HiddenNameOf(fileName, Backup);
}

std::string ReplacementName(const std::string &fileName) {
    return HiddenNameOf(fileName, Replacement);
}

std::string PartialName(const std::string &fileName) {
    return HiddenNameOf(fileName, PartialBackup);
}

bool IsLeftoverName(const std::string &fileName) {
    return HasHiddenSuffix(fileName, Replacement) || HasHiddenSuffix(fileName, PartialBackup);
}

bool IsBackupName(const std::string &fileName) {
    return HasHiddenSuffix(fileName, Backup);
}

std::string OutputTemporaryName(const std::string &fileName, std::string_view random) {
    static const char digits[] = "0123456789abcdef";
    std::string hidden = ".";
    hidden.append(fileName, 0, Utf8PrefixLength(fileName, 200)).append(".");
    for (const char c : random) {
        const auto b = static_cast<unsigned char>(c);
        hidden.push_back(digits[b >> 4]);
        hidden.push_back(digits[b & 15]);
    }
    return hidden + ".tmp";
}

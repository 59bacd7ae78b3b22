#pragma once

#include "s98v3.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// New tag values for the set command: a value left unset keeps the file's own.
struct TagChange {
    std::optional<std::string> charset;                                    // "ANSI" or "UTF-8"
    std::array<std::optional<std::string>, CS98V3::TagFieldCount> values;  // UTF-8 text
};

// Each command works through the files of the paths in order (folders as ForEachFile hands
// them over), reports every failed file on standard error and answers 0 when all succeeded,
// 1 when any failed.
int ShowFiles(const std::vector<std::string> &paths, bool recursive, bool json);
int SetFiles(const std::vector<std::string> &paths, bool recursive, const TagChange &change);
int RemoveFiles(const std::vector<std::string> &paths, bool recursive);

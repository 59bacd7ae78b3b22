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
// 1 when any failed. A dry run loads each file, writes nothing and names on standard output
// each file that would change, one line per changed value:
//   PATH: title: "old" -> "new"
// where "charset" stands for the tag's character set ("" for no tag).
int ShowFiles(const std::vector<std::string> &paths, bool recursive, bool json);
int SetFiles(const std::vector<std::string> &paths, bool recursive, const TagChange &change,
             bool dryRun);
int RemoveFiles(const std::vector<std::string> &paths, bool recursive, bool dryRun);

// Text for a terminal: control characters as \n, \r, \t or \xHH (C1 controls as \u0085),
// and bytes that are not valid UTF-8 as \xHH.
std::string EscapeForText(const std::string &text);

// Text as a JSON string literal. Text that is not valid UTF-8 (a file name) keeps its bytes:
// each byte outside a valid sequence becomes the code point U+DC00 + byte (written \udcXX,
// the "surrogate escape" convention), so a program can turn the name back into the same bytes.
std::string JsonString(const std::string &text);

// SPDX-License-Identifier: MIT
#pragma once

#include "tag_format.h"
#include "text_replace.h"
#include "text_tidy.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The tools for many tags at once: replace, format, tidy and paste. Each takes the files of
// the paths in order (see ForEachListedFile), computes new values from the values a file
// shows and writes, as set does, only the fields whose value changes (compared as written);
// a file whose values all stay is not written. A dry run prints what would change. Failed
// files are reported; the answer is 0 when all succeeded, 1 when any failed.

// The fields of --field: names separated by commas, or "all" for the nine (with `many`);
// one name only without. On error returns no value and sets `error`, e.g. "unknown field
// 'titel' (use title, artist, game, year, genre, comment, copyright, s98by, system or all)".
std::optional<std::vector<int>> ParseFieldList(std::string_view text, bool many,
                                               std::string &error);

int ReplaceFiles(const std::vector<std::string> &paths, bool recursive,
                 const std::vector<int> &fields, const TextReplacer &replacer, bool dryRun,
                 int jobs);
// %n% counts the files in the order they are taken, from `start`; a file that fails still
// takes its number, so the others' numbers do not depend on it.
int FormatFiles(const std::vector<std::string> &paths, bool recursive, int field,
                const TagFormat &format, int64_t start, bool dryRun, int jobs);
int TidyFiles(const std::vector<std::string> &paths, bool recursive, const std::vector<int> &fields,
              const TidyOptions &options, bool dryRun, int jobs);
// Line k of the list file ("-": standard input; see SplitTextLines) goes to the k-th file.
// The list is read and the files are counted before any file is read; when the counts differ
// nothing is written ("s98tag: LIST: N lines for M files", answer 1) unless `partial`, which
// sets the pairs there are.
int PasteFiles(const std::vector<std::string> &paths, bool recursive, int field,
               const std::string &listFile, bool partial, bool dryRun, int jobs);

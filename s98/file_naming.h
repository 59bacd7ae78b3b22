// SPDX-License-Identifier: MIT
#pragma once

#include "failure.h"
#include "tag_pattern.h"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The longest file name in bytes, its extension included.
inline constexpr std::size_t MaxFileNameBytes = 255;

// A new file name, or why there is none.
struct NewFileName {
    std::string name;  // the new name (raw bytes) when there is no error
    Failure error;     // EmptyName or AnyTokenInName
};

// Makes a file's new name from its tag texts (UTF-8, as the list shows them; a file without a
// tag has empty texts). The pattern (parsed for PatternUse::NameFromTags) has each token
// replaced by its field's text; in the result each of \ / : * ? " < > | and every control
// character (U+0000 to U+001F, U+007F, U+0080 to U+009F) becomes "_", and spaces and dots at
// either end are dropped. Then the old name's extension (see FileExtension) is appended as it
// was. A name longer than MaxFileNameBytes is cut before the extension at a UTF-8 character
// boundary, after which spaces and dots at its end are dropped again. A name that comes out
// empty before its extension is refused with EmptyName.
NewFileName FileNameFromTags(const TagPattern &pattern, const TagTexts &texts,
                             std::string_view oldName);

// One file of a rename run: its folder (compared byte for byte, so give every file's folder
// written the same way), its name and its new name (empty when it has none, e.g. when
// FileNameFromTags refused it).
struct RenameRequest {
    std::string folder;
    std::string oldName;
    std::string newName;
};

// What to do with each file of a run.
enum class RenameStep {
    Rename,     // rename it (the name can still turn out taken on disk)
    Unchanged,  // the new name is the old one: skip the file, nothing to report
    Clash,      // an earlier file of the run gets this name in this folder: fails, NameClash
    NoName,     // no new name was given: the caller has its reason already
};

// Plans a rename run, one step per request in the same order: the first file that wants a
// name in a folder gets it, every later one that wants it is a Clash.
std::vector<RenameStep> PlanRenames(std::span<const RenameRequest> requests);

// True when something (a file, a folder, a link, a dangling link included) already has this
// name in the folder: the check a dry run or a preview makes before it shows NameTaken.
bool FileNameTaken(const std::filesystem::path &folder, std::string_view name);

// The failure of a rename from its errno value: NameTaken for EEXIST, RenameWouldReplace for
// EINVAL (the file system cannot rename without the risk of overwriting), else CannotRename
// with the system's own words ("Permission denied").
Failure RenameFailure(int errorNumber);

// Renames folder/oldName to folder/newName (a plain name, no "/"), never replacing anything
// that has that name, and flushes the folder's entries. Returns no failure on success, else
// why (RenameFailure, or CannotWrite with the system's words when the flush failed).
Failure RenameInFolder(const std::filesystem::path &folder, std::string_view oldName,
                       std::string_view newName);

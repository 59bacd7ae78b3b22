// SPDX-License-Identifier: MIT
#pragma once

#include "charset_name.h"
#include "file_list.h"
#include "s98v3.h"
#include "tag_block.h"
#include "tag_pattern.h"
#include "tag_save.h"
#include "tag_text.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// New tag values for the set command: a value left unset keeps the file's own.
using TagChange = TagEdit;

// Each command works through the files of the paths in order (folders as ForEachFile hands
// them over), reports every failed file on standard error and answers 0 when all succeeded,
// 1 when any failed. `jobs` files are worked on at once (see OrderedWork); the output is the
// same for any number. A dry run loads each file, writes nothing and names on standard output
// each file that would change, one line per changed value:
//   PATH: title: "old" -> "new"
// where "charset" stands for the tag's character set ("" for no tag).
int ShowFiles(const std::vector<std::string> &paths, bool recursive, bool json, int jobs);
// With fromName, each file's values are first taken from its path (see AbsolutePath), and
// the values of `change` win over them; a path that does not match fails, file untouched.
int SetFiles(const std::vector<std::string> &paths, bool recursive, const TagChange &change,
             const TagPattern *fromName, bool dryRun, int jobs);
int RemoveFiles(const std::vector<std::string> &paths, bool recursive, bool dryRun, int jobs);
// Reads the bytes of each file's tag as `from`, whatever its byte-order mark says, and writes
// the tag in `to` (see TagEdit::readAs). A file whose tag would not change is not written.
int RecodeFiles(const std::vector<std::string> &paths, bool recursive, TagCharset from,
                TagCharset to, bool dryRun, int jobs);

// Renames each file after its tag texts (a pattern parsed for PatternUse::NameFromTags),
// within its own folder, never over another file. Every file of the run is planned before
// any is renamed. Prints "OLD -> NEW" for each file renamed (or, with dryRun, that would
// be), both paths as given with the folder part kept and control characters escaped.
int RenameFiles(const std::vector<std::string> &paths, bool recursive, const TagPattern &pattern,
                bool dryRun, int jobs);

// Writes the CSV of the files to standard output, or with an output file to that file as a
// whole (a temporary file renamed over it). The path column holds each path made absolute.
int ExportFiles(const std::vector<std::string> &paths, bool recursive,
                const std::optional<std::string> &outputFile, int jobs);

// Sets, for each line of the CSV file, the values that differ from the file's and the
// character set. Failures name the line: "s98tag: FILE.csv:LINE: REASON".
int ImportCsv(const std::string &csvFile, bool dryRun, int jobs);

// Text for a terminal: control characters as \n, \r, \t or \xHH (C1 controls as \u0085),
// Unicode format characters (the bidirectional overrides among them) as \u202e, the
// backslash as \\, and bytes that are not valid UTF-8 as \xHH.
std::string EscapeForText(const std::string &text);
// A path for a terminal, escaped as above; where "\" separates its parts (Windows) and so is
// in no name, each separator is shown as it is.
std::string EscapePathForText(const std::string &path);

// Text as a JSON string literal that every parser takes: each byte outside a valid UTF-8
// sequence becomes U+FFFD.
std::string JsonString(const std::string &text);
// Standard base64 with padding.
std::string Base64(std::string_view bytes);
// The members naming a file in a JSON object: "file" as JsonString writes it and, only for a
// name that is not valid UTF-8, "file_bytes" with the name's bytes in base64, so a program can
// still reach the file.
std::string JsonFileMembers(const std::string &file);

// Shared by the commands.

// Saves each listed file with `save` on the pool, several at once but one path never twice at a
// time, and flushes their folders once at the end. A failed save is reported with the reason
// `save` gives; the status is 1 when a save or a flush failed.
// `save` is given how the path was come by (see ListedFile::origin).
int SaveEachListedFile(const std::vector<std::string> &paths, bool recursive, int jobs,
                       const std::function<bool(const std::string &, CS98V3::LeftoverCheck,
                                                const PathOrigin &, std::string &)> &save);

// The key under which OrderedWork keeps two writes of one file in order: its path made
// absolute, "." and ".." parts resolved by their text.
std::string WriteKey(const std::string &file);
// How a file handed over by ForEachListedFile is loaded for showing.
CS98V3::BackupCheck BackupCheckOf(const ListedFile &file);
// How a file handed over by ForEachListedFile is loaded for a save.
CS98V3::LeftoverCheck LeftoverCheckOf(const ListedFile &file);
// "s98tag: WHAT: REASON" on standard error, WHAT escaped for a terminal.
void ReportFailure(const std::string &what, const std::string &reason);
// Flushes the folders whose flush the batch put off; false, reported, when one failed.
bool FlushFolders(FolderSyncBatch &batch);
// After a Load: the warning that the file's interrupted write was found and its backup read.
void WarnIfReadFromBackup(const std::string &file, const CS98V3 &s98);
// The character set of a file's tag, none without a tag.
std::optional<TagCharset> TagCharsetOf(const CS98V3 &s98);
// The nine values as `show` displays them: decoded from the tag's character set, whole;
// empty texts without a tag.
TagTexts ShownTexts(const CS98V3 &s98);
// What to change in a file's tag, decided from the file as it is when it is changed;
// nothing: the file is left alone.
using TagChangeOf = std::function<std::optional<TagChange>(const CS98V3 &file)>;
// Changes a file's tag as `changeOf` says, only the fields that differ (see ApplyTagEdit),
// through the one save of tags (see SaveTagChange: the file stays locked from its reading to
// its replacement). A dry run only loads the file for showing and prints what would change.
// Warns of characters that code page 932 cannot hold. False, with `reason`, when the file
// could not be loaded or written. `origin` tells which links on the path the save may follow.
bool ChangeFileTag(const std::string &file, CS98V3::LeftoverCheck leftovers,
                   const PathOrigin &origin, bool dryRun, const TagChangeOf &changeOf,
                   std::string &reason);

// SPDX-License-Identifier: MIT
// The bulk commands of s98tag: file names from tags and the spreadsheet round trip.
#include "commands.h"

#include "file_list.h"
#include "file_naming.h"
#include "ordered_work.h"
#include "output_file.h"
#include "safe_file.h"
#include "tag_csv.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <set>

namespace {

// The folder part of a path as given, its last "/" included (empty for a bare name), so
// that the folder part followed by a name is a path written the same way. On Windows a "\"
// ends the folder part as well, and so does the ":" of a drive ("C:name.s98").
std::string FolderPart(const std::string &path) {
#if defined(_WIN32)
    const std::size_t slash = path.find_last_of("/\\:");
#else
    const std::size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What PlanRenames compares folders by: the folder's device and inode, so that "a.s98" and
// "./a.s98", or a folder reached through a link, count as one folder.
std::string FolderKey(const std::string &folderPart) {
    const std::string identity = FolderIdentity(PathFromUtf8(folderPart));
    return identity.empty() ? "path:" + folderPart : identity;
}

// One file of a rename run, as collected before any file is renamed.
struct RenameFile {
    std::string path;  // as given
    std::string folder;
    std::string error;  // why it has no new name, when it has none
};

void PrintRename(const RenameFile &file, const std::string &newName) {
    PrintOut(EscapePathForText(file.path) + " -> " + EscapePathForText(file.folder + newName) +
             "\n");
}

// What a CSV line changes in a loaded file: the values of the present columns (the edit
// itself leaves alone a value equal to the file's, compared as written) and the character
// set when the cell names one that differs. A file without a tag takes a character set only
// together with a value that changes, as there is nothing else it could apply to.
TagChange ChangeFromCsv(const TagCsvRecord &record, const CS98V3 &s98) {
    TagChange change;
    const TagTexts shown = ShownTexts(s98);
    for (int field = 0; field < TagTextFieldCount; ++field)
        if (record.values[field] &&
            NormalTagValue(*record.values[field]) != NormalTagValue(shown[field]))
            change.values[field] = record.values[field];
    const std::optional<TagCharset> written = TagCharsetOf(s98);
    if (record.charset && (written ? *record.charset != *written : !change.Empty()))
        change.charset = record.charset;
    return change;
}

}  // namespace

int RenameFiles(const std::vector<std::string> &paths, bool recursive, const TagPattern &pattern,
                bool dryRun, int jobs) {
    std::vector<RenameFile> files;
    std::vector<RenameRequest> requests;
    {
        OrderedWork work(jobs);
        ForEachListedFile(paths, recursive, jobs, [&](const ListedFile &listed) {
            auto planned = std::make_shared<std::pair<RenameFile, RenameRequest>>();
            work.Add(
                [&pattern, path = listed.path, backup = BackupCheckOf(listed), planned] {
                    RenameFile &file = planned->first;
                    RenameRequest &request = planned->second;
                    file = RenameFile{path, FolderPart(path), {}};
                    request =
                        RenameRequest{FolderKey(file.folder), path.substr(file.folder.size()), {}};
                    CS98V3 s98;
                    if (!s98.Load(PathFromUtf8(path), nullptr, backup)) {
                        file.error = FailureText(s98.LastFailure());
                    } else {
                        WarnIfReadFromBackup(path, s98);
                        NewFileName name =
                            FileNameFromTags(pattern, ShownTexts(s98), request.oldName);
                        file.error = FailureText(name.error);
                        request.newName = std::move(name.name);
                    }
                },
                [&files, &requests, planned] {
                    files.push_back(std::move(planned->first));
                    requests.push_back(std::move(planned->second));
                });
        });
        work.Finish();
    }

    const std::vector<RenameStep> steps = PlanRenames(requests);
    // For a dry run: the names that the renames before this one would have freed.
    std::set<std::pair<std::string, std::string>> freed;
    int status = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const RenameFile &file = files[i];
        const RenameRequest &request = requests[i];
        std::string reason;
        switch (steps[i]) {
            case RenameStep::Unchanged:
                continue;
            case RenameStep::NoName:
                reason = file.error;
                break;
            case RenameStep::Clash:
                reason = FailureText(MakeFailure(FailureCode::NameClash));
                break;
            case RenameStep::Rename:
                if (!dryRun) {
                    reason = FailureText(RenameInFolder(PathFromUtf8(file.folder), request.oldName,
                                                        request.newName));
                } else if (FileNameTaken(PathFromUtf8(file.folder), request.newName) &&
                           !freed.contains({request.folder, request.newName})) {
                    reason = FailureText(MakeFailure(FailureCode::NameTaken));
                } else {
                    freed.insert({request.folder, request.oldName});
                }
                break;
        }
        if (reason.empty()) {
            PrintRename(file, request.newName);
        } else {
            ReportFailure(file.path, reason);
            status = 1;
        }
    }
    return status;
}

int ExportFiles(const std::vector<std::string> &paths, bool recursive,
                const std::optional<std::string> &outputFile, int jobs) {
    // The file is made first, so that a folder where it cannot be written fails before any
    // S98 file is read.
    OutputFile output;
    Failure reason;
    if (outputFile && !output.Open(*outputFile, reason)) {
        ReportFailure(*outputFile, FailureText(reason));
        return 1;
    }
    auto write = [&](const std::string &text) {
        if (outputFile)
            output.Write(text);
        else
            std::fwrite(text.data(), 1, text.size(), stdout);
    };
    write(TagCsvHeader());
    int status = 0;
    {
        OrderedWork work(jobs);
        ForEachListedFile(paths, recursive, jobs, [&](const ListedFile &listed) {
            auto line = std::make_shared<std::optional<std::string>>();
            work.Add(
                [file = listed.path, backup = BackupCheckOf(listed), line] {
                    CS98V3 s98;
                    if (!s98.Load(PathFromUtf8(file), nullptr, backup)) {
                        ReportFailure(file, FailureText(s98.LastFailure()));
                        return;
                    }
                    WarnIfReadFromBackup(file, s98);
                    // Absolute, so that the CSV imports from any folder, as the window's export
                    // does.
                    *line = TagCsvLine(AbsolutePath(file), TagCharsetOf(s98), ShownTexts(s98));
                },
                [&status, &write, line] {
                    if (*line)
                        write(**line);
                    else
                        status = 1;
                });
        });
        work.Finish();
    }
    if (outputFile && !output.Commit(reason)) {
        ReportFailure(*outputFile, FailureText(reason));
        return 1;
    }
    return status;
}

int ImportCsv(const std::string &csvFile, bool dryRun, int jobs) {
    Failure opening;
    const FileHandle fd = OpenTagCsv(csvFile, opening);
    if (fd == NoFile) {
        ReportFailure(csvFile, FailureText(opening));
        return 1;
    }
    FolderSyncBatch batch;
    std::atomic<int> status{0};
    try {
        OrderedWork work(jobs);
        // Record by record: a long CSV file costs the memory of its longest record only.
        TagCsvReader csv(fd);
        if (csv.HeaderError().Failed()) {
            ReportFailure(csvFile, FailureText(csv.HeaderError()));
            CloseFile(fd);
            return 1;
        }
        const std::string folder = FolderPart(csvFile);
        TagCsvRecord record;
        while (csv.Next(record)) {
            const std::string where = csvFile + ":" + std::to_string(record.line);
            if (record.error.Failed()) {
                // In its turn among the lines being worked on.
                work.Add([&status, where, error = FailureText(record.error)] {
                    ReportFailure(where, error);
                    status = 1;
                });
                continue;
            }
            const std::string path =
                IsAbsoluteUtf8Path(record.path) ? record.path : folder + record.path;
            work.Add(
                [&, where, path, record] {
                    const FolderSyncBatch::Join join(batch);
                    std::string reason;
                    const bool changed = ChangeFileTag(
                        path, CS98V3::LeftoverCheck::Look, PathOrigin{}, dryRun,
                        [&record](const CS98V3 &file) -> std::optional<TagChange> {
                            TagChange change = ChangeFromCsv(record, file);
                            if (change.Empty())
                                return std::nullopt;  // nothing to change: not written
                            return change;
                        },
                        reason);
                    if (!changed) {
                        ReportFailure(where, reason);
                        status = 1;
                    }
                },
                {}, WriteKey(path));
        }
        work.Finish();
        if (csv.ReadError().Failed()) {
            ReportFailure(csvFile, FailureText(csv.ReadError()));
            status = 1;
        }
    } catch (const std::bad_alloc &) {
        ReportFailure(csvFile, "out of memory");
        status = 1;
    }
    CloseFile(fd);
    return FlushFolders(batch) ? status.load() : 1;
}

// SPDX-License-Identifier: MIT
// The tools of s98tag for many tags at once: replace, format, tidy and paste.
#include "tool_commands.h"

#include "commands.h"
#include "file_list.h"
#include "ordered_work.h"
#include "text_lines.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace {

// A list to paste larger than this is refused rather than read into memory.
constexpr std::size_t MaxListSize = 256u << 20;

// The new values of one file from the values it shows and its number in the run. False, with
// the reason, when the file cannot be worked on (then it is not written).
using NewValues =
    std::function<bool(const TagTexts &shown, int64_t number, TagValues &values, std::string &)>;
using FileSource = std::function<void(const std::function<void(const ListedFile &)> &)>;

bool RewriteOne(const std::string &file, CS98V3::LeftoverCheck leftovers, const PathOrigin &origin,
                int64_t number, const NewValues &newValues, bool dryRun, std::string &reason) {
    // Why the values could not be made, when they could not: the file is then left alone.
    std::string failure;
    const bool done = ChangeFileTag(
        file, leftovers, origin, dryRun,
        [&](const CS98V3 &s98) -> std::optional<TagChange> {
            const TagTexts shown = ShownTexts(s98);
            TagValues values;
            if (!newValues(shown, number, values, failure))
                return std::nullopt;
            TagChange change;
            for (int field = 0; field < TagTextFieldCount; ++field) {
                if (!values[field] ||
                    NormalTagValue(*values[field]) == NormalTagValue(shown[field]))
                    continue;
                if (const FailureCode problem = TagValueProblem(*values[field]);
                    problem != FailureCode::None) {
                    failure = FailureText(TagValueFailure(field, problem));
                    return std::nullopt;
                }
                change.values[field] = std::move(values[field]);
            }
            // Nothing changes: the file is not written.
            if (change.Empty())
                return std::nullopt;
            return change;
        },
        reason);
    if (done && !failure.empty()) {
        reason = failure;
        return false;
    }
    return done;
}

// Works on the files of `source` as SetFiles does: several at once, one path never twice at a
// time, the folders flushed once at the end.
int RewriteFiles(const FileSource &source, int64_t start, const NewValues &newValues, bool dryRun,
                 int jobs) {
    FolderSyncBatch batch;
    std::atomic<int> status{0};
    {
        OrderedWork work(jobs);
        int64_t number = start;
        source([&](const ListedFile &listed) {
            work.Add(
                [&, file = listed.path, leftovers = LeftoverCheckOf(listed), origin = listed.origin,
                 n = number] {
                    const FolderSyncBatch::Join join(batch);
                    std::string reason;
                    if (!RewriteOne(file, leftovers, origin, n, newValues, dryRun, reason)) {
                        ReportFailure(file, reason);
                        status = 1;
                    }
                },
                {}, WriteKey(listed.path));
            ++number;
        });
        work.Finish();
    }
    return FlushFolders(batch) ? status.load() : 1;
}

FileSource ListedFiles(const std::vector<std::string> &paths, bool recursive, int jobs) {
    return [&paths, recursive, jobs](const std::function<void(const ListedFile &)> &visit) {
        ForEachListedFile(paths, recursive, jobs, visit);
    };
}

}  // namespace

std::optional<std::vector<int>> ParseFieldList(std::string_view text, bool many,
                                               std::string &error) {
    std::vector<int> fields;
    auto known = [many] {
        std::string names;
        for (int i = 0; i < TagTextFieldCount; ++i)
            names += (i == 0                              ? ""
                      : i + 1 < TagTextFieldCount || many ? ", "
                                                          : " or ") +
                     std::string(TagFieldNames[i]);
        return many ? names + " or all" : names;
    };
    if (text.empty()) {
        error = "no field given (use " + known() + ")";
        return std::nullopt;
    }
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = text.find(',', at);
        const std::string_view name = text.substr(at, comma - at);
        if (many && name == "all") {
            for (int field = 0; field < TagTextFieldCount; ++field)
                fields.push_back(field);
        } else if (const int field = TagFieldIndex(name); field >= 0) {
            fields.push_back(field);
        } else {
            error = "unknown field '" + std::string(name) + "' (use " + known() + ")";
            return std::nullopt;
        }
        if (comma == std::string_view::npos)
            break;
        if (!many) {
            error = "one field only";
            return std::nullopt;
        }
        at = comma + 1;
    }
    return fields;
}

int ReplaceFiles(const std::vector<std::string> &paths, bool recursive,
                 const std::vector<int> &fields, const TextReplacer &replacer, bool dryRun,
                 int jobs) {
    return RewriteFiles(
        ListedFiles(paths, recursive, jobs), 0,
        [&](const TagTexts &shown, int64_t, TagValues &values, std::string &reason) {
            for (const int field : fields) {
                std::string out;
                Failure error;
                if (!replacer.Apply(shown[field], out, error)) {
                    reason = std::string(TagFieldNames[field]) + ": " + FailureText(error);
                    return false;
                }
                values[field] = std::move(out);
            }
            return true;
        },
        dryRun, jobs);
}

int FormatFiles(const std::vector<std::string> &paths, bool recursive, int field,
                const TagFormat &format, int64_t start, bool dryRun, int jobs) {
    return RewriteFiles(
        ListedFiles(paths, recursive, jobs), start,
        [&](const TagTexts &shown, int64_t number, TagValues &values, std::string &) {
            values[field] = format.Apply(shown, number);
            return true;
        },
        dryRun, jobs);
}

int TidyFiles(const std::vector<std::string> &paths, bool recursive, const std::vector<int> &fields,
              const TidyOptions &options, bool dryRun, int jobs) {
    return RewriteFiles(
        ListedFiles(paths, recursive, jobs), 0,
        [&](const TagTexts &shown, int64_t, TagValues &values, std::string &) {
            for (const int field : fields)
                values[field] = TidyText(shown[field], options);
            return true;
        },
        dryRun, jobs);
}

int PasteFiles(const std::vector<std::string> &paths, bool recursive, int field,
               const std::string &listFile, bool partial, bool dryRun, int jobs) {
    const std::string listName = listFile == "-" ? "standard input" : listFile;
    std::string bytes, reason;
    if (!ReadWholeInput(listFile, MaxListSize, bytes, reason)) {
        ReportFailure(listName, reason);
        return 1;
    }
    Failure splitting;
    const std::optional<std::vector<std::string>> lines = SplitTextLines(bytes, splitting);
    if (!lines) {
        ReportFailure(listName, FailureText(splitting));
        return 1;
    }
    bytes.clear();
    // Every file is listed first: a count that does not match writes nothing.
    std::vector<ListedFile> files;
    ForEachListedFile(paths, recursive, jobs,
                      [&files](const ListedFile &file) { files.push_back(file); });
    if (lines->size() != files.size()) {
        const std::string counts =
            std::to_string(lines->size()) + " lines for " + std::to_string(files.size()) + " files";
        if (!partial) {
            ReportFailure(listName, counts);
            return 1;
        }
        // Asked for: the pairs there are are set, the rest of the longer side left.
        ReportFailure(listName, "warning: " + counts);
        files.resize(std::min(lines->size(), files.size()));
    }
    return RewriteFiles(
        [&files](const std::function<void(const ListedFile &)> &visit) {
            for (const ListedFile &file : files)
                visit(file);
        },
        0,
        [&](const TagTexts &, int64_t number, TagValues &values, std::string &) {
            values[field] = (*lines)[static_cast<std::size_t>(number)];
            return true;
        },
        dryRun, jobs);
}

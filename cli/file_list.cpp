// SPDX-License-Identifier: MIT
#include "file_list.h"

#include "folder_walk.h"
#include "safe_file.h"
#if defined(_WIN32)
#include "codepage.h"
#include "tag_text.h"
#include "text_lines.h"

#include <optional>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

// A path that is not a folder gives one visit. A folder gives one for each file the walk reports,
// made from inside the walk's callback, so nothing is gathered into a list first.
void ForEachListedFile(const std::vector<std::string> &paths, bool recursive, int threads,
                       const std::function<void(const ListedFile &)> &visit) {
    for (const std::string &path : paths) {
        std::error_code error;
        // A missing path, or one whose type cannot be read, also counts as no folder here: the
        // error code keeps is_directory from throwing, and the path still reaches the visitor.
        if (!fs::is_directory(PathFromUtf8(path), error)) {
            // No folder listing stands behind this path, so both flags stay false and a load has
            // to look for a backup or left-over itself.
            visit({path, false, false, {}});
            continue;
        }
        // Taken once from the folder as named, then shared by the listed files met under it.
        const PathOrigin origin = PathOrigin::MetIn(path);
        WalkFolder(path, recursive, threads, [&](const WalkedFile &file) {
            if (file.unlisted)  // fails as a file that cannot be opened
                visit({file.path, false, false, {}});
            else
                visit({file.path, file.noBackupListed, file.noLeftoverListed, origin});
        });
    }
}

void ForEachFile(const std::vector<std::string> &paths, bool recursive, int threads,
                 const std::function<void(const std::string &)> &visit) {
    ForEachListedFile(paths, recursive, threads,
                      [&visit](const ListedFile &file) { visit(file.path); });
}

// Appends to `bytes`, which must not already hold more than `maxBytes`, or the room computed below
// would wrap around. On failure the part read so far stays in it.
bool ReadWholeInput(const std::string &file, std::size_t maxBytes, std::string &bytes,
                    std::string &reason) {
    const bool standardInput = file == "-";
    const FileHandle fd =
        standardInput ? StandardInput() : OpenFileToRead(PathFromUtf8(file), reason);
    if (fd == NoFile) {
        reason = "cannot open: " + reason;
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const int64_t count = ReadFileSome(fd, buffer, sizeof buffer);
        if (count < 0) {
            reason = std::string("cannot read: ") + std::strerror(errno);
            ok = false;
            break;
        }
        if (count == 0)
            break;
        // Compares with the room left, before appending, so the limit itself is still allowed.
        // With a limit of 100000 and 65536 bytes held, 34464 more fit and a read of 40000 fails.
        if (static_cast<std::size_t>(count) > maxBytes - bytes.size()) {
            reason = "larger than " + std::to_string(maxBytes >> 20) + " MiB";
            ok = false;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    // Standard input belongs to the whole process, so only a handle opened here is closed.
    if (!standardInput)
        CloseFile(fd);
    return ok;
}

bool ReadPathList(const std::string &listFile, bool nullSeparated, std::vector<std::string> &paths,
                  std::string &reason) {
    std::string bytes;
    // The string's own maximum size as the limit means a list has no practical limit.
    if (!ReadWholeInput(listFile, std::string().max_size(), bytes, reason))
        return false;
#if defined(_WIN32)
    // A list of lines is a text file as Windows's programs write one: UTF-16 after its
    // byte-order mark (PowerShell's ">"), UTF-8 with or without the mark (Notepad's), or code
    // page 932 when it is not UTF-8 (cmd's "dir /b >"), with CR LF line ends. No name on
    // Windows holds a CR or a zero, so the CRs go.
    if (!nullSeparated) {
        // The marks are tested first because FF and FE never occur in UTF-8: marked UTF-16 would
        // otherwise be converted as code page 932.
        if (!bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFE\xFF") && !IsValidUtf8(bytes))
            bytes = Utf16ToUtf8(Cp932ToUtf16(bytes));
        Failure error;
        const std::optional<std::vector<std::string>> lines = SplitTextLines(bytes, error);
        if (!lines) {
            reason = FailureText(error);
            return false;
        }
        for (const std::string &line : *lines)
            if (!line.empty())
                paths.push_back(line);
        return true;
    }
#endif
    const char separator = nullSeparated ? '\0' : '\n';
    std::size_t from = 0;
    // "a\n\nb" gives "a" from 0 to 1, skips the empty entry at 2, takes "b" from 3 to the end at
    // 4, and stops with `from` at 5. The last entry thus needs no separator.
    while (from <= bytes.size()) {
        std::size_t to = bytes.find(separator, from);
        if (to == std::string::npos)
            to = bytes.size();
        if (to > from)
            paths.emplace_back(bytes, from, to - from);
        from = to + 1;
    }
    return true;
}

std::string AbsolutePath(const std::string &path) {
    return AbsoluteUtf8Path(path);
}

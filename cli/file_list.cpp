// SPDX-License-Identifier: MIT
#include "file_list.h"

#include "folder_walk.h"
#include "safe_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

void ForEachListedFile(const std::vector<std::string> &paths, bool recursive, int threads,
                       const std::function<void(const ListedFile &)> &visit) {
    for (const std::string &path : paths) {
        std::error_code error;
        if (!fs::is_directory(PathFromUtf8(path), error)) {
            visit({path, false, false, {}});
            continue;
        }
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

bool ReadPathList(const std::string &listFile, bool nullSeparated, std::vector<std::string> &paths,
                  std::string &reason) {
    const bool standardInput = listFile == "-";
    const FileHandle fd =
        standardInput ? StandardInput() : OpenFileToRead(PathFromUtf8(listFile), reason);
    if (fd == NoFile) {
        reason = "cannot open: " + reason;
        return false;
    }
    const char separator = nullSeparated ? '\0' : '\n';
    std::string entry;
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const int64_t count = ReadFileSome(fd, buffer, sizeof buffer);
        if (count < 0) {
            reason = std::string("cannot read: ") + std::strerror(errno);
            ok = false;
            break;
        }
        if (count == 0)
            break;
        for (int64_t i = 0; i < count; ++i) {
            if (buffer[i] != separator) {
                entry += buffer[i];
            } else if (!entry.empty()) {
                paths.push_back(std::move(entry));
                entry.clear();
            }
        }
    }
    if (!standardInput)
        CloseFile(fd);
    if (ok && !entry.empty())
        paths.push_back(std::move(entry));
    return ok;
}

std::string AbsolutePath(const std::string &path) {
    return AbsoluteUtf8Path(path);
}

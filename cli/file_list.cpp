// SPDX-License-Identifier: MIT
#include "file_list.h"

#include "folder_walk.h"
#include "safe_file.h"

#include <fcntl.h>
#include <unistd.h>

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
        if (!fs::is_directory(path, error)) {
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
    const int fd = standardInput ? STDIN_FILENO : ::open(listFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    const char separator = nullSeparated ? '\0' : '\n';
    std::string entry;
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            reason = std::string("cannot read: ") + std::strerror(errno);
            ok = false;
            break;
        }
        if (count == 0)
            break;
        for (ssize_t i = 0; i < count; ++i) {
            if (buffer[i] != separator) {
                entry += buffer[i];
            } else if (!entry.empty()) {
                paths.push_back(std::move(entry));
                entry.clear();
            }
        }
    }
    if (!standardInput)
        ::close(fd);
    if (ok && !entry.empty())
        paths.push_back(std::move(entry));
    return ok;
}

std::string AbsolutePath(const std::string &path) {
    std::string joined = path;
    if (path.empty() || path.front() != '/') {
        // glibc gives $PWD when it names the current folder, else the folder without links.
        const std::unique_ptr<char, decltype(&std::free)> folder(::get_current_dir_name(),
                                                                 &std::free);
        joined = std::string(folder ? folder.get() : ".") + "/" + path;
    }
    std::string result;
    std::size_t begin = 0;
    while (begin <= joined.size()) {
        std::size_t end = joined.find('/', begin);
        if (end == std::string::npos)
            end = joined.size();
        const std::string_view part = std::string_view(joined).substr(begin, end - begin);
        if (!part.empty() && part != ".") {
            result += '/';
            result += part;
        }
        begin = end + 1;
    }
    return result.empty() ? "/" : result;
}

// SPDX-License-Identifier: MIT
#include "file_list.h"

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

namespace {

// Joins without normalising, so a listed file keeps the folder exactly as it was given.
std::string Join(const std::string &folder, const std::string &name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// A folder stands for its S98 files: those whose names end in ".s98", in any case. The
// temporary and backup files of a save (".NAME.XXXXXX.tmp", ".bak") never do.
bool HasS98Extension(const std::string &name) {
    if (name.size() < 4)
        return false;
    const std::string tail = name.substr(name.size() - 4);
    return tail[0] == '.' && (tail[1] == 's' || tail[1] == 'S') && tail[2] == '9' && tail[3] == '8';
}

// `origin` is that of the files met in the walk of the folder that was named.
void VisitFolder(const std::string &folder, bool recursive, const PathOrigin &origin,
                 const std::function<void(const ListedFile &)> &visit) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        visit({folder, false, false, {}});  // unreadable: fails as a file that cannot be opened
        return;
    }
    std::vector<std::string> files;
    std::vector<std::string> folders;
    bool backups = false;
    bool leftovers = false;
    for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        const bool link = it->is_symlink(ignored);
        std::string name = it->path().filename().string();
        backups = backups || IsBackupName(name);
        leftovers = leftovers || IsLeftoverName(name);
        if (it->is_directory(ignored)) {
            if (!link)
                folders.push_back(std::move(name));
        } else if (HasS98Extension(name)) {
            files.push_back(std::move(name));
        }
    }
    // A listing cut short by an error may have missed a backup.
    const bool noBackupListed = !backups && !error;
    const bool noLeftoverListed = !leftovers && !error;
    std::sort(files.begin(), files.end());
    for (const std::string &name : files)
        visit({Join(folder, name), noBackupListed, noLeftoverListed, origin});
    if (!recursive)
        return;
    files = std::vector<std::string>();
    std::sort(folders.begin(), folders.end());
    for (const std::string &name : folders)
        VisitFolder(Join(folder, name), recursive, origin, visit);
}

}  // namespace

void ForEachListedFile(const std::vector<std::string> &paths, bool recursive,
                       const std::function<void(const ListedFile &)> &visit) {
    for (const std::string &path : paths) {
        std::error_code error;
        if (fs::is_directory(path, error))
            VisitFolder(path, recursive, PathOrigin::MetIn(path), visit);
        else
            visit({path, false, false, {}});
    }
}

void ForEachFile(const std::vector<std::string> &paths, bool recursive,
                 const std::function<void(const std::string &)> &visit) {
    ForEachListedFile(paths, recursive, [&visit](const ListedFile &file) { visit(file.path); });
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

// SPDX-License-Identifier: MIT
#include "file_list.h"

#include "safe_file.h"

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
// hidden files of a save (".NAME.noku-new", ".NAME.noku-backup", ".NAME.noku-partial", see
// safe_file.h) and of export -o (".NAME.<random>.tmp") never do.
bool HasS98Extension(const std::string &name) {
    if (name.size() < 4)
        return false;
    const std::string tail = name.substr(name.size() - 4);
    return tail[0] == '.' && (tail[1] == 's' || tail[1] == 'S') && tail[2] == '9' && tail[3] == '8';
}

void VisitFolder(const std::string &folder, bool recursive,
                 const std::function<void(const ListedFile &)> &visit) {
    std::error_code error;
    fs::directory_iterator it(PathFromUtf8(folder), error);
    if (error) {
        visit({folder});  // an unreadable folder fails as a file that cannot be opened
        return;
    }
    std::vector<std::string> files;
    std::vector<std::string> folders;
    bool backups = false;
    bool leftovers = false;
    for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        const bool link = it->is_symlink(ignored);
        std::string name = Utf8FromPath(it->path().filename());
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
        visit({Join(folder, name), noBackupListed, noLeftoverListed});
    if (!recursive)
        return;
    files = std::vector<std::string>();
    std::sort(folders.begin(), folders.end());
    for (const std::string &name : folders)
        VisitFolder(Join(folder, name), recursive, visit);
}

}  // namespace

void ForEachListedFile(const std::vector<std::string> &paths, bool recursive,
                       const std::function<void(const ListedFile &)> &visit) {
    for (const std::string &path : paths) {
        std::error_code error;
        if (fs::is_directory(PathFromUtf8(path), error))
            VisitFolder(path, recursive, visit);
        else
            visit({path});
    }
}

void ForEachFile(const std::vector<std::string> &paths, bool recursive,
                 const std::function<void(const std::string &)> &visit) {
    ForEachListedFile(paths, recursive, [&visit](const ListedFile &file) { visit(file.path); });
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

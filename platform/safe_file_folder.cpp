// SPDX-License-Identifier: MIT
#include "safe_file_folder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

bool NameIsFile(int folderFd, const std::string &name, const struct stat &file,
                struct stat *status) {
    struct stat now {};
    if (::fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(now, file))
        return false;
    if (status != nullptr)
        *status = now;
    return true;
}

// As NameIsFile, with the entry asked of the file system itself, past any cache of entries
// and attributes that a network or FUSE file system keeps.
bool NameIsFileNow(int folderFd, const std::string &name, const struct stat &file) {
    struct statx now {};
    if (::statx(folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_INO,
                &now) != 0)
        return errno == ENOSYS && NameIsFile(folderFd, name, file);
    return makedev(now.stx_dev_major, now.stx_dev_minor) == file.st_dev &&
           now.stx_ino == file.st_ino;
}

int OpenFolderBeneathWithoutLinks(int at, const std::string &relative) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, at, relative.c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
        return static_cast<int>(fd);
    // Without openat2 (or where a sandbox forbids it): one part at a time, none followed.
    const bool absolute = !relative.empty() && relative.front() == '/';
    FileDescriptor start(absolute ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                  : ::fcntl(at, F_DUPFD_CLOEXEC, 0));
    FileDescriptor here(start.Release());
    std::size_t begin = absolute ? 1 : 0;
    bool opened = false;  // `here` is a folder opened for reading, not a bare reference
    while (here.Get() >= 0 && begin < relative.size()) {
        std::size_t end = relative.find('/', begin);
        if (end == std::string::npos)
            end = relative.size();
        const std::string part = relative.substr(begin, end - begin);
        const bool last = relative.find_first_not_of('/', end) == std::string::npos;
        if (!part.empty()) {
            here.Reset(::openat(here.Get(), part.c_str(),
                                (last ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            opened = last;
        }
        begin = end + 1;
    }
    if (here.Get() >= 0 && !opened)  // "/", or nothing below `at`
        here.Reset(::openat(here.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return here.Release();
}

// Opens an absolute folder path without following a symbolic link in any of its parts.
int OpenFolderWithoutLinks(const std::string &folder) {
    return OpenFolderBeneathWithoutLinks(AT_FDCWD, folder);
}

bool ResolveTarget(const std::filesystem::path &path, const struct stat &file, Target &target,
                   Failure &reason, struct stat *status) {
    // Most paths hold no symbolic link: then their folder opens as written, without links, and
    // the name in it is the file itself, so nothing needs resolving part by part.
    const std::string name = path.filename().string();
    if (!name.empty() && name != "." && name != "..") {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
        if (!error) {
            target.folderFd.Reset(OpenFolderWithoutLinks(folder.string()));
            if (target.folderFd.Get() >= 0 &&
                NameIsFile(target.folderFd.Get(), name, file, status)) {
                target.folder = folder.lexically_normal().string();
                if (target.folder.size() > 1 && target.folder.back() == '/')
                    target.folder.pop_back();
                target.name = name;
                return true;
            }
        }
    }
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        reason = errno == ENOENT ? Coded(FailureCode::ChangedWhileWriting) : SystemWords(errno);
        return false;
    }
    const std::filesystem::path real(resolved);
    std::free(resolved);
    target.folder = real.parent_path().string();
    target.name = real.filename().string();
    target.folderFd.Reset(OpenFolderWithoutLinks(target.folder));
    if (target.folderFd.Get() < 0) {
        reason = SystemWords(errno);
        return false;
    }
    if (!NameIsFile(target.folderFd.Get(), target.name, file, status)) {
        reason = Coded(FailureCode::ChangedWhileWriting);
        return false;
    }
    return true;
}

// The target the lock's opening kept for the path (`keptFolderFd` open, with the folder and the
// name in it), on a descriptor of its own; else resolved now, as ResolveTarget does.
bool KeptOrResolvedTarget(int keptFolderFd, const std::string &keptFolder,
                          const std::string &keptName, const std::filesystem::path &path,
                          const struct stat &file, Target &target, Failure &reason) {
    if (keptFolderFd < 0)
        return ResolveTarget(path, file, target, reason);
    target.folderFd.Reset(::fcntl(keptFolderFd, F_DUPFD_CLOEXEC, 0));
    if (target.folderFd.Get() < 0) {
        reason = SystemWords(errno);
        return false;
    }
    target.folder = keptFolder;
    target.name = keptName;
    return true;
}

int OpenFolderOfOrigin(const std::string &folderText, std::size_t named, bool &below) {
    below = false;
    // Most folders hold no link at all: then they open as written, in one step.
    std::error_code error;
    const std::filesystem::path absolute =
        std::filesystem::absolute(folderText.empty() ? std::string(".") : folderText, error);
    if (!error) {
        const int fd = OpenFolderWithoutLinks(absolute.string());
        if (fd >= 0)
            return fd;
    }
    const std::string root = folderText.substr(0, std::min(named, folderText.size()));
    std::string rest = folderText.substr(root.size());
    rest.erase(0, rest.find_first_not_of('/'));
    FileDescriptor rootFd(
        ::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (rootFd.Get() < 0 || rest.empty())
        return rootFd.Release();
    below = true;
    return OpenFolderBeneathWithoutLinks(rootFd.Get(), rest);
}

int OpenWritable(int fd, const struct stat &file, const Target &target) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    FileDescriptor writable(::open(self.c_str(), O_WRONLY | O_CLOEXEC));
    if (writable.Get() < 0 && errno == ENOENT) {  // no /proc: through the name, checked
        writable.Reset(::openat(target.folderFd.Get(), target.name.c_str(),
                                O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (writable.Get() >= 0 &&
            (::fstat(writable.Get(), &opened) != 0 || !SameFile(opened, file))) {
            errno = ESTALE;
            return -1;
        }
    }
    return writable.Release();
}

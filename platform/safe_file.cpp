// SPDX-License-Identifier: MIT
// Opening a file for reading, and opening and locking it for a save, on POSIX systems; the save
// itself is in safe_file_replace.cpp, the recovery of an interrupted one in safe_file_recovery.cpp.
#include "safe_file.h"

#include "safe_file_folder.h"
#include "safe_file_io.h"
#include "safe_file_recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

namespace {

// A file is replaced again and again while we wait for its lock: give up after this many.
constexpr int MaxOpenAttempts = 100;

// Takes the writers' lock on an open file, waiting while another writer holds it; false with
// the system's words.
bool LockExclusive(int fd, Failure &reason) {
    int rc;
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0)
        reason = SystemWords(errno);
    return rc == 0;
}

}  // namespace

FileHandle OpenForReading(const std::filesystem::path &path, bool &fromBackup, int64_t &size,
                          Failure &reason, bool lookForBackup, bool *throughLink) {
    fromBackup = false;
    // Opening without blocking keeps a named pipe from hanging the caller; anything but a
    // regular file is refused before it is read. Opening without following a link first
    // tells whether the path is a link without asking for its status.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    const bool link = fd.Get() < 0 && errno == ELOOP;
    if (link)
        fd.Reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (throughLink != nullptr)
        *throughLink = link;
    // The open has just brought the file's status up to date (a network file system checks it
    // on every open): it is taken as the system holds it, without asking the server again.
    struct stat file {};
    if (fd.Get() < 0 || !CachedStatus(fd.Get(), file)) {
        reason = SystemWords(errno);
        return -1;
    }
    if (!S_ISREG(file.st_mode)) {
        reason = Coded(FailureCode::NotRegularFile);
        return -1;
    }
    size = static_cast<int64_t>(file.st_size);
    if (!lookForBackup)
        return fd.Release();
    // The backup lies beside the real file: a symbolic link is resolved first.
    std::filesystem::path real = path;
    if (link) {
        char *resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr)
            return fd.Release();
        real = resolved;
        std::free(resolved);
    }
    const std::filesystem::path backupPath =
        real.parent_path() / BackupName(real.filename().string());
    struct stat backup {};
    const int backupFd = OpenTrustedBackup(AT_FDCWD, backupPath.string(), file, backup);
    if (backupFd < 0)
        return fd.Release();  // no backup, or one not trusted: the save will say so
    fromBackup = true;
    size = static_cast<int64_t>(backup.st_size);
    return backupFd;
}

bool LockedFile::Open(const std::filesystem::path &path, Failure &reason, const PathOrigin &origin,
                      bool *refused) {
    Close();
    if (refused != nullptr)
        *refused = false;
    if (!origin.FollowsEveryLink()) {
        bool refusedHere = false;
        const bool opened = OpenByOrigin(path, reason, origin, refusedHere);
        if (refused != nullptr)
            *refused = refusedHere;
        return opened;
    }
    for (int attempt = 0; attempt < MaxOpenAttempts; ++attempt) {
        // Opening without blocking keeps a named pipe from hanging the caller; anything but a
        // regular file is refused before it is locked or read.
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        // Its type and identity as the open left them; its status under the lock follows.
        if (fd.Get() < 0 || !CachedStatus(fd.Get(), info)) {
            reason = SystemWords(errno);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            reason = Coded(FailureCode::NotRegularFile);
            return false;
        }
        if (!LockExclusive(fd.Get(), reason))
            return false;
        // While we waited, another writer may have replaced the file: then the lock we hold
        // is on a file that no longer has this name. The folder is opened without links and
        // the name in it checked at once, which the save needs anyway; the status found there
        // is the file's status under the lock.
        struct stat now {};
        Target target;
        Failure ignored;
        if (ResolveTarget(path, info, target, ignored, &now)) {
            folderFd_ = target.folderFd.Release();
            folder_ = std::move(target.folder);
            name_ = std::move(target.name);
        } else if (::stat(path.c_str(), &now) != 0 || !SameFile(now, info)) {
            continue;
        }
        // Otherwise the path names the file, but not in a way that resolves to its folder
        // now: RecoverInterruptedWrite and the save try again and say why.
        fd_ = fd.Release();
        status_ = now;
        size_ = static_cast<int64_t>(now.st_size);
        return true;
    }
    reason = Coded(FailureCode::KeepsBeingReplaced);
    return false;
}

namespace {

// The path of an open file as the system knows it now, or empty (no /proc).
std::string PathOfDescriptor(int fd) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::string text(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(self.c_str(), text.data(), text.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            return text.empty() || text.front() != '/' ? std::string() : text;
        }
        text.resize(text.size() * 2);
    }
}

// The text a symbolic link holds, read through a descriptor of the link itself (O_PATH), so it
// is that link's text whatever now has its name. False with errno set.
bool ReadLinkText(int linkFd, std::string &text) {
    text.assign(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(linkFd, "", text.data(), text.size());
        if (length < 0)
            return false;
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            return true;
        }
        text.resize(text.size() * 2);
    }
}

}  // namespace

bool LockedFile::OpenByOrigin(const std::filesystem::path &path, Failure &reason,
                              const PathOrigin &origin, bool &refused) {
    refused = false;
    const std::string text = path.string();
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") {
        reason = Coded(FailureCode::NotRegularFile);
        return false;
    }
    const std::string folderText = text.substr(0, text.size() - name.size());
    // The file's own name was named by the user: a link there is followed as it is.
    const bool nameNamed = origin.named >= text.size();
    auto refuse = [&](Failure why) {
        refused = true;
        reason = std::move(why);
        return false;
    };

    bool below = false;
    FileDescriptor folder(OpenFolderOfOrigin(folderText, origin.named, below));
    if (folder.Get() < 0) {
        if ((errno == ELOOP || errno == ENOTDIR) && below)
            return refuse(Coded(FailureCode::ChangedSinceLoad));
        reason = SystemWords(errno);
        return false;
    }
    for (int attempt = 0; attempt < MaxOpenAttempts; ++attempt) {
        FileDescriptor fd(
            ::openat(folder.Get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
        FileDescriptor link;
        struct stat linkStatus {};
        if (fd.Get() < 0 && errno == ELOOP) {
            if (!origin.mayBeLink)
                return refuse(Coded(FailureCode::ChangedSinceLoad));
            // The link itself, read once: its owner and its text belong to this one link.
            link.Reset(::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            std::string target;
            if (link.Get() < 0 || ::fstat(link.Get(), &linkStatus) != 0) {
                reason = SystemWords(errno);
                return false;
            }
            if (!S_ISLNK(linkStatus.st_mode))
                continue;  // replaced by a file meanwhile: look again
            if (!ReadLinkText(link.Get(), target)) {
                reason = SystemWords(errno);
                return false;
            }
            fd.Reset(::openat(folder.Get(), target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        }
        struct stat info {};
        if (fd.Get() < 0 || !CachedStatus(fd.Get(), info)) {
            reason = SystemWords(errno);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            reason = Coded(FailureCode::NotRegularFile);
            return false;
        }
        if (link.Get() >= 0 && !nameNamed && linkStatus.st_uid != info.st_uid &&
            linkStatus.st_uid != ::geteuid()) {
            const std::string where = PathOfDescriptor(fd.Get());
            Failure failure = Coded(FailureCode::OtherOwnersLink);
            failure.path = where.empty() ? text : where;
            return refuse(std::move(failure));
        }
        if (!LockExclusive(fd.Get(), reason))
            return false;
        // While we waited, the name may have been given to another file or link: then the
        // one at the name now is what is to be checked and locked.
        struct stat now {};
        if (::fstatat(folder.Get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            !SameFile(now, link.Get() >= 0 ? linkStatus : info))
            continue;
        Target target;
        if (link.Get() < 0) {
            target.folderFd.Reset(folder.Release());
            std::error_code error;
            const std::filesystem::path absolute =
                std::filesystem::absolute(path, error).parent_path();
            target.folder = absolute.lexically_normal().string();
            if (target.folder.size() > 1 && target.folder.back() == '/')
                target.folder.pop_back();
            target.name = name;
        } else {
            // The save works in the target's own folder, found from the open file itself.
            std::string real = PathOfDescriptor(fd.Get());
            if (real.empty()) {
                char *resolved = ::realpath(path.c_str(), nullptr);
                if (resolved != nullptr)
                    real = resolved;
                std::free(resolved);
            }
            Failure ignored;
            if (real.empty() || !ResolveTarget(real, info, target, ignored, &now))
                continue;  // replaced by another writer while this one waited: look again
        }
        folderFd_ = target.folderFd.Release();
        folder_ = std::move(target.folder);
        name_ = std::move(target.name);
        fd_ = fd.Release();
        status_ = now;
        size_ = static_cast<int64_t>(now.st_size);
        return true;
    }
    reason = Coded(FailureCode::KeepsBeingReplaced);
    return false;
}

void LockedFile::Close() {
    if (fd_ >= 0)
        ::close(fd_);  // closing the last descriptor releases the lock
    fd_ = -1;
    size_ = 0;
    if (folderFd_ >= 0)
        ::close(folderFd_);
    folderFd_ = -1;
    folder_.clear();
    name_.clear();
}

void IgnoreFileSizeLimitSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

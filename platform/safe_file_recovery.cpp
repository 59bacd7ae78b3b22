// SPDX-License-Identifier: MIT
#include "safe_file_recovery.h"

#include "folder_sync.h"
#include "hidden_names.h"
#include "safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <vector>

namespace {

// A backup this program can trust to hold a file's old bytes: a regular file with one link,
// owned by the file's owner or by this process's user (who made it, where it could not give
// it to the owner). Nobody else can plant one.
bool TrustedBackup(const struct stat &backup, const struct stat &file) {
    return S_ISREG(backup.st_mode) && backup.st_nlink == 1 &&
           (backup.st_uid == file.st_uid || backup.st_uid == ::geteuid()) &&
           !SameFile(backup, file);
}

}  // namespace

int OpenTrustedBackup(int folderFd, const std::string &name, const struct stat &file,
                      struct stat &backup) {
    if (::fstatat(folderFd, name.c_str(), &backup, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (!TrustedBackup(backup, file)) {
        errno = EPERM;
        return -1;
    }
    FileDescriptor fd(
        ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &opened) != 0 || !SameFile(opened, backup) ||
        !TrustedBackup(opened, file)) {
        errno = EPERM;
        return -1;
    }
    backup = opened;
    return fd.Release();
}

Failure UntrustedBackupReason(const Target &target) {
    Failure failure = Coded(FailureCode::UntrustedBackup);
    failure.path = target.PathOf(BackupName(target.name));
    return failure;
}

bool LockedFile::RecoverInterruptedWrite(const std::filesystem::path &path, Failure &reason,
                                         bool lookForLeftovers) {
    if (fd_ < 0) {
        reason = SystemWords(EBADF);
        return false;
    }
    const struct stat &file = status_;
    // The folder that Open resolved under the lock, else resolved now and kept for the save
    // that follows: the folder stays the one opened here.
    Target target;
    const bool kept = folderFd_ >= 0;
    if (!KeptOrResolvedTarget(folderFd_, folder_, name_, path, file, target, reason))
        return false;
    if (!kept) {
        folderFd_ = ::fcntl(target.folderFd.Get(), F_DUPFD_CLOEXEC, 0);
        folder_ = target.folder;
        name_ = target.name;
    }
    const int folder = target.folderFd.Get();
    // What a killed replacement left: a complete or partial new image, never the file.
    for (const std::string &left : {ReplacementName(target.name), PartialName(target.name)}) {
        struct stat info {};
        if (lookForLeftovers && ::fstatat(folder, left.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISDIR(info.st_mode))
            ::unlinkat(folder, left.c_str(), 0);
    }

    const std::string backupName = BackupName(target.name);
    struct stat backup {};
    FileDescriptor backupFd(OpenTrustedBackup(folder, backupName, file, backup));
    if (backupFd.Get() < 0) {
        if (errno == ENOENT)
            return true;
        reason = errno == EPERM ? UntrustedBackupReason(target) : SystemWords(errno);
        return false;
    }
    std::vector<char> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(backup.st_size));
    } catch (const std::bad_alloc &) {
        reason = SystemWords(ENOMEM);
        return false;
    }
    FileDescriptor out(OpenWritable(fd_, file, target));
    if (!ReadAllAt(backupFd.Get(), bytes.data(), bytes.size(), 0) || out.Get() < 0 ||
        !PutBytes(out.Get(), bytes.data(), bytes.size())) {
        reason = WordsFor(errno);
        return false;
    }
    if (::unlinkat(folder, backupName.c_str(), 0) != 0) {
        reason = SystemWords(errno);
        return false;
    }
    size_ = static_cast<int64_t>(bytes.size());
    if (::fstat(fd_, &status_) != 0) {
        reason = SystemWords(errno);
        return false;
    }
    return SyncFolderFd(folder, reason);
}

// SPDX-License-Identifier: MIT
// The crash-safe replace on POSIX systems (see ReplaceLockedFile): a new file beside the old
// one that takes its name, or, where the old file's metadata cannot go with a new one, the old
// file rewritten in place behind a flushed backup.
#include "safe_file.h"

#include "folder_sync.h"
#include "safe_file_folder.h"
#include "safe_file_io.h"
#include "safe_file_metadata.h"
#include "safe_file_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

// Whether the open file still has the length and modification time it had (another program,
// which does not take this program's lock, may write or truncate it meanwhile).
bool UnchangedSince(int fd, const struct stat &then) {
    struct stat now {};
    return ::fstat(fd, &now) == 0 && now.st_size == then.st_size &&
           now.st_mtim.tv_sec == then.st_mtim.tv_sec && now.st_mtim.tv_nsec == then.st_mtim.tv_nsec;
}

// Whether the open file holds exactly these bytes, read back from the disk's cache.
bool HoldsExactly(int fd, const void *data, std::size_t size) {
    struct stat now {};
    if (::fstat(fd, &now) != 0 || now.st_size != static_cast<off_t>(size))
        return false;
    std::vector<char> bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc &) {
        return true;  // cannot be checked: the flushed write stands
    }
    return ReadAllAt(fd, bytes.data(), size, 0) && std::memcmp(bytes.data(), data, size) == 0;
}

enum class Outcome { Done, Failed, CannotKeepMetadata };

std::set<dev_t> withoutTmpFile;

// A hidden file beside the target, made without a name (O_TMPFILE) where the file system
// allows, so that a process killed while writing it leaves nothing; it is named only once
// it is complete. Where O_TMPFILE is missing it is made under `fallbackName` from the start
// (one fixed name, so a killed process leaves at most that one file, which the next save
// removes). Unless Keep is called, a named file is removed when the object ends.
class HiddenFile {
  public:
    HiddenFile(const Target &target, const std::string &fallbackName, dev_t device)
        : target_(target) {
        const int folder = target.folderFd.Get();
        const bool tmpFile = !Lacks(withoutTmpFile, device);
        if (tmpFile)
            fd_.Reset(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (!tmpFile ||
            (fd_.Get() < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))) {
            if (tmpFile)
                NoteLack(withoutTmpFile, device);
            const int flags = O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC;
            fd_.Reset(::openat(folder, fallbackName.c_str(), flags, 0600));
            if (fd_.Get() < 0 && errno == EEXIST &&
                ::unlinkat(folder, fallbackName.c_str(), 0) == 0)
                fd_.Reset(::openat(folder, fallbackName.c_str(), flags, 0600));
            if (fd_.Get() >= 0)
                name_ = fallbackName;
        }
    }
    ~HiddenFile() { Remove(); }
    HiddenFile(const HiddenFile &) = delete;
    HiddenFile &operator=(const HiddenFile &) = delete;

    int Get() const { return fd_.Get(); }
    bool Close() { return fd_.Close(); }
    const std::string &Name() const { return name_; }
    void Keep() { kept_ = true; }
    void Remove() {
        if (!name_.empty() && !kept_)
            ::unlinkat(target_.folderFd.Get(), name_.c_str(), 0);
        name_.clear();
    }

    // Gives the complete file the name; with `replace`, a file left at that name goes first.
    // False with errno set (EEXIST: the name is taken) when it cannot.
    bool GiveName(const std::string &name, bool replace) {
        const int folder = target_.folderFd.Get();
        if (!name_.empty()) {
            if (name_ == name)
                return true;
            const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
            if (::renameat2(folder, name_.c_str(), folder, name.c_str(), flags) != 0)
                return false;
            name_ = name;
            return true;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
        for (int attempt = 0; attempt < 2; ++attempt) {
            int rc = ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
            if (rc != 0 && errno == ENOENT)  // no /proc: possible with the capability only
                rc = ::linkat(fd_.Get(), "", folder, name.c_str(), AT_EMPTY_PATH);
            if (rc == 0) {
                name_ = name;
                return true;
            }
            if (errno != EEXIST || !replace || ::unlinkat(folder, name.c_str(), 0) != 0)
                return false;
        }
        errno = EEXIST;
        return false;
    }

  private:
    const Target &target_;
    FileDescriptor fd_;
    std::string name_;
    bool kept_ = false;
};

// Writes the new contents into an unnamed temporary file beside the target, gives it all
// the target's metadata and renames it over the target.
Outcome ReplaceWithCopy(int fd, const struct stat &old, const Target &target, const void *data,
                        std::size_t size, Failure &reason) {
    const std::string tempName = ReplacementName(target.name);
    HiddenFile temp(target, tempName, old.st_dev);
    if (temp.Get() < 0) {
        reason = SystemWords(errno);
        return Outcome::Failed;
    }
    auto fail = [&](Outcome outcome, int error) {
        if (outcome == Outcome::Failed)
            reason = SystemWords(error);
        return outcome;
    };

    struct stat mine {};
    if (!CachedStatus(temp.Get(), mine))
        return fail(Outcome::Failed, errno);
    if (!KeepOwner(temp.Get(), mine, old))
        return fail(Outcome::CannotKeepMetadata, errno);
    if (!WriteAllAt(temp.Get(), data, size, 0))
        return fail(Outcome::Failed, errno);
    if (!CopyAttributes(fd, temp.Get()))
        return fail(Outcome::CannotKeepMetadata, errno);
    // The mode last (see KeepMode).
    if (!KeepMode(temp.Get(), old))
        return fail(Outcome::CannotKeepMetadata, errno);
    if (::fsync(temp.Get()) != 0)
        return fail(Outcome::Failed, errno);

    // The temporary file gets a name only now, just before the rename, and the name in the
    // folder must still be the file that was locked and read.
    if (!temp.GiveName(tempName, true))
        return fail(Outcome::Failed, errno);
    const int folder = target.folderFd.Get();
    if (!NameIsFile(folder, target.name, old)) {
        reason = Coded(FailureCode::ChangedWhileWriting);
        return Outcome::Failed;
    }
    if (::renameat(folder, tempName.c_str(), folder, target.name.c_str()) != 0)
        return fail(Outcome::Failed, errno);
    temp.Keep();  // it is the file now
    if (!SyncFolderOrPutOff(folder, target.folder, reason))
        return Outcome::Failed;
    return Outcome::Done;
}

// Rewrites the file's own bytes, behind a flushed backup copy that puts the old bytes back
// when the write fails part-way or the name no longer names the file afterwards. The file
// keeps its inode, so its links, owner and attributes stay as they are.
bool RewriteInPlace(int fd, int out, const struct stat &old, const Target &target, const void *data,
                    std::size_t size, Failure &reason) {
    std::vector<char> oldBytes;
    try {
        oldBytes.resize(static_cast<std::size_t>(old.st_size));
    } catch (const std::bad_alloc &) {
        reason = SystemWords(ENOMEM);
        return false;
    }
    if (!ReadAllAt(fd, oldBytes.data(), oldBytes.size(), 0)) {
        reason = WordsFor(errno);
        return false;
    }

    // The backup is named only once it is complete and flushed, so it always holds the
    // whole of the old bytes. It goes to the file's owner where this process can give it.
    const std::string backupName = BackupName(target.name);
    HiddenFile backup(target, PartialName(target.name), old.st_dev);
    // Failing that, the backup stays the saver's own, which the recovery trusts too.
    if (backup.Get() >= 0 && ::fchown(backup.Get(), old.st_uid, old.st_gid) != 0) {
    }
    if (backup.Get() < 0 || !WriteAllAt(backup.Get(), oldBytes.data(), oldBytes.size(), 0) ||
        ::fsync(backup.Get()) != 0) {
        reason = SystemWords(errno);
        return false;
    }
    if (!backup.GiveName(backupName, false)) {
        reason = errno == EEXIST ? UntrustedBackupReason(target) : SystemWords(errno);
        return false;
    }
    // The backup must survive a crash of what follows.
    if (!backup.Close() || !SyncFolderFd(target.folderFd.Get(), reason)) {
        if (!reason.Failed())
            reason = SystemWords(errno);
        return false;
    }

    // Another program, which does not take the lock, may have written or truncated the file
    // while its backup was made: then the backup is not what it held, and nothing is written.
    if (!UnchangedSince(fd, old)) {
        reason = Coded(FailureCode::ChangedWhileWriting);
        return false;
    }
    // Writing clears the set-user-ID and set-group-ID bits; the owner can put them back.
    auto keepMode = [&] {
        struct stat now {};
        if (::fstat(out, &now) == 0 && (now.st_mode & 07777) != (old.st_mode & 07777))
            ::fchmod(out, old.st_mode & 07777);
    };
    bool written = PutBytes(out, data, size);
    if (!written) {
        reason = WordsFor(errno);
    } else if (!HoldsExactly(fd, data, size)) {
        reason = Coded(
            FailureCode::ChangedWhileWriting);  // written or truncated by another program meanwhile
    } else {
        keepMode();
        // The last check, after every step that may have waited for the disk: the name must
        // still be the file, asked of the file system itself (not a cache of its entries).
        reason = NameIsFileNow(target.folderFd.Get(), target.name, old)
                     ? Failure()
                     : Coded(FailureCode::ChangedWhileWriting);
    }
    if (reason.Failed()) {
        written = false;
        if (!PutBytes(out, oldBytes.data(), oldBytes.size())) {
            // The backup is all that is left of the old bytes: it stays, and the user is told.
            backup.Keep();
            reason.keptIn = target.PathOf(backupName);
            return false;
        }
        keepMode();
    }
    backup.Remove();
    Failure syncReason;
    if (!SyncFolderOrPutOff(target.folderFd.Get(), target.folder, syncReason) && written) {
        reason = syncReason;
        return false;
    }
    return written;
}

}  // namespace

bool ReplaceLockedFile(const LockedFile &file, const std::filesystem::path &path, const void *data,
                       std::size_t size, Failure &reason) {
    if (!file.IsOpen()) {
        reason = SystemWords(EBADF);
        return false;
    }
    const int fd = file.Descriptor();
    // The status is taken again here, not reused from the opening: the lock does not stop
    // anyone from giving the file a second name meanwhile, and a file with two names must be
    // rewritten in place so that both keep showing the new bytes.
    struct stat old {};
    if (::fstat(fd, &old) != 0) {
        reason = SystemWords(errno);
        return false;
    }
    // Another program, which does not take the lock, wrote or truncated the file since it
    // was locked and read: the new image was made from bytes the file no longer holds.
    if (old.st_size != file.status_.st_size || old.st_mtim.tv_sec != file.status_.st_mtim.tv_sec ||
        old.st_mtim.tv_nsec != file.status_.st_mtim.tv_nsec) {
        reason = Coded(FailureCode::ChangedWhileWriting);
        return false;
    }
    // As the read-only attribute behaves on the format's home platform: no write bit at all
    // means the file is not to be written, even by a process that could.
    if ((old.st_mode & 0222) == 0) {
        reason = Coded(FailureCode::ReadOnlyFile);
        return false;
    }
    // The folder that RecoverInterruptedWrite opened for this path, else resolved now; either
    // way the name in it is checked again just before the rename.
    Target target;
    if (!KeptOrResolvedTarget(file.folderFd_, file.folder_, file.name_, path, old, target, reason))
        return false;

    // The file itself must accept writing; a read-only file stays as it is even in a folder
    // that would allow replacing it. This descriptor also serves a rewrite in place.
    FileDescriptor writable(OpenWritable(fd, old, target));
    if (writable.Get() < 0) {
        reason = errno == ESTALE ? Coded(FailureCode::ChangedWhileWriting) : SystemWords(errno);
        return false;
    }
    // Both ways make a file in the folder.
    if (::faccessat(target.folderFd.Get(), ".", W_OK, AT_EACCESS) != 0) {
        reason = MakeFailure(FailureCode::FolderNotWritable, std::strerror(errno));
        return false;
    }

    if (old.st_nlink <= 1 && !HasUserFlags(fd, old.st_dev)) {
        const Outcome outcome = ReplaceWithCopy(fd, old, target, data, size, reason);
        if (outcome != Outcome::CannotKeepMetadata)
            return outcome == Outcome::Done;
    }
    return RewriteInPlace(fd, writable.Get(), old, target, data, size, reason);
}

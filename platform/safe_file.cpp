// SPDX-License-Identifier: MIT
#include "safe_file.h"

#include "codepage.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The batch that this thread's saves put their folder flushes off into, if any.
thread_local FolderSyncBatch *threadBatch = nullptr;

// A file is replaced again and again while we wait for its lock: give up after this many.
constexpr int MaxOpenAttempts = 100;

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int Get() const { return fd_; }
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    bool Close() {
        if (fd_ < 0)
            return true;
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// The system's words for `error`, as a failure.
Failure SystemWords(int error) {
    return MakeFailure(FailureCode::SystemError, std::strerror(error));
}

Failure Coded(FailureCode code) {
    return MakeFailure(code);
}

// The system's words, or for ESTALE (the file is not what was locked and read: see ReadAllAt
// and OpenWritable) that the file changed.
Failure WordsFor(int error);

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

bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Failure WordsFor(int error) {
    return error == ESTALE ? Coded(FailureCode::ChangedWhileWriting) : SystemWords(error);
}

// Whether the open file still has the length and modification time it had (another program,
// which does not take this program's lock, may write or truncate it meanwhile).
bool UnchangedSince(int fd, const struct stat &then) {
    struct stat now {};
    return ::fstat(fd, &now) == 0 && now.st_size == then.st_size &&
           now.st_mtim.tv_sec == then.st_mtim.tv_sec && now.st_mtim.tv_nsec == then.st_mtim.tv_nsec;
}

bool WriteAllAt(int fd, const void *data, std::size_t size, off_t offset) {
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, bytes, size, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

bool ReadAllAt(int fd, void *data, std::size_t size, off_t offset) {
    char *bytes = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t got = ::pread(fd, bytes, size, offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0) {
            // The file is shorter than it was when it was locked: another program changed it.
            errno = ESTALE;
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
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

bool SyncFolderNow(const std::string &folder, Failure &reason) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0 || ::fsync(dir.Get()) != 0) {
        reason = SystemWords(errno);
        return false;
    }
    return true;
}

bool SyncFolderFd(int folderFd, Failure &reason) {
    if (::fsync(folderFd) != 0) {
        reason = SystemWords(errno);
        return false;
    }
    return true;
}

// Flushes the folder now, or at the end of the batch that lives on this thread.
bool SyncFolderOrPutOff(int folderFd, const std::string &folder, Failure &reason) {
    if (threadBatch != nullptr) {
        threadBatch->PutOff(folder);
        return true;
    }
    return SyncFolderFd(folderFd, reason);
}

// The extended attribute names of a file, or false when they cannot be listed.
bool ListAttributes(int fd, std::vector<std::string> &names) {
    names.clear();
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;  // a file system without attributes: the list is empty
        std::vector<char> list(static_cast<std::size_t>(size) + 1);
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE)
            continue;  // the list grew in between
        if (got < 0)
            return false;
        for (ssize_t at = 0; at < got;) {
            const std::string name(list.data() + at);
            at += static_cast<ssize_t>(name.size()) + 1;
            if (!name.empty())
                names.push_back(name);
        }
        return true;
    }
}

// One attribute's value; false when this process cannot read it.
bool ReadAttribute(int fd, const std::string &name, std::vector<char> &value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return false;
        value.resize(static_cast<std::size_t>(got));
        return true;
    }
}

// Gives the replacement exactly the attributes of the old file that this process can read:
// each one copied, and any it got on its own (a folder's default ACL) removed.
bool CopyAttributes(int from, int to) {
    std::vector<std::string> names;
    std::vector<std::string> own;
    if (!ListAttributes(from, names) || !ListAttributes(to, own))
        return false;
    const std::set<std::string> wanted(names.begin(), names.end());
    for (const std::string &name : own) {
        if (wanted.count(name) == 0 && ::fremovexattr(to, name.c_str()) != 0)
            return false;
    }
    std::vector<char> value;
    for (const std::string &name : names) {
        if (!ReadAttribute(from, name, value))
            continue;  // not readable by this process: it cannot be copied by anyone here
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

enum class Outcome { Done, Failed, CannotKeepMetadata };

// The chattr flags a user sets on a file (FS_IOC_GETFLAGS) that a new file would not have.
constexpr int UserFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_IMMUTABLE_FL |
                          FS_APPEND_FL | FS_NODUMP_FL | FS_NOATIME_FL | FS_JOURNAL_DATA_FL |
                          FS_NOTAIL_FL | FS_NOCOW_FL | FS_PROJINHERIT_FL | FS_NOCOMP_FL | FS_DAX_FL;

// File systems (by device) found to lack O_TMPFILE or chattr flags: asking each of them again
// would cost a round trip to a file server per save.
std::mutex lacksMutex;
std::set<dev_t> withoutTmpFile;
std::set<dev_t> withoutFlags;

bool Lacks(const std::set<dev_t> &without, dev_t device) {
    const std::lock_guard<std::mutex> lock(lacksMutex);
    return without.count(device) != 0;
}

void NoteLack(std::set<dev_t> &without, dev_t device) {
    const std::lock_guard<std::mutex> lock(lacksMutex);
    without.insert(device);
}

bool HasUserFlags(int fd, dev_t device) {
    if (Lacks(withoutFlags, device))
        return false;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
        return (flags & UserFlags) != 0;
    if (errno == ENOTTY)  // a file system without such flags
        NoteLack(withoutFlags, device);
    return false;
}

// The real folder of a file, opened once, and the file's name in it.
struct Target {
    std::string folder;  // the folder's path, for messages and put-off flushes
    std::string name;
    FileDescriptor folderFd;

    std::string PathOf(const std::string &entry) const { return folder + "/" + entry; }
};

// Whether the name in the folder is the file itself, not a link to it or another file; its
// status there goes to `status` when asked for.
bool NameIsFile(int folderFd, const std::string &name, const struct stat &file,
                struct stat *status = nullptr) {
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

// Opens the folder `relative` below the folder `at` (or an absolute path, with AT_FDCWD)
// without following a symbolic link in any of its parts, so that nobody can swap a part for a
// link between the check and the write. A link met fails with ELOOP.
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

// Resolves the path of the locked file (following a symbolic link to the real file) and opens
// its folder without links. False with the reason when the path cannot be resolved that way
// or no longer names the file. The file's status as the folder lists it goes to `status`
// when asked for.
bool ResolveTarget(const std::filesystem::path &path, const struct stat &file, Target &target,
                   Failure &reason, struct stat *status = nullptr) {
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

// The status of an open file as the system holds it (no round trip to a file server): its
// type, mode, size, owner, group and identity; fstat where the system cannot say so.
bool CachedStatus(int fd, struct stat &file) {
    constexpr unsigned Wanted =
        STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_INO | STATX_UID | STATX_GID;
    struct statx status {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, Wanted, &status) != 0 ||
        (status.stx_mask & Wanted) != Wanted)
        return ::fstat(fd, &file) == 0;
    file = {};
    file.st_dev = makedev(status.stx_dev_major, status.stx_dev_minor);
    file.st_ino = status.stx_ino;
    file.st_mode = status.stx_mode;
    file.st_size = static_cast<off_t>(status.stx_size);
    file.st_uid = status.stx_uid;
    file.st_gid = status.stx_gid;
    return true;
}

// A backup this program can trust to hold a file's old bytes: a regular file with one link,
// owned by the file's owner or by this process's user (who made it, where it could not give
// it to the owner). Nobody else can plant one.
bool TrustedBackup(const struct stat &backup, const struct stat &file) {
    return S_ISREG(backup.st_mode) && backup.st_nlink == 1 &&
           (backup.st_uid == file.st_uid || backup.st_uid == ::geteuid()) &&
           !SameFile(backup, file);
}

// Opens a trusted backup at `name` relative to the folder (or a path, with AT_FDCWD); -1 with
// errno ENOENT when there is none, EPERM when what is there is not trusted.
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

// The locked file opened again for writing, through the descriptor that holds the lock, so it
// is the same file whatever happens to its name.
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

// Gives the file `out` exactly these bytes, flushed.
bool PutBytes(int out, const void *data, std::size_t size) {
    return WriteAllAt(out, data, size, 0) && ::ftruncate(out, static_cast<off_t>(size)) == 0 &&
           ::fsync(out) == 0;
}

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
    // Only root can give a file to another user; a group only its members.
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
        ::fchown(temp.Get(), old.st_uid, old.st_gid) != 0)
        return fail(Outcome::CannotKeepMetadata, errno);
    if (!WriteAllAt(temp.Get(), data, size, 0))
        return fail(Outcome::Failed, errno);
    if (!CopyAttributes(fd, temp.Get()))
        return fail(Outcome::CannotKeepMetadata, errno);
    // The mode last: changing the owner clears the set-user-ID bit, and the kernel drops a
    // set-group-ID bit it does not allow instead of failing, so the result is checked.
    const mode_t mode = old.st_mode & 07777;
    if (::fchmod(temp.Get(), mode) != 0 ||
        ((mode & 06000) != 0 &&
         (::fstat(temp.Get(), &mine) != 0 || (mine.st_mode & 07777) != mode)))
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

// Opens the folder that a path's last part lies in: its first `named` bytes as they are named
// (links followed), the rest without following any link. On failure errno is set; ELOOP or
// ENOTDIR with `below` set tell that a part below the named one is no folder of its own (a
// link) now.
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

void IgnoreFileSizeLimitSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

bool SyncFolder(const std::filesystem::path &folder, Failure &reason) {
    return SyncFolderNow(folder.empty() ? std::string(".") : folder.string(), reason);
}

FolderSyncBatch::FolderSyncBatch() : root_(threadBatch != nullptr ? threadBatch : this) {
    if (threadBatch == nullptr)
        threadBatch = this;
}

void FolderSyncBatch::PutOff(const std::string &folder) {
    const std::lock_guard<std::mutex> lock(root_->mutex_);
    root_->pending_.insert(folder);
}

FolderSyncBatch::Join::Join(FolderSyncBatch &batch) : previous_(threadBatch) {
    threadBatch = batch.root_;
}

FolderSyncBatch::Join::~Join() {
    threadBatch = previous_;
}

bool FolderSyncBatch::Flush(std::string &folder, Failure &reason) {
    std::set<std::string> folders;
    {
        const std::lock_guard<std::mutex> lock(root_->mutex_);
        folders.swap(root_->pending_);
    }
    bool flushed = true;
    for (const std::string &pending : folders) {
        Failure why;
        if (!SyncFolderNow(pending, why) && flushed) {
            flushed = false;
            folder = pending;
            reason = why;
        }
    }
    return flushed;
}

FolderSyncBatch::~FolderSyncBatch() {
    if (root_ != this)
        return;
    threadBatch = nullptr;
    try {
        std::string folder;
        Failure reason;
        Flush(folder, reason);
    } catch (const std::bad_alloc &) {
        // Out of memory at the end of a command: its folders stay as the system flushes them.
    }
}

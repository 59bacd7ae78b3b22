#include "safe_file.h"

#include "codepage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The folders whose flush the living FolderSyncBatch objects of this thread have put off.
thread_local int batchDepth = 0;
thread_local std::set<std::string> pendingFolders;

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

std::string SystemWords(int error) {
    return std::strerror(error);
}

bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the path names the file open as fd (following symbolic links).
bool PathNamesFile(const char *path, const struct stat &file) {
    struct stat now {};
    return ::stat(path, &now) == 0 && SameFile(now, file);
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
            errno = EIO;  // the file is shorter than it was when it was locked
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

void SyncFolderNow(const std::string &folder) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
}

void SyncFolder(const std::string &folder) {
    if (batchDepth > 0)
        pendingFolders.insert(folder);
    else
        SyncFolderNow(folder);
}

// The start of a file name for the hidden names made beside it, cut so that the whole
// hidden name stays within the 255-byte limit and never ends inside a UTF-8 character.
std::string NameStem(const std::string &name) {
    return name.substr(0, Utf8PrefixLength(name, 200));
}

std::string RandomTag() {
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        for (unsigned char &b : bytes)
            b = static_cast<unsigned char>(std::rand());
    }
    static const char digits[] = "0123456789abcdef";
    std::string tag;
    for (unsigned char b : bytes) {
        tag.push_back(digits[b >> 4]);
        tag.push_back(digits[b & 15]);
    }
    return tag;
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

struct Target {
    std::string folder;  // the real folder of the file
    std::string name;    // the real file name
    int folderFd;
};

// A hidden file beside the target, made without a name (O_TMPFILE) where the file system
// allows, so that a process killed while writing it leaves nothing; it is named only once
// it is complete. Where O_TMPFILE is missing it is named from the start. Its name begins with
// "." and ends in the given suffix (".tmp", ".bak"), never in ".s98". Unless Keep is called,
// a named file is removed when the object ends.
class HiddenFile {
  public:
    HiddenFile(const Target &target, const char *suffix)
        : target_(target),
          stem_(std::string(1, '.').append(NameStem(target.name)).append(1, '.')),
          suffix_(suffix) {
        fd_.Reset(::openat(target.folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (fd_.Get() < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            std::string pattern = target.folder + "/" + stem_ + "XXXXXX" + suffix_;
            fd_.Reset(::mkostemps(pattern.data(), static_cast<int>(suffix_.size()), O_CLOEXEC));
            if (fd_.Get() >= 0)
                name_ = pattern.substr(target.folder.size() + 1);
        }
    }
    ~HiddenFile() {
        if (!name_.empty() && !kept_)
            ::unlinkat(target_.folderFd, name_.c_str(), 0);
    }
    HiddenFile(const HiddenFile &) = delete;
    HiddenFile &operator=(const HiddenFile &) = delete;

    int Get() const { return fd_.Get(); }
    bool Close() { return fd_.Close(); }
    const std::string &Name() const { return name_; }
    std::string Path() const { return target_.folder + "/" + name_; }
    void Keep() { kept_ = true; }

    // Gives the complete file its name; false with errno set when it cannot.
    bool GiveName() {
        if (!name_.empty())
            return true;
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = stem_ + RandomTag() + suffix_;
            int rc =
                ::linkat(AT_FDCWD, self.c_str(), target_.folderFd, name.c_str(), AT_SYMLINK_FOLLOW);
            if (rc != 0 && errno == ENOENT)  // no /proc: possible with the capability only
                rc = ::linkat(fd_.Get(), "", target_.folderFd, name.c_str(), AT_EMPTY_PATH);
            if (rc == 0) {
                name_ = name;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

  private:
    const Target &target_;
    std::string stem_;
    std::string suffix_;
    FileDescriptor fd_;
    std::string name_;
    bool kept_ = false;
};

// Writes the new contents into an unnamed temporary file beside the target, gives it all
// the target's metadata and renames it over the target.
Outcome ReplaceWithCopy(int fd, const struct stat &old, const Target &target, const void *data,
                        std::size_t size, std::string &reason) {
    HiddenFile temp(target, ".tmp");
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
    if (::fstat(temp.Get(), &mine) != 0)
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
    if (::fchmod(temp.Get(), mode) != 0 || ::fstat(temp.Get(), &mine) != 0 ||
        (mine.st_mode & 07777) != mode)
        return fail(Outcome::CannotKeepMetadata, errno);
    if (::fsync(temp.Get()) != 0)
        return fail(Outcome::Failed, errno);

    const std::string targetPath = target.folder + "/" + target.name;
    if (!PathNamesFile(targetPath.c_str(), old)) {
        reason = FileChangedReason;
        return Outcome::Failed;
    }
    // The temporary file gets a name only now, just before the rename.
    if (!temp.GiveName())
        return fail(Outcome::Failed, errno);
    if (::renameat(target.folderFd, temp.Name().c_str(), target.folderFd, target.name.c_str()) != 0)
        return fail(Outcome::Failed, errno);
    temp.Keep();  // it is the file now
    SyncFolder(target.folder);
    return Outcome::Done;
}

// Rewrites the file's own bytes, behind a flushed backup copy that puts the old bytes back
// when the write fails part-way. The file keeps its inode, so its links, owner and
// attributes stay as they are.
bool RewriteInPlace(int fd, int out, const struct stat &old, const Target &target, const void *data,
                    std::size_t size, std::string &reason) {
    std::vector<char> oldBytes;
    try {
        oldBytes.resize(static_cast<std::size_t>(old.st_size));
    } catch (const std::bad_alloc &) {
        reason = SystemWords(ENOMEM);
        return false;
    }
    if (!ReadAllAt(fd, oldBytes.data(), oldBytes.size(), 0)) {
        reason = SystemWords(errno);
        return false;
    }

    // The backup is named only once it is complete and flushed, so it always holds the
    // whole of the old bytes.
    HiddenFile backup(target, ".bak");
    if (backup.Get() < 0 || !WriteAllAt(backup.Get(), oldBytes.data(), oldBytes.size(), 0) ||
        ::fsync(backup.Get()) != 0 || !backup.GiveName() || !backup.Close()) {
        reason = SystemWords(errno);
        return false;
    }
    SyncFolderNow(target.folder);  // the backup must survive a crash of what follows

    const bool written = WriteAllAt(out, data, size, 0) &&
                         ::ftruncate(out, static_cast<off_t>(size)) == 0 && ::fsync(out) == 0;
    if (!written) {
        const int error = errno;
        const bool restored = WriteAllAt(out, oldBytes.data(), oldBytes.size(), 0) &&
                              ::ftruncate(out, old.st_size) == 0 && ::fsync(out) == 0;
        reason = SystemWords(error);
        if (!restored) {
            // The backup is all that is left of the old bytes: it stays, and the user is told.
            backup.Keep();
            reason += " (the old contents are kept in " + backup.Path() + ")";
            return false;
        }
    }
    // Writing clears the set-user-ID and set-group-ID bits; the owner can put them back.
    struct stat now {};
    if (::fstat(out, &now) == 0 && (now.st_mode & 07777) != (old.st_mode & 07777))
        ::fchmod(out, old.st_mode & 07777);
    return written;  // the backup is removed as it ends
}

}  // namespace

bool LockedFile::Open(const std::filesystem::path &path, std::string &reason) {
    Close();
    for (int attempt = 0; attempt < MaxOpenAttempts; ++attempt) {
        // Opening without blocking keeps a named pipe from hanging the caller; anything but a
        // regular file is refused before it is locked or read.
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0) {
            reason = SystemWords(errno);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            reason = "not a regular file";
            return false;
        }
        int rc;
        while ((rc = ::flock(fd.Get(), LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            reason = SystemWords(errno);
            return false;
        }
        // While we waited, another writer may have replaced the file: then the lock we hold
        // is on a file that no longer has this name.
        if (!PathNamesFile(path.c_str(), info) || ::fstat(fd.Get(), &info) != 0)
            continue;
        fd_ = fd.Release();
        size_ = static_cast<int64_t>(info.st_size);
        return true;
    }
    reason = "file keeps being replaced";
    return false;
}

void LockedFile::Close() {
    if (fd_ >= 0)
        ::close(fd_);  // closing the last descriptor releases the lock
    fd_ = -1;
    size_ = 0;
}

bool ReplaceLockedFile(const LockedFile &file, const std::filesystem::path &path, const void *data,
                       std::size_t size, std::string &reason) {
    if (!file.IsOpen()) {
        reason = SystemWords(EBADF);
        return false;
    }
    const int fd = file.Descriptor();
    struct stat old {};
    if (::fstat(fd, &old) != 0) {
        reason = SystemWords(errno);
        return false;
    }
    // As the read-only attribute behaves on the format's home platform: no write bit at all
    // means the file is not to be written, even by a process that could.
    if ((old.st_mode & 0222) == 0) {
        reason = "read-only file";
        return false;
    }
    // The real file a path names, with every symbolic link resolved, so a link keeps
    // pointing at the file that gets the new contents.
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        reason = errno == ENOENT ? FileChangedReason : SystemWords(errno);
        return false;
    }
    const std::filesystem::path real(resolved);
    std::free(resolved);
    if (!PathNamesFile(real.c_str(), old)) {
        reason = FileChangedReason;
        return false;
    }

    Target target{real.parent_path().string(), real.filename().string(), -1};
    FileDescriptor folder(::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) {
        reason = SystemWords(errno);
        return false;
    }
    target.folderFd = folder.Get();

    // The file itself must accept writing; a read-only file stays as it is even in a folder
    // that would allow replacing it. It is opened again through the descriptor that holds the
    // lock, so it is the same file whatever happens to its name; this descriptor also serves
    // a rewrite in place.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    FileDescriptor writable(::open(self.c_str(), O_WRONLY | O_CLOEXEC));
    if (writable.Get() < 0 && errno == ENOENT) {  // no /proc: through the name, checked
        writable.Reset(::open(real.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (writable.Get() >= 0 &&
            (::fstat(writable.Get(), &opened) != 0 || !SameFile(opened, old))) {
            reason = FileChangedReason;
            return false;
        }
    }
    if (writable.Get() < 0) {
        reason = SystemWords(errno);
        return false;
    }

    if (old.st_nlink <= 1) {
        const Outcome outcome = ReplaceWithCopy(fd, old, target, data, size, reason);
        if (outcome != Outcome::CannotKeepMetadata)
            return outcome == Outcome::Done;
    }
    return RewriteInPlace(fd, writable.Get(), old, target, data, size, reason);
}

void IgnoreFileSizeLimitSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

FolderSyncBatch::FolderSyncBatch() {
    ++batchDepth;
}

FolderSyncBatch::~FolderSyncBatch() {
    if (--batchDepth > 0)
        return;
    for (const std::string &folder : pendingFolders)
        SyncFolderNow(folder);
    pendingFolders.clear();
}

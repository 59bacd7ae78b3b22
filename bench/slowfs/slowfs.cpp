// SPDX-License-Identifier: MIT
// A passthrough file system for the benchmarks: it shows the folder SOURCE at MOUNTPOINT and
// waits DELAY milliseconds before every open, status query (getattr) and read, as a network
// folder does. Everything else passes straight through.
//
//   slowfs [--no-types] SOURCE MOUNTPOINT DELAY_MS [COUNTS_FILE]
//
// With --no-types its folder listings give no entry's type (DT_UNKNOWN), as XFS without
// ftype and some NFS servers list them: a program that needs a type must ask for it.
//
// It runs in the foreground until the mount point is unmounted (fusermount3 -u MOUNTPOINT);
// then, with COUNTS_FILE, it writes there how many operations of each kind it served
// ("opens N", "getattrs N", "reads N", "others N"), so a benchmark can count them per file.
#define FUSE_USE_VERSION 35

#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

int sourceFd = -1;
std::chrono::microseconds delay{0};
bool listTypes = true;
const char *countsPath = nullptr;
// Atomic because FUSE calls the handlers from several threads at once. Destroy reads the totals
// when the mount ends.
std::atomic<long> opens{0}, getattrs{0}, reads{0}, others{0};

// Counts before sleeping, so an operation that later fails is counted too. Only the calling thread
// sleeps, so requests served by different threads wait side by side rather than in a queue.
void Wait(std::atomic<long> &counter) {
    ++counter;
    if (delay.count() > 0)
        std::this_thread::sleep_for(delay);
}

// The path below the source folder, as openat and friends take it ("." for the root).
std::string Relative(const char *path) {
    // An absolute path would make openat and its relatives ignore sourceFd and reach the real
    // root, so "/a/b" has to become "a/b".
    while (*path == '/')
        ++path;
    return *path ? path : ".";
}

// Turns the system call convention into the one FUSE expects: -1 with errno ENOENT (2) becomes -2,
// while a byte count such as 4096 passes unchanged. Call it directly on the system call's return
// value, before anything else can change errno.
int Result(int value) {
    return value < 0 ? -errno : value;
}

// With an open file the descriptor is queried, so the answer does not depend on the path still
// naming that file.
int GetAttr(const char *path, struct stat *st, fuse_file_info *fi) {
    Wait(getattrs);
    if (fi != nullptr)
        return Result(::fstat(static_cast<int>(fi->fh), st));
    // Links are reported as links, which is what makes the kernel ask ReadLink for their target.
    return Result(::fstatat(sourceFd, Relative(path).c_str(), st, AT_SYMLINK_NOFOLLOW));
}

int ReadLink(const char *path, char *buffer, size_t size) {
    // readlinkat writes no terminator, so one byte is kept back for it; a longer target is cut to
    // fit. FUSE wants 0 on success here, not the length.
    const ssize_t n = ::readlinkat(sourceFd, Relative(path).c_str(), buffer, size - 1);
    if (n < 0)
        return -errno;
    buffer[n] = '\0';
    return 0;
}

int ReadDir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *,
            fuse_readdir_flags) {
    ++others;
    const int fd = ::openat(sourceFd, Relative(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return -errno;
    DIR *dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return -errno;
    }
    while (dirent *entry = ::readdir(dir)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = listTypes ? static_cast<mode_t>(DTTOIF(entry->d_type)) : 0;
        if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0)
            break;
    }
    ::closedir(dir);
    return 0;
}

int Open(const char *path, fuse_file_info *fi) {
    Wait(opens);
    const int fd = ::openat(sourceFd, Relative(path).c_str(), fi->flags & ~O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    // The descriptor travels in fh to every later call on this open file, until Release closes it.
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

// Creates and opens in one step, and is counted as an open. The file stays open in fh just as
// after Open.
int Create(const char *path, mode_t mode, fuse_file_info *fi) {
    Wait(opens);
    const int fd = ::openat(sourceFd, Relative(path).c_str(), fi->flags, mode);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

// Counts the requests that reach this process, not the program's own read calls: the kernel may
// join reads, split them or answer them from its page cache. pread leaves the file position alone,
// so parallel reads of one descriptor do not disturb each other.
int Read(const char *, char *buffer, size_t size, off_t offset, fuse_file_info *fi) {
    Wait(reads);
    return Result(static_cast<int>(::pread(static_cast<int>(fi->fh), buffer, size, offset)));
}

int Write(const char *, const char *buffer, size_t size, off_t offset, fuse_file_info *fi) {
    return Result(static_cast<int>(::pwrite(static_cast<int>(fi->fh), buffer, size, offset)));
}

int Release(const char *, fuse_file_info *fi) {
    return Result(::close(static_cast<int>(fi->fh)));
}

int Fsync(const char *, int dataOnly, fuse_file_info *fi) {
    const int fd = static_cast<int>(fi->fh);
    return Result(dataOnly ? ::fdatasync(fd) : ::fsync(fd));
}

// A flock lock belongs to one open of a file. Each Open makes its own descriptor, so two opens
// through the mount compete for the lock as they would on the source folder.
int Flock(const char *, fuse_file_info *fi, int operation) {
    return Result(::flock(static_cast<int>(fi->fh), operation));
}

int Truncate(const char *path, off_t size, fuse_file_info *fi) {
    if (fi != nullptr)
        return Result(::ftruncate(static_cast<int>(fi->fh), size));
    // ftruncate needs a descriptor open for writing.
    const int fd = ::openat(sourceFd, Relative(path).c_str(), O_WRONLY);
    if (fd < 0)
        return -errno;
    // The result is taken before close, which could overwrite errno.
    const int result = Result(::ftruncate(fd, size));
    ::close(fd);
    return result;
}

int Rename(const char *from, const char *to, unsigned int flags) {
    // The flags go on to renameat2, so RENAME_NOREPLACE and RENAME_EXCHANGE keep their meaning.
    return Result(
        ::renameat2(sourceFd, Relative(from).c_str(), sourceFd, Relative(to).c_str(), flags));
}

int Link(const char *from, const char *to) {
    return Result(::linkat(sourceFd, Relative(from).c_str(), sourceFd, Relative(to).c_str(), 0));
}

int Symlink(const char *target, const char *to) {
    // The target is stored exactly as given, without Relative, because it is the link's content
    // and not a path to look up here.
    return Result(::symlinkat(target, sourceFd, Relative(to).c_str()));
}

int Unlink(const char *path) {
    return Result(::unlinkat(sourceFd, Relative(path).c_str(), 0));
}

int Mkdir(const char *path, mode_t mode) {
    return Result(::mkdirat(sourceFd, Relative(path).c_str(), mode));
}

int Rmdir(const char *path) {
    return Result(::unlinkat(sourceFd, Relative(path).c_str(), AT_REMOVEDIR));
}

int Chmod(const char *path, mode_t mode, fuse_file_info *fi) {
    if (fi != nullptr)
        return Result(::fchmod(static_cast<int>(fi->fh), mode));
    return Result(::fchmodat(sourceFd, Relative(path).c_str(), mode, 0));
}

int Chown(const char *path, uid_t uid, gid_t gid, fuse_file_info *fi) {
    if (fi != nullptr)
        return Result(::fchown(static_cast<int>(fi->fh), uid, gid));
    return Result(::fchownat(sourceFd, Relative(path).c_str(), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int Utimens(const char *path, const timespec times[2], fuse_file_info *fi) {
    if (fi != nullptr)
        return Result(::futimens(static_cast<int>(fi->fh), times));
    return Result(::utimensat(sourceFd, Relative(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int Statfs(const char *, struct statvfs *st) {
    return Result(::fstatvfs(sourceFd, st));
}

// Extended attributes go through a descriptor of the file, so they work below the source
// folder without building absolute paths. Opened without blocking: a pipe's open would wait
// for a writer, holding the caller (`ls -l` asks a pipe for its attributes) and this thread.
template <typename Call>
int WithFile(const char *path, Call call) {
    const int fd =
        ::openat(sourceFd, Relative(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    const int result = call(fd);
    ::close(fd);
    return result;
}

int SetXattr(const char *path, const char *name, const char *value, size_t size, int flags) {
    return WithFile(path,
                    [&](int fd) { return Result(::fsetxattr(fd, name, value, size, flags)); });
}

// With size 0, fgetxattr returns the length the value needs, and that passes through as the
// result; ListXattr behaves the same way.
int GetXattr(const char *path, const char *name, char *value, size_t size) {
    return WithFile(
        path, [&](int fd) { return Result(static_cast<int>(::fgetxattr(fd, name, value, size))); });
}

int ListXattr(const char *path, char *list, size_t size) {
    return WithFile(path,
                    [&](int fd) { return Result(static_cast<int>(::flistxattr(fd, list, size))); });
}

int RemoveXattr(const char *path, const char *name) {
    return WithFile(path, [&](int fd) { return Result(::fremovexattr(fd, name)); });
}

void *Init(fuse_conn_info *, fuse_config *config) {
    // Every status query reaches the file system, as on a network folder without caching.
    config->attr_timeout = 0;
    // Without cached names, each lookup comes back as a GetAttr, so it is delayed and counted
    // again.
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    // Keeps the inode numbers GetAttr and ReadDir report; otherwise the FUSE library would assign
    // its own.
    config->use_ino = 1;
    return nullptr;
}

void Destroy(void *) {
    if (countsPath == nullptr)
        return;
    if (std::FILE *file = std::fopen(countsPath, "w")) {
        std::fprintf(file, "opens %ld\ngetattrs %ld\nreads %ld\nothers %ld\n", opens.load(),
                     getattrs.load(), reads.load(), others.load());
        std::fclose(file);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::string(argv[1]) == "--no-types") {
        listTypes = false;
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: slowfs [--no-types] SOURCE MOUNTPOINT DELAY_MS [COUNTS_FILE]\n");
        return 2;
    }
    sourceFd = ::open(argv[1], O_RDONLY | O_DIRECTORY);
    if (sourceFd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    delay = std::chrono::microseconds(static_cast<long>(std::atof(argv[3]) * 1000));
    countsPath = argc == 5 ? argv[4] : nullptr;

    fuse_operations operations{};
    operations.getattr = GetAttr;
    operations.readlink = ReadLink;
    operations.mkdir = Mkdir;
    operations.unlink = Unlink;
    operations.rmdir = Rmdir;
    operations.symlink = Symlink;
    operations.rename = Rename;
    operations.link = Link;
    operations.chmod = Chmod;
    operations.chown = Chown;
    operations.truncate = Truncate;
    operations.open = Open;
    operations.read = Read;
    operations.write = Write;
    operations.statfs = Statfs;
    operations.release = Release;
    operations.fsync = Fsync;
    operations.setxattr = SetXattr;
    operations.getxattr = GetXattr;
    operations.listxattr = ListXattr;
    operations.removexattr = RemoveXattr;
    operations.readdir = ReadDir;
    operations.init = Init;
    operations.destroy = Destroy;
    operations.create = Create;
    operations.utimens = Utimens;
    operations.flock = Flock;

    // Foreground, many threads (so requests in flight overlap), other users allowed (the
    // benchmark may drop privileges) and the kernel's permission checks.
    char foreground[] = "-f";
    char options[] = "-o";
    char optionList[] = "default_permissions,fsname=slowfs";
    char *fuseArgv[] = {argv[0], argv[2], foreground, options, optionList, nullptr};
    return fuse_main(5, fuseArgv, &operations, nullptr);
}

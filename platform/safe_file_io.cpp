// SPDX-License-Identifier: MIT
#include "safe_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

Failure SystemWords(int error) {
    return MakeFailure(FailureCode::SystemError, std::strerror(error));
}

Failure Coded(FailureCode code) {
    return MakeFailure(code);
}

// Inode numbers are unique only within one device, so both fields must match.
bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Failure WordsFor(int error) {
    return error == ESTALE ? Coded(FailureCode::ChangedWhileWriting) : SystemWords(error);
}

bool WriteAllAt(int fd, const void *data, std::size_t size, off_t offset) {
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, bytes, size, offset);
        if (written < 0) {
            // A signal arrived before any byte was written, so the same range is tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        // A zero return sets no errno and would loop forever, so it becomes an error that callers
        // can report.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        // A short write is continued: if 4 of 10 bytes went out at offset 0, the next call writes
        // 6 at offset 4.
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

// On failure the front of the buffer may already be overwritten. A size of zero succeeds without a
// read.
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

bool PutBytes(int out, const void *data, std::size_t size) {
    // Truncating cuts off the tail of longer old content: 10 bytes put over 25 leave 10. The flush
    // comes last so that it covers the new length too.
    return WriteAllAt(out, data, size, 0) && ::ftruncate(out, static_cast<off_t>(size)) == 0 &&
           ::fsync(out) == 0;
}

bool CachedStatus(int fd, struct stat &file) {
    constexpr unsigned Wanted =
        STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_INO | STATX_UID | STATX_GID;
    struct statx status {};
    // The empty path with AT_EMPTY_PATH means the descriptor itself. A file system may leave
    // requested fields unfilled, so the mask is checked before they are used.
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, Wanted, &status) != 0 ||
        (status.stx_mask & Wanted) != Wanted)
        return ::fstat(fd, &file) == 0;
    // Fields not set below, such as the link count and times, stay zero on this path, though fstat
    // fills them.
    file = {};
    file.st_dev = makedev(status.stx_dev_major, status.stx_dev_minor);
    file.st_ino = status.stx_ino;
    file.st_mode = status.stx_mode;
    file.st_size = static_cast<off_t>(status.stx_size);
    file.st_uid = status.stx_uid;
    file.st_gid = status.stx_gid;
    return true;
}

namespace {
std::mutex lacksMutex;
}  // namespace

bool Lacks(const std::set<dev_t> &without, dev_t device) {
    const std::lock_guard<std::mutex> lock(lacksMutex);
    return without.count(device) != 0;
}

// Lacks and NoteLack lock separately, so two threads may both note one device; the second insert
// changes nothing.
void NoteLack(std::set<dev_t> &without, dev_t device) {
    const std::lock_guard<std::mutex> lock(lacksMutex);
    without.insert(device);
}

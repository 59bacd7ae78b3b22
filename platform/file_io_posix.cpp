// SPDX-License-Identifier: MIT
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

// Opens, reads and identifies files through plain POSIX calls, with the descriptor itself as the
// FileHandle. The openers give the system's words in `reason`; the reads give a byte count, 0 at
// the end, or -1 with errno set. A descriptor from an opener stays open until it is passed to
// CloseFile. Path text goes through byte for byte, with no conversion.
std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::string(text));
}

std::string Utf8FromPath(const std::filesystem::path &path) {
    return path.string();
}

std::string GenericUtf8FromPath(const std::filesystem::path &path) {
    return path.string();
}

FileHandle OpenRegularFile(const std::filesystem::path &path, std::int64_t &size,
                           std::string &reason) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the type check below
    // then turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        // close and strerror may change errno, so it is kept here and put back for the caller.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        reason = std::strerror(error);
        errno = error;
        return NoFile;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        reason = "not a regular file";
        errno = EINVAL;
        return NoFile;
    }
    size = static_cast<std::int64_t>(status.st_size);
    return fd;
}

FileHandle OpenFileToRead(const std::filesystem::path &path, std::string &reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        reason = std::strerror(errno);
    return fd < 0 ? NoFile : fd;
}

FileHandle StandardInput() {
    return STDIN_FILENO;
}

std::int64_t ReadFileAt(FileHandle file, void *buffer, std::size_t length, std::uint64_t offset) {
    ssize_t got;
    // pread leaves the descriptor's own position alone. Only an interrupted call is repeated; a
    // short count goes back as it is.
    while ((got = ::pread(file, buffer, length, static_cast<off_t>(offset))) < 0 &&
           errno == EINTR) {
    }
    return got;
}

std::int64_t ReadFileSome(FileHandle file, void *buffer, std::size_t length) {
    ssize_t got;
    while ((got = ::read(file, buffer, length)) < 0 && errno == EINTR) {
    }
    return got;
}

void CloseFile(FileHandle file) {
    if (file >= 0)
        ::close(file);
}

bool PathEntryExists(const std::filesystem::path &path) {
    struct stat status;
    // lstat looks at a link itself, so a dangling link counts as an existing entry.
    return ::lstat(path.c_str(), &status) == 0;
}

std::string FolderIdentity(const std::filesystem::path &folder) {
    struct stat status;
    if (::stat(folder.empty() ? "." : folder.c_str(), &status) != 0)
        return {};
    // Inode numbers repeat across file systems, so the device is part of the identity.
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

bool IsAbsoluteUtf8Path(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

std::string AbsoluteUtf8Path(const std::string &path) {
    std::string joined = path;
    if (path.empty() || path.front() != '/') {
        // glibc gives $PWD when it names the current folder, else the folder without links.
        const std::unique_ptr<char, decltype(&std::free)> folder(::get_current_dir_name(),
                                                                 &std::free);
        joined = std::string(folder ? folder.get() : ".") + "/" + path;
    }
    std::string result;
    std::size_t begin = 0;
    // "/a//./b/" becomes "/a/b". A ".." stays, because taking it out as text could name another
    // folder when the part before it is a link.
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

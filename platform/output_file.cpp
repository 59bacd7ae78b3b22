// SPDX-License-Identifier: MIT
#include "output_file.h"

#include "hidden_names.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

Failure CannotWrite(int error) {
    return MakeFailure(FailureCode::CannotWrite, std::strerror(error));
}

// A hidden name beside `name` that nobody can guess ahead (see OutputTemporaryName).
std::string RandomHiddenName(const std::string &name) {
    char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return {};
    return OutputTemporaryName(name, std::string_view(bytes, sizeof bytes));
}

bool WriteAll(int fd, const char *data, std::size_t size, int &error) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            error = wrote < 0 ? errno : EIO;
            return false;
        }
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

// The first failure of a write to standard output.
int standardOutputError = 0;

ssize_t WriteStandardOutput(void *, const char *data, std::size_t size) {
    int error = 0;
    if (WriteAll(STDOUT_FILENO, data, size, error))
        return static_cast<ssize_t>(size);
    if (error == EPIPE)
        std::_Exit(1);  // the reader stopped early: nothing more to say to anyone
    if (standardOutputError == 0)
        standardOutputError = error;
    errno = error;
    return -1;
}

}  // namespace

OutputFile::~OutputFile() {
    if (fd_ >= 0 && way_ != Way::StandardOutput)
        ::close(fd_);
    if (!tempName_.empty())
        ::unlinkat(folderFd_, tempName_.c_str(), 0);
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

bool OutputFile::Open(const std::string &path, Failure &reason) {
    if (path == "-") {
        way_ = Way::StandardOutput;
        return true;
    }
    struct stat status {};
    const bool exists = ::lstat(path.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) {
        reason = CannotWrite(errno);
        return false;
    }
    if (exists && !S_ISREG(status.st_mode)) {
        // Not a file of its own to replace: written as a shell's ">" writes to it, so that
        // the kernel's protections of links, pipes and files in shared folders apply.
        way_ = Way::Direct;
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            reason = CannotWrite(errno);
            return false;
        }
        return true;
    }
    way_ = Way::Replace;
    const std::size_t slash = path.rfind('/');
    folder_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name_ = path.substr(folder_.size());
    folderFd_ = ::open(folder_.empty() ? "." : folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ >= 0)
        fd_ = ::openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (folderFd_ >= 0 && fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // Named from the start where the file system has no unnamed files.
        tempName_ = RandomHiddenName(name_);
        fd_ = ::openat(folderFd_, tempName_.c_str(),
                       O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0)
            tempName_.clear();
    }
    if (fd_ < 0) {
        reason = CannotWrite(errno);
        return false;
    }
    return true;
}

void OutputFile::Write(const std::string &text) {
    if (way_ == Way::StandardOutput) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    if (writeError_ == 0)
        WriteAll(fd_, text.data(), text.size(), writeError_);
}

bool OutputFile::Commit(Failure &reason) {
    if (way_ == Way::StandardOutput)
        return true;
    if (writeError_ != 0) {
        reason = CannotWrite(writeError_);
        return false;
    }
    if (way_ == Way::Direct) {
        // Flushed where it can be: a regular file behind a link, not a device or a pipe.
        struct stat status {};
        const bool flushed =
            ::fstat(fd_, &status) == 0 && (!S_ISREG(status.st_mode) || ::fsync(fd_) == 0);
        const int closed = ::close(fd_);
        fd_ = -1;
        if (!flushed || closed != 0) {
            reason = CannotWrite(errno);
            return false;
        }
        return true;
    }
    mode_t mode;
    struct stat old {};
    if (::fstatat(folderFd_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) {
        reason = CannotWrite(errno);
        return false;
    }
    // The unnamed file gets a hidden name nobody can guess only now, just before the rename.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; tempName_.empty() && attempt < 100; ++attempt) {
        std::string name = RandomHiddenName(name_);
        if (name.empty())
            break;
        if (::linkat(AT_FDCWD, self.c_str(), folderFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            tempName_ = std::move(name);
        else if (errno != EEXIST)
            break;
    }
    if (tempName_.empty() ||
        ::renameat(folderFd_, tempName_.c_str(), folderFd_, name_.c_str()) != 0) {
        reason = CannotWrite(errno);
        return false;
    }
    tempName_.clear();  // it is the file now
    if (::fsync(folderFd_) != 0) {
        reason = CannotWrite(errno);
        return false;
    }
    return true;
}

void CheckStandardOutput() {
    // A closed pipe is seen as EPIPE by the write, not as a signal that kills the program.
    std::signal(SIGPIPE, SIG_IGN);
    static char buffer[1 << 16];
    FILE *checked = ::fopencookie(nullptr, "w", {nullptr, WriteStandardOutput, nullptr, nullptr});
    if (checked == nullptr)
        return;
    std::setvbuf(checked, buffer, _IOFBF, sizeof buffer);
    stdout = checked;
}

bool FinishStandardOutput() {
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (flushed && standardOutputError == 0)
        return true;
    const int error = standardOutputError != 0 ? standardOutputError : EIO;
    std::fprintf(stderr, "s98tag: write error: %s\n", std::strerror(error));
    return false;
}

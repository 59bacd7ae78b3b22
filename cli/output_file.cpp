/*
 * Keeps a target file intact until its replacement is complete. Open resolves the target and
 * creates the temporary file beside it, since a rename works within one file system; Write sends
 * text through the descriptor fd_ and remembers a failure in writeError_; Commit sets the
 * permissions, flushes, names the file if it has no name yet and renames it. Open has to succeed
 * before the other two, and the destructor removes a named temporary that was not committed.
 */
#include "output_file.h"

#include "codepage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

std::string CannotWrite(int error) {
    return std::string("cannot write: ") + std::strerror(error);
}

}  // namespace

OutputFile::~OutputFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!tempName_.empty())
        ::unlink((folder_ + tempName_).c_str());
}

bool OutputFile::Open(const std::string &path, std::string &reason) {
    std::string target = path;
    struct stat status;
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        char real[PATH_MAX];
        if (::realpath(path.c_str(), real) != nullptr)
            target = real;
    }
    const std::size_t slash = target.rfind('/');
    // "/a/b.s98" gives "/a/" and "b.s98"; "b.s98" gives an empty folder_.
    folder_ = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    name_ = target.substr(folder_.size());
    const std::string folder = folder_.empty() ? "." : folder_;
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // Named from the start where the file system has no unnamed files.
        std::string pattern =
            folder_ + "." + name_.substr(0, Utf8PrefixLength(name_, 200)) + ".XXXXXX.tmp";
        // The 4 is the length of ".tmp", which follows the six characters that mkostemps replaces.
        fd_ = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
        if (fd_ >= 0)
            tempName_ = pattern.substr(folder_.size());
    }
    if (fd_ < 0) {
        reason = CannotWrite(errno);
        return false;
    }
    return true;
}

void OutputFile::Write(const std::string &text) {
    std::size_t done = 0;
    while (writeError_ == 0 && done < text.size()) {
        const ssize_t wrote = ::write(fd_, text.data() + done, text.size() - done);
        // An interrupted call is tried again; another error ends the loop and turns later calls
        // into no-ops.
        if (wrote < 0 && errno != EINTR)
            writeError_ = errno;
        else if (wrote > 0)
            done += static_cast<std::size_t>(wrote);
    }
}

bool OutputFile::Commit(std::string &reason) {
    const std::string path = folder_ + name_;
    mode_t mode;
    struct stat old;
    if (::stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        // The umask can be read only by setting one, so it is put back at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // The contents must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    if (writeError_ != 0 || ::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) {
        reason = CannotWrite(writeError_ != 0 ? writeError_ : errno);
        return false;
    }
    // The unnamed file gets a hidden name only now, just before the rename.
    for (int attempt = 0; tempName_.empty() && attempt < 100; ++attempt) {
        std::string name(1, '.');
        name.append(name_, 0, Utf8PrefixLength(name_, 200))
            .append(1, '.')
            .append(std::to_string(::getpid()))
            .append(1, '.')
            .append(std::to_string(attempt))
            .append(".tmp");
        // linkat follows the /proc link to the open file and refuses a taken name; the next
        // attempt number is tried then.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, (folder_ + name).c_str(),
                     AT_SYMLINK_FOLLOW) == 0)
            tempName_ = std::move(name);
        else if (errno != EEXIST)
            break;
    }
    if (tempName_.empty() || ::rename((folder_ + tempName_).c_str(), path.c_str()) != 0) {
        reason = CannotWrite(errno);
        return false;
    }
    tempName_.clear();  // it is the file now
    const int folder = ::open(folder_.empty() ? "." : folder_.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

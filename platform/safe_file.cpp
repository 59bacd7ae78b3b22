#include "safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <string>

namespace {

// The folders whose flush the living FolderSyncBatch objects of this thread have put off.
thread_local int batchDepth = 0;
thread_local std::set<std::string> pendingFolders;

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int Get() const { return fd_; }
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

// The real file a path names, with every symbolic link resolved, so a link keeps pointing
// at the file that gets the new contents.
bool RealPath(const std::filesystem::path &path, std::string &real) {
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    real = resolved;
    std::free(resolved);
    return true;
}

bool WriteAll(int fd, const void *data, std::size_t size) {
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void SyncFolder(const std::string &folder) {
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
}

// Writes the new contents into a fresh temporary file beside the target and gives it the
// target's permission bits (and owner, where allowed). The temporary file is named in
// tempPath; it exists only when true is returned.
bool WriteTemporary(const std::string &target, const struct stat &old, const void *data,
                    std::size_t size, std::string &tempPath) {
    const std::filesystem::path targetPath(target);
    // The temporary name repeats the start of the file name; it is cut so that a file whose
    // own name is near the 255-byte limit can still be replaced.
    const std::string name = targetPath.filename().string().substr(0, 200);
    std::string pattern = (targetPath.parent_path() / ("." + name + ".XXXXXX")).string();
    Descriptor temp(::mkostemp(pattern.data(), O_CLOEXEC));
    if (temp.Get() < 0)
        return false;
    tempPath = pattern;

    bool ok = WriteAll(temp.Get(), data, size);
    if (ok) {
        // Only root can hand the file back to its owner; otherwise the writer keeps it.
        [[maybe_unused]] const int owned = ::fchown(temp.Get(), old.st_uid, old.st_gid);
        ok = ::fchmod(temp.Get(), old.st_mode & 07777) == 0;
    }
    ok = ok && ::fsync(temp.Get()) == 0;
    ok = temp.Close() && ok;
    if (!ok) {
        ::unlink(tempPath.c_str());
        tempPath.clear();
    }
    return ok;
}

}  // namespace

bool ReplaceFileContents(const std::filesystem::path &path, const void *data, std::size_t size) {
    std::string target;
    if (!RealPath(path, target))
        return false;

    // The file itself must accept writing; a read-only file stays as it is even in a folder
    // that would allow replacing it.
    struct stat old {};
    {
        Descriptor probe(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (probe.Get() < 0 || ::fstat(probe.Get(), &old) != 0 || !S_ISREG(old.st_mode))
            return false;
    }

    std::string tempPath;
    if (!WriteTemporary(target, old, data, size, tempPath))
        return false;
    if (::rename(tempPath.c_str(), target.c_str()) != 0) {
        ::unlink(tempPath.c_str());
        return false;
    }
    const std::string folder = std::filesystem::path(target).parent_path().string();
    if (batchDepth > 0)
        pendingFolders.insert(folder);
    else
        SyncFolder(folder);
    return true;
}

FolderSyncBatch::FolderSyncBatch() {
    ++batchDepth;
}

FolderSyncBatch::~FolderSyncBatch() {
    if (--batchDepth > 0)
        return;
    for (const std::string &folder : pendingFolders)
        SyncFolder(folder);
    pendingFolders.clear();
}

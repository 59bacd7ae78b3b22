// SPDX-License-Identifier: MIT
#include "safe_file_metadata.h"

#include "safe_file_io.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

namespace {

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

// The chattr flags a user sets on a file (FS_IOC_GETFLAGS) that a new file would not have.
constexpr int UserFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_IMMUTABLE_FL |
                          FS_APPEND_FL | FS_NODUMP_FL | FS_NOATIME_FL | FS_JOURNAL_DATA_FL |
                          FS_NOTAIL_FL | FS_NOCOW_FL | FS_PROJINHERIT_FL | FS_NOCOMP_FL | FS_DAX_FL;

std::set<dev_t> withoutFlags;

}  // namespace

bool KeepOwner(int to, const struct stat &mine, const struct stat &old) {
    return (mine.st_uid == old.st_uid && mine.st_gid == old.st_gid) ||
           ::fchown(to, old.st_uid, old.st_gid) == 0;
}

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

bool KeepMode(int to, const struct stat &old) {
    const mode_t mode = old.st_mode & 07777;
    struct stat mine {};
    return ::fchmod(to, mode) == 0 &&
           ((mode & 06000) == 0 || (::fstat(to, &mine) == 0 && (mine.st_mode & 07777) == mode));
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

// SPDX-License-Identifier: MIT
// Put in front of the C library (LD_PRELOAD) for a test: makes fsync fail with EIO on folders
// (NOKU_FAIL_FSYNC=folder) or on regular files (NOKU_FAIL_FSYNC=file), as a failing disk would.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int fsync(int fd) {
    const char *which = std::getenv("NOKU_FAIL_FSYNC");
    struct stat status {};
    if (which != nullptr && ::fstat(fd, &status) == 0 &&
        ((std::strcmp(which, "folder") == 0 && S_ISDIR(status.st_mode)) ||
         (std::strcmp(which, "file") == 0 && S_ISREG(status.st_mode)))) {
        errno = EIO;
        return -1;
    }
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

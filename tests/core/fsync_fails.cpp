// SPDX-License-Identifier: MIT
// Put in front of the C library (LD_PRELOAD) for a test: makes fsync fail with EIO on folders
// (NOKU_FAIL_FSYNC=folder) or on regular files (NOKU_FAIL_FSYNC=file), as a failing disk would;
// or (NOKU_HOLD_FSYNC=FOLDER) holds the process's first flush of a regular file until the test
// has done what it wanted meanwhile: the flush makes FOLDER/held, then waits for FOLDER/go.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
std::atomic<bool> held{false};

void HoldFirstFileFlush(int fd) {
    const char *folder = std::getenv("NOKU_HOLD_FSYNC");
    struct stat status {};
    if (folder == nullptr || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        held.exchange(true))
        return;
    const std::string marker = std::string(folder) + "/held";
    const std::string go = std::string(folder) + "/go";
    ::close(::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    for (int i = 0; i < 30000 && ::access(go.c_str(), F_OK) != 0; ++i)
        ::usleep(1000);
}
}  // namespace

extern "C" int fsync(int fd) {
    HoldFirstFileFlush(fd);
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

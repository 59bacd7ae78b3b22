// SPDX-License-Identifier: MIT
// Stands in front of the C library's open calls and counts them per path.
#undef _FORTIFY_SOURCE
#include "open_counter.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cstdarg>
#include <map>
#include <mutex>

namespace {
// Each of the four open functions below reads the optional mode, notes the path and then passes
// the call on to the next definition of the same name. Notes are dropped until StartCountingOpens
// sets the flag; from then on they go into one map, which OpensOf reads under the same mutex.
std::atomic<bool> counting{false};
std::mutex mutex;
// Built on first use, so it does not depend on the order in which globals are set up. Callers hold
// the mutex.
std::map<std::string, int> &Counts() {
    static std::map<std::string, int> counts;
    return counts;
}

void Note(const char *path) {
    // Tested before locking, so opens made before counting starts never touch the mutex or the
    // map.
    if (!counting || path == nullptr)
        return;
    std::lock_guard lock(mutex);
    // The key is the path exactly as passed: "a" and "./a" count apart. The wrappers note before
    // opening, so a failed open counts too.
    ++Counts()[path];
}

template <typename Open>
Open Real(const char *name) {
    // RTLD_NEXT skips this object's own wrapper; finding that one again would recurse without end.
    return reinterpret_cast<Open>(::dlsym(RTLD_NEXT, name));
}

// The mode argument is there only when the flags create a file.
mode_t ModeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode_t(va_arg(args, int)) : 0;
}
}  // namespace

void StartCountingOpens() {
    std::lock_guard lock(mutex);
    Counts().clear();
    counting = true;
}

int OpensOf(const std::string &path) {
    std::lock_guard lock(mutex);
    const auto it = Counts().find(path);
    // A lookup with find adds no entry for a path that was not opened.
    return it == Counts().end() ? 0 : it->second;
}

using OpenFunction = int (*)(const char *, int, ...);
using OpenAtFunction = int (*)(int, const char *, int, ...);

extern "C" int open(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    Note(path);
    static const auto real = Real<OpenFunction>("open");
    return real(path, flags, mode);
}

extern "C" int open64(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    Note(path);
    static const auto real = Real<OpenFunction>("open64");
    return real(path, flags, mode);
}

extern "C" int openat(int folder, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    Note(path);
    static const auto real = Real<OpenAtFunction>("openat");
    return real(folder, path, flags, mode);
}

extern "C" int openat64(int folder, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    Note(path);
    static const auto real = Real<OpenAtFunction>("openat64");
    return real(folder, path, flags, mode);
}

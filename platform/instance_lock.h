// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>

// The lock "MQ1054" that marks a running NOKU: an advisory lock (flock) on a file of that name
// in the user's runtime folder ($XDG_RUNTIME_DIR, else the temporary folder), on Windows a
// named mutex. Taking it never waits: a second instance simply runs without it.
class InstanceLock {
  public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // True when this process now holds the lock.
    bool Acquire();
    void Release();
#if defined(_WIN32)
    bool IsHeld() const {
        return fd_ != 0;
    }
#else
    bool IsHeld() const {
        return fd_ >= 0;
    }
#endif

    static QString LockFilePath();

  private:
#if defined(_WIN32)
    std::intptr_t fd_ = 0;  // the mutex's handle
#else
    int fd_ = -1;
#endif
};

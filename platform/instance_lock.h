// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The lock "MQ1054" that marks a running NOKU: an advisory lock (flock) on a file of that name
// in the user's runtime folder ($XDG_RUNTIME_DIR, else the temporary folder). Taking it never
// waits: a second instance simply runs without it.
class InstanceLock {
  public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // True when this process now holds the lock.
    bool Acquire();
    void Release();
    bool IsHeld() const { return fd_ >= 0; }

    static QString LockFilePath();

  private:
    int fd_ = -1;
};

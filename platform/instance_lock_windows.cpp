// SPDX-License-Identifier: MIT
// On Windows the lock "MQ1054" is a named mutex of the user's session, as Windows programs
// mark that they run; the system removes it with the last handle.
#include "instance_lock.h"

#include <windows.h>

InstanceLock::~InstanceLock() {
    Release();
}

QString InstanceLock::LockFilePath() {
    return QStringLiteral("MQ1054");
}

bool InstanceLock::Acquire() {
    if (fd_ != 0)
        return true;
    HANDLE mutex = CreateMutexW(nullptr, TRUE, L"MQ1054");
    if (mutex == nullptr)
        return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    fd_ = reinterpret_cast<std::intptr_t>(mutex);
    return true;
}

void InstanceLock::Release() {
    if (fd_ == 0)
        return;
    HANDLE mutex = reinterpret_cast<HANDLE>(fd_);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    fd_ = 0;
}

// SPDX-License-Identifier: MIT
#include "instance_lock.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Holds the lock through an open descriptor in fd_, where -1 means not held. Acquire creates the
// file if needed, and Release closes it but leaves it on disk. Destruction releases a lock still
// held.
InstanceLock::~InstanceLock() {
    Release();
}

QString InstanceLock::LockFilePath() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/MQ1054");
}

bool InstanceLock::Acquire() {
    if (fd_ >= 0)
        return true;
    // O_NOFOLLOW: in a shared temporary folder a planted symbolic link must not redirect us.
    const QByteArray path = QFile::encodeName(LockFilePath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // Stored only after flock succeeds, so IsHeld never reports a mere open file.
    fd_ = fd;
    return true;
}

void InstanceLock::Release() {
    if (fd_ < 0)
        return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    // Makes a second Release do nothing and lets Acquire start afresh.
    fd_ = -1;
}

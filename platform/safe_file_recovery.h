// SPDX-License-Identifier: MIT
// Recovering from an interrupted write: the backup an in-place rewrite keeps of a file's old
// bytes, trusted only when nobody else can have planted it (see
// LockedFile::RecoverInterruptedWrite).
#pragma once

#include "safe_file_folder.h"

#include <sys/stat.h>

#include <string>

// Opens a trusted backup at `name` relative to the folder (or a path, with AT_FDCWD); -1 with
// errno ENOENT when there is none, EPERM when what is there is not trusted.
int OpenTrustedBackup(int folderFd, const std::string &name, const struct stat &file,
                      struct stat &backup);

// The failure for something at the backup's name that is not trusted.
Failure UntrustedBackupReason(const Target &target);

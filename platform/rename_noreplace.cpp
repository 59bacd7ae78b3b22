// SPDX-License-Identifier: MIT
#include "rename_noreplace.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>

// Makes a single renameat2 call; AT_FDCWD lets relative paths start at the current folder.
int RenameNoReplace(const std::filesystem::path &from, const std::filesystem::path &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    return errno;
}

// SPDX-License-Identifier: MIT
#include "rename_noreplace.h"

#include "windows_error.h"

#include <cerrno>

// Without MOVEFILE_REPLACE_EXISTING, MoveFileExW fails when the new name is taken, in one step.
int RenameNoReplace(const std::filesystem::path &from, const std::filesystem::path &to) {
    if (MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return 0;
    return ErrnoFromWindows(GetLastError());
}

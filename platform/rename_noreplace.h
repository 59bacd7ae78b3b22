// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>

// Renames `from` to `to` (both on one file system) unless something already has the name
// `to`: unlike rename(2) it never replaces a file, and the check and the rename are one step
// (renameat2 with RENAME_NOREPLACE), so no other program can slip a file in between.
// Returns 0 on success, else the errno value: EEXIST when the name is taken, EINVAL when the
// file system cannot rename this way (nothing is renamed then).
int RenameNoReplace(const std::filesystem::path &from, const std::filesystem::path &to);

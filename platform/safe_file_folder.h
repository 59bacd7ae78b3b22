// SPDX-License-Identifier: MIT
// Finding the real folder of a file to be saved and opening it without following a symbolic
// link in any of its parts, so that nobody can swap a part for a link between the check and
// the write; checking, just before a save's last step, that the name there is still the
// file that was locked; and opening that file again for writing.
#pragma once

#include "safe_file_io.h"

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <string>

// The real folder of a file, opened once, and the file's name in it.
struct Target {
    std::string folder;  // the folder's path, for messages and put-off flushes
    std::string name;
    FileDescriptor folderFd;

    std::string PathOf(const std::string &entry) const { return folder + "/" + entry; }
};

// Whether the name in the folder is the file itself, not a link to it or another file; its
// status there goes to `status` when asked for.
bool NameIsFile(int folderFd, const std::string &name, const struct stat &file,
                struct stat *status = nullptr);

// As NameIsFile, with the entry asked of the file system itself, past any cache of entries
// and attributes that a network or FUSE file system keeps.
bool NameIsFileNow(int folderFd, const std::string &name, const struct stat &file);

// Opens the folder `relative` below the folder `at` (or an absolute path, with AT_FDCWD)
// without following a symbolic link in any of its parts, so that nobody can swap a part for a
// link between the check and the write. A link met fails with ELOOP.
int OpenFolderBeneathWithoutLinks(int at, const std::string &relative);

// Opens an absolute folder path without following a symbolic link in any of its parts.
int OpenFolderWithoutLinks(const std::string &folder);

// Resolves the path of the locked file (following a symbolic link to the real file) and opens
// its folder without links. False with the reason when the path cannot be resolved that way
// or no longer names the file. The file's status as the folder lists it goes to `status`
// when asked for.
bool ResolveTarget(const std::filesystem::path &path, const struct stat &file, Target &target,
                   Failure &reason, struct stat *status = nullptr);

// The target the lock's opening kept for the path (`keptFolderFd` open, with the folder and the
// name in it), on a descriptor of its own; else resolved now, as ResolveTarget does.
bool KeptOrResolvedTarget(int keptFolderFd, const std::string &keptFolder,
                          const std::string &keptName, const std::filesystem::path &path,
                          const struct stat &file, Target &target, Failure &reason);

// Opens the folder that a path's last part lies in: its first `named` bytes as they are named
// (links followed), the rest without following any link. On failure errno is set; ELOOP or
// ENOTDIR with `below` set tell that a part below the named one is no folder of its own (a
// link) now.
int OpenFolderOfOrigin(const std::string &folderText, std::size_t named, bool &below);

// The locked file opened again for writing, through the descriptor that holds the lock, so it
// is the same file whatever happens to its name.
int OpenWritable(int fd, const struct stat &file, const Target &target);

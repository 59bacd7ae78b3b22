// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The one folder walker of s98tag and the window: both list a folder's files in one order and
// note the names an interrupted save leaves the same way.

// One file a walk met.
struct WalkedFile {
    std::string path;  // the folder as given, "/" unless it ends in one, and the names below it
    // A pipe, a socket or a device (or a link to one): no file to read, and opening it might
    // block. s98tag reports it as failing; the window leaves it out.
    bool special = false;
    // The folder's listing held no backup of an interrupted write (so a load need not look
    // for one), and no left-over replacement file (so a save need not look for one to remove).
    // A listing cut short by an error holds neither for sure.
    bool noBackupListed = false;
    bool noLeftoverListed = false;
    // The folder itself, which could not be listed: handed on once, as a file, so that the
    // caller can report it as one that cannot be opened.
    bool unlisted = false;
    // Its type was not asked (see WalkFolder's `typesToReader`): it is one of the files only
    // when it opens as a regular file; a folder, a pipe or a device is none.
    bool typeUnknown = false;
};

// Hands `visit` the files of `folder` whose names end in ".s98" in any case (hidden ones
// included; folders, and links to folders, are no files), in the order of FolderNameLess; with
// `recursive`, then each subfolder in that order, depth first, each folder's files before its
// subfolders. A link to a folder is never entered, so a cycle of links cannot loop. Files are
// handed on while the folders are read, so memory does not grow with the number of files, and
// each folder's descriptor is closed before its subfolders are walked.
// An entry's type is asked of the file system only where the listing does not give it (a
// file system that lists no types, such as XFS without ftype or some NFS servers, and a link
// with the name of an S98 file), and then on up to `threads` threads of a WorkerPool at once, so
// that a slow folder has that many requests in flight; the files are handed on in order as their
// types come. Those threads hold no descriptor, so they take no share of the descriptor limit.
// With `typesToReader` and without `recursive`, where the caller opens every file it is handed
// on a pool of its own anyway, no type is asked at all: an S98 name whose type the listing does
// not give, or that is a link, is handed on as it is, with typeUnknown, and the caller's open
// tells (the walk needs a folder's types only to find its subfolders).
void WalkFolder(const std::string &folder, bool recursive, int threads,
                const std::function<void(const WalkedFile &)> &visit, bool typesToReader = false);

// The order of the names in a folder: compared without the case of ASCII letters, then by
// their bytes (so the order is total, and close to what Windows file systems report).
bool FolderNameLess(std::string_view a, std::string_view b);

// Whether a name ends in ".s98", in any case: the files a folder stands for.
bool HasS98Extension(std::string_view name);

// SPDX-License-Identifier: MIT
#pragma once

#include "safe_file.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Hands each file a command works on to the visitor, in order: each path as given (a file
// named on the command line is always tried, whatever its name), a folder replaced by the
// files in it whose names end in ".s98" in any case, as WalkFolder hands them over (in the
// order of FolderNameLess, with recursive also those of its subfolders, each folder's files
// before its subfolders; a link to a folder is never entered), the types the listing leaves
// out asked on `threads` threads at once.
void ForEachFile(const std::vector<std::string> &paths, bool recursive, int threads,
                 const std::function<void(const std::string &)> &visit);

// A file as ForEachListedFile hands it over: its path, and whether it comes from a folder
// whose listing held no backup of an interrupted write (so a load need not look for one) and
// no left-over replacement file (so a load for a save need not look for one to remove), and
// how its path was come by: named, or met walking a folder that was named (see PathOrigin: a
// save does not let a link met in a folder carry it out of the folder).
struct ListedFile {
    std::string path;
    bool noBackupListed = false;
    bool noLeftoverListed = false;
    PathOrigin origin;
};
void ForEachListedFile(const std::vector<std::string> &paths, bool recursive, int threads,
                       const std::function<void(const ListedFile &)> &visit);

// Reads the whole of a file a command takes its input from ("-" is standard input) into
// `bytes`; false with the reason when it cannot be opened or read, or when it holds more than
// `maxBytes` bytes ("larger than N MiB").
bool ReadWholeInput(const std::string &file, std::size_t maxBytes, std::string &bytes,
                    std::string &reason);

// Appends the paths that a list file names (--files-from): "-" is standard input, and the
// entries are separated by line feeds or, with nullSeparated, by zero bytes. Each entry is
// taken byte for byte (a carriage return or space is part of the name); empty entries are
// skipped. On Windows a list of lines is read as a Windows text file instead (UTF-16 after its
// byte-order mark, UTF-8, or code page 932; CR LF line ends). The whole list is read before any
// file is worked on, so a list that cannot be read leaves every file untouched. False, with the
// reason, when it cannot be read.
bool ReadPathList(const std::string &listFile, bool nullSeparated, std::vector<std::string> &paths,
                  std::string &reason);

// The path made absolute without resolving links: a relative path is put after the current
// folder as the shell names it ($PWD when it names the current folder, so a folder reached
// through a link keeps the link's name), "." parts and repeated "/" are dropped. ".." parts
// are kept, as dropping them with the part before could name another file through a link.
std::string AbsolutePath(const std::string &path);

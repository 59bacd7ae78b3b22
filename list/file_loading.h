// SPDX-License-Identifier: MIT
#pragma once

#include "failure.h"
#include "filelist_model.h"

#include <QByteArray>
#include <QByteArrayList>

#include <optional>
#include <string>
#include <vector>

class CS98V3;
struct PlayLength;

// The row of the S98 file at `path` (its bytes, see row_path.h) with its playing time, from one
// read of the file;
// nothing when the file cannot be loaded, and then `failure`, when given, gets why. `lookForBackup`
// false: the caller has just listed the file's folder and seen no backup of an interrupted
// write there, so the load does not ask the file system for one (on a network folder, one
// request fewer per file).
std::optional<FileRow> LoadFileRow(const ListPath &path, bool lookForBackup = true,
                                   Failure *failure = nullptr);

// The playing time of a loaded file as the list shows it, from the walk of its dump: unknown
// when the walk found no length or the time does not fit in milliseconds.
RowLength RowLengthOf(const PlayLength &walked, const CS98V3 &s98);

// One file a load reads, in the order the list takes them.
struct LoadItem {
    ListPath path;
    // False for a path named on its own that is neither a file nor a folder (a pipe, a
    // device): it is reported as failing and never opened, since opening could block.
    bool openable = true;
    // False when the folder listing showed no backup of an interrupted write beside it.
    bool lookForBackup = true;
    // The index of the named path it comes from: the path itself or the folder that holds it.
    int source = 0;
    // The folder (ending in "/") whose walk met the file; empty for a file named on its own.
    // Its row keeps it (FileRow::walkedFrom).
    QByteArray walkedFrom;
    // The walk did not ask what the entry is (see WalkedFile::typeUnknown): when it does not
    // open as a regular file (a folder, a pipe, a device), it is no file of the folder's and is
    // left out without a word.
    bool typeUnknown = false;
};

// The files a load of `paths` (files and folders, as dropped, as bytes) reads, in order: a
// file as it is named, whatever its name; a folder as FolderFiles lists it. Every named path
// is looked at once here, so the reading that follows asks the file system nothing more
// about it.
std::vector<LoadItem> ExpandPaths(const QByteArrayList &paths, bool recursive);

// The files a folder (ending in "/") gives the list, as path bytes: those whose names end in
// ".s98" in any case, as the folder walker lists them (see WalkFolder: the order s98tag lists
// them in), with its subfolders when `recursive`; pipes, sockets and devices left out.
QByteArrayList FolderFiles(const QByteArray &folder, bool recursive);

// The folders among `paths` with a folder in them that a load with subfolders would walk (a
// link to a folder is not walked).
QByteArrayList FoldersWithSubfolders(const QByteArrayList &paths);

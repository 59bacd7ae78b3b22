// SPDX-License-Identifier: MIT
#pragma once

#include "filelist_model.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What a path given to the list is.
enum class PathKind {
    Other,       // neither a folder nor an S98 file (a device, a pipe, another kind of file)
    Unreadable,  // a file that cannot be opened
    S98,         // a file that begins with "S98"
    Folder,
};
PathKind ClassifyPath(const QString &path);

// The row of the S98 file at `path`; nothing when the file cannot be loaded.
std::optional<FileRow> LoadFileRow(const QString &path);

// The files a folder (ending in "/") gives the list: those whose names end in ".s98" in any
// case, in the order they are listed, with its subfolders when `recursive`. `progress` runs every
// few hundred entries.
QStringList FolderFiles(const QString &folder, bool recursive,
                        const std::function<void()> &progress);

// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <functional>

// Lists the files of a folder: the folder's own files first (hidden ones included, in name
// order), then, when recursive, each subfolder in name order, depth first. A symbolic link to
// a folder is not descended into, so a link cycle cannot make a load endless.
class CFileSearch {
  public:
    // Called after every few hundred entries, so that a caller can let pending events run
    // while a folder of tens of thousands of files is listed.
    std::function<void()> Progress;

    // `folder` ends with "/"; `pattern` is kept for callers and only "*.*" (every file) is
    // used. Full paths are appended to `list` as the bytes the file system gives, whatever the
    // names (see row_path.h).
    void Search(const QByteArray &folder, const QString &pattern, QByteArrayList &list,
                bool recursive);
};

#pragma once

#include <QString>
#include <QStringList>

// Lists the files of a folder: the folder's own files first (hidden ones included, in name
// order), then, when recursive, each subfolder in name order, depth first. A symbolic link to
// a folder is not descended into, so a link cycle cannot make a load endless.
class CFileSearch {
  public:
    // `folder` ends with "/"; `pattern` is kept for callers and only "*.*" (every file) is
    // used. Full paths are appended to `list`.
    void Search(const QString &folder, const QString &pattern, QStringList &list, bool recursive);
};

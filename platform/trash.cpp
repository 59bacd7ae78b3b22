// SPDX-License-Identifier: MIT
#include "trash.h"

#include "qt_path.h"
#include "rename_noreplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool MoveToTrash(const QString &path, QWidget *, QString &reason) {
    // Qt keeps the freedesktop.org layout: the file under Trash/files and its original path
    // and time under Trash/info, in the home trash or the .Trash-UID folder of its own file
    // system. Where it can make no trash folder, Qt (6.4) moves the file into "files" under
    // the working folder instead and reports success; the file is then put back, what Qt made
    // there is removed, and the move fails.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const bool hadFiles = QFileInfo::exists(QStringLiteral("files"));
    const bool hadInfo = QFileInfo::exists(QStringLiteral("info"));
    QFile file(absolute);
    if (!file.moveToTrash()) {
        reason = file.errorString();
        return false;
    }
    const QString inTrash = file.fileName();
    if (!QDir::isRelativePath(inTrash))
        return true;
    const int error = RenameNoReplace(FileSystemPath(inTrash), FileSystemPath(absolute));
    const QString name = QFileInfo(inTrash).fileName();
    QFile::remove(QStringLiteral("info/") + name + QStringLiteral(".trashinfo"));
    if (!hadFiles)
        QDir().rmdir(QStringLiteral("files"));
    if (!hadInfo)
        QDir().rmdir(QStringLiteral("info"));
    reason = error == 0 ? QStringLiteral("no trash folder can be made")
                        : QStringLiteral("no trash folder can be made; the file is now %1")
                              .arg(QFileInfo(inTrash).absoluteFilePath());
    return false;
}

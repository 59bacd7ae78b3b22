// SPDX-License-Identifier: MIT
#include "trash.h"

#include "output_file.h"
#include "qt_path.h"
#include "rename_noreplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Qt (6.4) writes the original path into the trash's .trashinfo as it is, where the format has
// it escaped as in URLs: a name with "%" would be put back under another name, and one with a
// line break would add lines of its own. The info is written again with the path escaped and
// Qt's deletion date (its last DeletionDate line, the one after the path).
void EscapeTrashInfo(const QString &inTrash, const QString &original) {
    const QFileInfo trashed(inTrash);
    const QString info = QDir::cleanPath(trashed.absolutePath() + QStringLiteral("/../info/") +
                                         trashed.fileName() + QStringLiteral(".trashinfo"));
    QFile file(info);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray written = file.readAll();
    file.close();
    const qsizetype date = written.lastIndexOf("\nDeletionDate=");
    if (date < 0)
        return;
    const qsizetype dateEnd = written.indexOf('\n', date + 1);
    const QByteArray text =
        "[Trash Info]\nPath=" + EncodeFileName(original).toPercentEncoding("/") +
        written.mid(date, dateEnd < 0 ? -1 : dateEnd - date) + "\n";
    if (text == written)
        return;
    OutputFile out;
    Failure reason;
    if (out.Open(FileNameBytes(info), reason)) {
        out.Write(text.toStdString());
        out.Commit(reason);
    }
}

}  // namespace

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
    if (!QDir::isRelativePath(inTrash)) {
        EscapeTrashInfo(inTrash, absolute);
        return true;
    }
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

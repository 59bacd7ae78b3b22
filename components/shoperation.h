// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <string>

class QWidget;

// Non-visual helper that lends its owner window the desktop's folder browser and file
// operations on lists of paths. It holds only its properties between calls.
class TSHOperation : public QObject {
    Q_OBJECT
  public:
    // The owner is the window that owns the folder browser.
    explicit TSHOperation(QWidget *owner);

    QString Root;        // top of the browser's tree; empty: anywhere
    QString FolderName;  // folder to preselect; after a confirmed browse, the chosen folder
    QString Title;       // text of the browser
    // After a delete to the trash, a move, a copy or a rename that failed: why, in the
    // system's words, when the system gave one ("Invalid argument" from a file system that
    // cannot rename without replacing; a path too long for the Recycle Bin); else empty.
    QString LastError;

    // Shows the folder browser. True when the user confirmed a folder; FolderName then holds
    // it. False when the user cancelled; FolderName is unchanged.
    bool BrowseFolder();

    // File operations on lists of paths; each is true only when the whole operation
    // succeeded. Name lists end at their first empty entry, as the shell reads them.
    // With one destination, every source goes into it when it is a folder (several sources
    // always go into a folder, created if missing); with several, sources and destinations
    // pair one to one. An existing destination is never overwritten: with nobody to ask,
    // the operation stops and answers false instead.
    bool Delete(const QStringList &files);        // to the trash (Windows: the Recycle Bin)
    bool DeleteNoUndo(const QStringList &files);  // removed for good
    bool Move(const QStringList &destinations, const QStringList &sources);
    bool Copy(const QStringList &destinations, const QStringList &sources);
    bool Rename(const QStringList &destinations, const QStringList &sources);
    bool Move(const QString &destination, const QStringList &sources);
    bool Copy(const QString &destination, const QStringList &sources);
    bool Rename(const QString &newName, const QString &source);  // moves, see above

    // The shell's name list: each path followed by a NUL, one more NUL at the end; an empty
    // text (null) for an empty list.
    static std::u16string CreateNameList(const QStringList &list);

  private:
    QWidget *owner_;
};

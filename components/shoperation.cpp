#include "shoperation.h"

#include "shell.h"

#include <QDir>
#include <QWidget>

TSHOperation::TSHOperation(QWidget *owner) : QObject(owner), owner_(owner) {}

bool TSHOperation::BrowseFolder() {
    // A remembered folder that no longer exists is not preselected, so the command keeps
    // working; FolderName changes only when the user confirms a folder.
    QString start = FolderName;
    if (!start.isEmpty() && !QDir(start).exists())
        start.clear();
    const std::optional<QString> chosen = BrowseForFolder(owner_, Title, Root, start);
    if (!chosen)
        return false;
    FolderName = *chosen;
    return true;
}

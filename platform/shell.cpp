// SPDX-License-Identifier: MIT
#include "shell.h"

#include "file_opener.h"
#include "interface_language.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>

#include <utility>

namespace {
// Links the program to the desktop: opening links and files, choosing a folder, and finding the
// executable's folder and the help texts. The title and the two handlers live in function-local
// statics, made on first use and reached by reference, so a setter and its readers share one
// object. A handler that is set takes the whole call, before Qt or StartFileOpener is reached.
QString &titleStorage() {
    static QString title;
    return title;
}
OpenUrlHandler &openUrlHandler() {
    static OpenUrlHandler handler;
    return handler;
}
BrowseFolderHandler &browseFolderHandler() {
    static BrowseFolderHandler handler;
    return handler;
}
}  // namespace

void SetApplicationTitle(const QString &title) {
    titleStorage() = title;
}

QString ApplicationTitle() {
    return titleStorage();
}

bool OpenUrl(const QUrl &url) {
    if (openUrlHandler())
        return openUrlHandler()(url);
    return QDesktopServices::openUrl(url);
}

void SetOpenUrlHandler(OpenUrlHandler handler) {
    openUrlHandler() = std::move(handler);
}

void OpenLocalFile(const QString &path, QObject *context, std::function<void()> failed) {
    if (openUrlHandler()) {
        // The handler answers at once, so `failed` runs before this returns and `context` plays no
        // part. `failed` must hold a function here, as it is called unchecked.
        if (!openUrlHandler()(QUrl::fromLocalFile(path)))
            failed();
        return;
    }
    StartFileOpener(path, context, std::move(failed));
}

std::optional<QString> BrowseForFolder(QWidget *owner, const QString &title, const QString &root,
                                       const QString &start) {
    if (browseFolderHandler())
        return browseFolderHandler()(owner, title, root, start);
    QFileDialog dialog(owner, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontResolveSymlinks, true);
    // `start` wins over `root`; with both empty the dialog chooses its own first folder.
    if (!start.isEmpty())
        dialog.setDirectory(start);
    else if (!root.isEmpty())
        dialog.setDirectory(root);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::cleanPath(dialog.selectedFiles().constFirst());
}

void SetBrowseFolderHandler(BrowseFolderHandler handler) {
    browseFolderHandler() = std::move(handler);
}

QString ExecutableFolder() {
    QString dir = QCoreApplication::applicationDirPath();
    // Qt gives the folder without a final slash except for a root such as "/", which must not
    // become "//". Callers append a name directly.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

namespace {
QString HelpTextIn(const QString &name) {
    const QString beside = ExecutableFolder() + name;
    const QString installed = ExecutableFolder() + QStringLiteral("../share/noku/") + name;
    // The canonical path is empty for a missing file, so it is taken only once the file is known
    // to exist: "/usr/bin/../share/noku/README.TXT" becomes "/usr/share/noku/README.TXT".
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed))
        return QFileInfo(installed).canonicalFilePath();
    return beside;
}
}  // namespace

QString HelpTextPath(const QString &name) {
    if (CurrentUiLanguage() == UiLanguage::English) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString english = dot < 0 ? name + QStringLiteral(".en")
                                        : name.left(dot) + QStringLiteral(".en") + name.mid(dot);
        // HelpTextIn answers with a path even when nothing is there, so existence is checked again
        // before the English name is accepted.
        const QString path = HelpTextIn(english);
        if (QFileInfo::exists(path))
            return path;
    }
    return HelpTextIn(name);
}

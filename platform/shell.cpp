// SPDX-License-Identifier: MIT
#include "shell.h"

#include "interface_language.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QProcess>

#include <memory>
#include <utility>

namespace {
// Keeps the application title, opens links and files, asks for a folder and finds help texts. The
// title and the two replaceable handlers are function-local statics, built on first use and
// returned by reference, so setters and readers share one object. Each desktop operation tries its
// handler first and turns to Qt or a child process only when that handler is empty.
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
    // A handler answers at once, so `failed` may run before this function returns, and `context`
    // plays no part.
    if (openUrlHandler()) {
        if (!openUrlHandler()(QUrl::fromLocalFile(path)))
            failed();
        return;
    }
    // No parent: closing the window must not kill an opener that is still showing the file.
    auto *process = new QProcess;
    process->setStandardInputFile(QProcess::nullDevice());
    // Otherwise QProcess would collect output that nobody here reads.
    process->setStandardOutputFile(QProcess::nullDevice());
    // `fail` is copied into two connections; the shared flag lets only the first call among the
    // copies run `failed`.
    auto reported = std::make_shared<bool>(false);
    auto fail = [failed = std::move(failed), reported] {
        if (!std::exchange(*reported, true))
            failed();
    };
    QObject::connect(process, &QProcess::errorOccurred, context,
                     [fail](QProcess::ProcessError error) {
                         // A crash is left to `finished`, which reports it through its exit
                         // status.
                         if (error == QProcess::FailedToStart)
                             fail();
                     });
    QObject::connect(process, &QProcess::finished, context,
                     [fail](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0)
                             fail();
                     });
    // The context's end disconnects the lambdas above; the process then ends on its own.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // `finished` never comes for a process that did not start, so this case needs its own
    // deletion.
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process](QProcess::ProcessError e) {
                         if (e == QProcess::FailedToStart)
                             process->deleteLater();
                     });
    // Started only after the connections are made, so no early failure is missed. The path is a
    // single argument and needs no quoting.
    process->start(QStringLiteral("xdg-open"), {path});
}

std::optional<QString> BrowseForFolder(QWidget *owner, const QString &title, const QString &root,
                                       const QString &start) {
    if (browseFolderHandler())
        return browseFolderHandler()(owner, title, root, start);
    QFileDialog dialog(owner, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontResolveSymlinks, true);
    // `root` is only the opening folder, and only when `start` is empty.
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
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

namespace {
QString HelpTextIn(const QString &name) {
    const QString beside = ExecutableFolder() + name;
    const QString installed = ExecutableFolder() + QStringLiteral("../share/noku/") + name;
    // Resolves the "..": a program in /usr/bin gets /usr/share/noku/README.TXT.
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed))
        return QFileInfo(installed).canonicalFilePath();
    return beside;
}
}  // namespace

QString HelpTextPath(const QString &name) {
    if (CurrentUiLanguage() == UiLanguage::English) {
        // "README.TXT" has its last dot at 6 and becomes "README.en.TXT"; a name without a dot
        // gets ".en" at its end.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString english = dot < 0 ? name + QStringLiteral(".en")
                                        : name.left(dot) + QStringLiteral(".en") + name.mid(dot);
        const QString path = HelpTextIn(english);
        // HelpTextIn returns a path even when neither file exists, so this check decides whether
        // to fall back to the plain name.
        if (QFileInfo::exists(path))
            return path;
    }
    return HelpTextIn(name);
}

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

// The application's title ("NOKU 110108"), set once at start-up and shown by the main window
// and the About dialog. Kept here rather than in QGuiApplication::applicationDisplayName,
// which X11 would append to every window caption.
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();

// Hands a file or a web or mail link to the desktop to open (QDesktopServices); never builds
// a command line. Tests replace the desktop with a handler; an empty handler restores it.
using OpenUrlHandler = std::function<bool(const QUrl &)>;
bool OpenUrl(const QUrl &url);
void SetOpenUrlHandler(OpenUrlHandler handler);

// Opens a local file with the desktop's opener (see file_opener.h: `xdg-open`, run without a
// shell and not waited for, since QDesktopServices reports success even when the opener then
// fails; on Windows the shell). `failed` runs, while `context` lives, when the opener cannot be
// started or fails. A handler set with SetOpenUrlHandler stands in for the opener.
void OpenLocalFile(const QString &path, QObject *context, std::function<void()> failed);

// Shows a folder browser owned by `owner`, with `title`, rooted at `root` (empty: anywhere)
// and with `start` preselected (empty: none). Answers the chosen folder, or nothing when the
// user cancels. Tests replace the dialog with a handler; an empty handler restores it.
using BrowseFolderHandler = std::function<std::optional<QString>(
    QWidget *owner, const QString &title, const QString &root, const QString &start)>;
std::optional<QString> BrowseForFolder(QWidget *owner, const QString &title, const QString &root,
                                       const QString &start);
void SetBrowseFolderHandler(BrowseFolderHandler handler);

// The folder of the running executable, with a trailing separator.
QString ExecutableFolder();

// Where the help text `name` ("README.TXT", "HISTORY.TXT") is: beside the executable in a
// build, in the shared data folder once installed. The path beside the executable when
// neither exists. In English the English version ("README.en.TXT") is taken where there is
// one; the Japanese text otherwise.
QString HelpTextPath(const QString &name);

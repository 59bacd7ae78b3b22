// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Opens a local file with the program the desktop associates with it, never through a command
// line a shell would read: `xdg-open` on Linux, the shell's default action (ShellExecuteW) on
// Windows. `failed` runs, while `context` lives, when the file cannot be opened so.
void StartFileOpener(const QString &path, QObject *context, std::function<void()> failed);

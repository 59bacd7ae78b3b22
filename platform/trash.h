// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// Moves the file or folder at `path` to the desktop's trash: the freedesktop.org trash on
// Linux and other POSIX desktops, the Recycle Bin on Windows. True when it is there; false,
// with `reason` in the system's words where it gave any, when it stays where it was. It never
// deletes for good instead, unless the user, asked by the shell, agrees to. Questions and
// errors the shell shows are owned by `owner`'s window (none: no owner).
bool MoveToTrash(const QString &path, QWidget *owner, QString &reason);

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// Shows a UTF-8 text file in a read-only window of the program's own, owned by `owner` and
// titled with the file's name; the window is not modal and goes when closed. False, with
// nothing shown, when the file cannot be read.
bool ShowTextFile(QWidget *owner, const QString &path);

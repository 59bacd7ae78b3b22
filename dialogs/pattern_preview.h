// SPDX-License-Identifier: MIT
#pragma once

#include "failure.h"

#include <QString>

#include <string>

#include <functional>

class QDialog;
class QLabel;
class QLineEdit;
class QTimer;
class QTreeWidget;

// What the two pattern dialogs (tags from names, names from tags) share: their look, and the
// line that says what is wrong with a pattern.

// Sets the dialog's font, shows the error line in the colour of a warning and lets the
// preview's columns take the width of their texts.
void SetUpPatternDialog(QDialog *dialog, QLabel *errorLine, QTreeWidget *preview);

// Makes the preview follow the pattern box: `update` runs once typing pauses, so long lists
// stay responsive, and once now.
void FollowPattern(QLineEdit *pattern, QTimer *timer, const std::function<void()> &update);

// Widens the dialog, before it is first shown, to show every column of the preview as it was
// just filled, within nine tenths of its screen's free width, and keeps it on the screen
// when it is shown; never narrows it.
void OpenWideEnough(QDialog *dialog, QTreeWidget *preview);

// Says what is wrong with the pattern, in the words of the pattern rules; an empty pattern is
// not called wrong (the dialog just waits for one). No failure clears the line.
void ShowPatternError(QLabel *errorLine, const QString &pattern, const Failure &error);

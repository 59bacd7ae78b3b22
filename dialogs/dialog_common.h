// SPDX-License-Identifier: MIT
#pragma once

#include "charset_name.h"

#include <QFont>
#include <QString>

#include <functional>

class QDialog;
class QEvent;
class QKeyEvent;
class QObject;
class QWidget;

// Asks a confirmation question owned by `owner`: caption "確認", information icon, Yes and No
// with No the default. True only for Yes.
bool AskConfirmation(QWidget *owner, const QString &text);

// The dialogs' font: Tahoma 8 pt (11 pixels), falling back to a Japanese font.
QFont DialogFont();

// Makes the designed font, Tahoma (a Windows font), stand for a proportional sans-serif that
// has Japanese glyphs, whatever the locale. Called once at start-up.
void UseDesignedFont();

// The character-set choices of the dialogs (their radio groups and combo box): item 0 is
// ANSI, item 1 UTF-8.
int CharsetIndex(TagCharset charset);
TagCharset CharsetOfIndex(int item);

// What every dialog of the list is made with: the dialogs' font and a title bar with the close
// button only. A fixed dialog keeps the size it has (its designed size, after setupUi), a
// resizable one gets a size grip.
enum class DialogSize { Fixed, Resizable };
void SetUpDialog(QDialog *dialog, DialogSize size);

// Hands every key pressed in the dialog's window to `pressed` before the focused control sees
// it, for as long as the dialog lives; a key for which `pressed` answers true goes no further.
void WatchKeys(QDialog *dialog, std::function<bool(const QKeyEvent &)> pressed);

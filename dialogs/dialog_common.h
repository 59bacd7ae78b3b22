// SPDX-License-Identifier: MIT
#pragma once

#include "charset_name.h"

#include <QFont>
#include <QString>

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

// A fixed dialog at its designed size, with the close button only.
void MakeFixedDialog(QDialog *dialog);

// The key press that `event` is when it goes to a widget of `dialog`'s window, else null.
// The dialogs watch the whole application with this, so that they see every key before the
// focused control does.
const QKeyEvent *KeyPressIn(const QDialog *dialog, QObject *watched, QEvent *event);

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

class QWidget;

// The file dialogs of the CSV commands: filters "CSV (*.csv)" and "全てのファイル (*)".
enum class CsvFileAction { Export, Import };

// Asks for the CSV file to write (a save dialog that adds ".csv" to a name without an
// extension and asks before replacing a file) or to read (an open dialog of existing files),
// starting in `folder`. Answers the chosen path, or an empty text when the user cancels.
QString AskCsvFile(QWidget *owner, CsvFileAction action, const QString &folder);

// Tests answer the dialog with a handler instead; an empty handler restores the dialog.
using CsvFileDialogHandler =
    std::function<QString(QWidget *owner, CsvFileAction action, const QString &folder)>;
void SetCsvFileDialogHandler(CsvFileDialogHandler handler);

// SPDX-License-Identifier: MIT
#include "csv_file_dialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QStringList>

namespace {
// Gets a CSV path either from a replaceable handler or from Qt's file dialog. The handler lives in
// one function-local static shared by AskCsvFile and SetCsvFileDialogHandler; it starts empty, so
// the real dialog runs until one is set.
CsvFileDialogHandler &Handler() {
    static CsvFileDialogHandler handler;
    return handler;
}
}  // namespace

QString AskCsvFile(QWidget *owner, CsvFileAction action, const QString &folder) {
    // The handler's answer is returned unchanged and no dialog is created.
    if (Handler())
        return Handler()(owner, action, folder);
    const bool exporting = action == CsvFileAction::Export;
    QFileDialog dialog(owner,
                       exporting ? QCoreApplication::translate("CsvFileDialog", "CSVに書き出す")
                                 : QCoreApplication::translate("CsvFileDialog", "CSVから読み込む"));
    dialog.setObjectName(exporting ? QStringLiteral("CsvExportDialog")
                                   : QStringLiteral("CsvImportDialog"));
    dialog.setAcceptMode(exporting ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Export must accept a name that does not exist yet; import takes existing files only.
    dialog.setFileMode(exporting ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("CSV (*.csv)"),
                           QCoreApplication::translate("CsvFileDialog", "全てのファイル (*)")});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    // Neither file mode allows multiple selection, so the first entry is the whole answer.
    return files.isEmpty() ? QString() : files.first();
}

void SetCsvFileDialogHandler(CsvFileDialogHandler handler) {
    Handler() = std::move(handler);
}

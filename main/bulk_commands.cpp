// SPDX-License-Identifier: MIT
// The main window's bulk work: tags from names, names from tags, the CSV round trip.
#include "main_window.h"

#include "csv_file_dialog.h"
#include "file_list_view.h"
#include "filelist_model.h"
#include "list_controller.h"
#include "list_history.h"
#include "name_from_tag.h"
#include "row_tags.h"
#include "tag_from_name.h"
#include "ui_main.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>

void TNOKU_MAIN::SetUpBulkCommands() {
    // The CSV commands are a group of their own between the write commands and the exit.
    ui_->S_File->insertSeparator(ui_->S_ExportCsv)->setObjectName(QStringLiteral("N_06"));
    connect(ui_->S_TagFromName, &QAction::triggered, this, &TNOKU_MAIN::S_TagFromNameClick);
    connect(ui_->S_NameFromTag, &QAction::triggered, this, &TNOKU_MAIN::S_NameFromTagClick);
    connect(ui_->S_ExportCsv, &QAction::triggered, this, &TNOKU_MAIN::S_ExportCsvClick);
    connect(ui_->S_ImportCsv, &QAction::triggered, this, &TNOKU_MAIN::S_ImportCsvClick);
}

// With no row selected the commands on selected rows only say what they need.
QList<int> TNOKU_MAIN::SelectedRowsOrAsk() {
    const QList<int> rows = list_->SelectedRows();
    if (rows.isEmpty())
        ui_->StatusBar->showMessage(tr("行を選択してください"), 10000);
    return rows;
}

void TNOKU_MAIN::S_TagFromNameClick() {
    const QList<int> rows = SelectedRowsOrAsk();
    if (rows.isEmpty())
        return;
    if (ui_->S_Top->isChecked())
        S_TopClick();
    ListStep step(history_);
    TNOKU_TAGFROMNAME dialog(this, rows_, rows, namePattern_);
    dialog.move(pos());
    if (dialog.exec() == QDialog::Accepted)
        namePattern_ = dialog.pattern();
}

void TNOKU_MAIN::S_NameFromTagClick() {
    const QList<int> rows = SelectedRowsOrAsk();
    if (rows.isEmpty())
        return;
    if (ui_->S_Top->isChecked())
        S_TopClick();
    TNOKU_NAMEFROMTAG dialog(this, rows_, rows, renamePattern_);
    dialog.move(pos());
    if (dialog.exec() != QDialog::Accepted)
        return;
    renamePattern_ = dialog.pattern();
    // Undo changes only the list, and a rename changed files: its step only says so.
    if (!dialog.renamedRows().isEmpty())
        history_->AddNoteStep(tr("ファイル名の変更は元に戻せません"));
    // A length not measured yet is measured again under the file's new name.
    for (int row : dialog.renamedRows())
        list_->MeasureAgain(row);
    if (!dialog.failures().isEmpty())
        ShowErrorList(tr("%1 件のファイル名を変更できませんでした").arg(dialog.failures().size()),
                      dialog.failures());
}

QString TNOKU_MAIN::CsvStartFolder() const {
    return csvFolder_.isEmpty() ? openDialogFolder_ : csvFolder_;
}

void TNOKU_MAIN::S_ExportCsvClick() {
    const QString path = AskCsvFile(this, CsvFileAction::Export, CsvStartFolder());
    if (path.isEmpty())
        return;
    csvFolder_ = FolderPart(path);
    const QString name = FileListModel::FileNamePart(path);
    QString error;
    const QList<int> shown = list_->ShownRows();
    if (!ExportCsvFile(*rows_, path, &error, &shown)) {
        ShowErrorList(tr("%1に書き出せません").arg(name), {path + QStringLiteral(": ") + error});
        return;
    }
    ui_->StatusBar->showMessage(tr("%1 ファイルを %2 に書き出しました").arg(shown.size()).arg(name),
                                10000);
}

void TNOKU_MAIN::S_ImportCsvClick() {
    const QString path = AskCsvFile(this, CsvFileAction::Import, CsvStartFolder());
    if (path.isEmpty())
        return;
    csvFolder_ = FolderPart(path);
    const QString name = FileListModel::FileNamePart(path);
    QString error;
    const std::optional<CsvImportResult> result = list_->ImportCsv(path, &error);
    if (!result) {
        ShowErrorList(tr("%1を開けません").arg(name), {path + QStringLiteral(": ") + error});
        return;
    }
    ui_->ListView->FlushAppendedRows();
    ui_->StatusBar->showMessage(
        tr("%1 から %2 ファイルのタグを変更しました").arg(name).arg(result->changedRows), 10000);
    if (!result->failures.isEmpty())
        ShowErrorList(
            tr("%1 の %2 行を読み込めませんでした").arg(name).arg(result->failures.size()),
            result->failures);
}

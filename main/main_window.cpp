// SPDX-License-Identifier: MIT
#include "main_window.h"

#include "multi_edit.h"

#include "about.h"
#include "dialog_common.h"
#include "edit.h"
#include "file_list_view.h"
#include "filelist_model.h"
#include "fill.h"
#include "filter_bar.h"
#include "list_controller.h"
#include "list_filter.h"
#include "list_history.h"
#include "list_status.h"
#include "row_path.h"
#include "safe_file.h"
#include "settings.h"
#include "shell.h"
#include "shoperation.h"
#include "text_window.h"
#include "ui_main.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

#include <utility>

TNOKU_MAIN *NOKU_MAIN = nullptr;

TNOKU_MAIN::TNOKU_MAIN(QWidget *parent)
    : QMainWindow((NOKU_MAIN = this, parent)), ui_(std::make_unique<Ui::TNOKU_MAIN>()) {
    ui_->setupUi(this);

    // The separators of the layout, under their names.
    int separator = 0;
    for (QMenu *menu : {ui_->S_File, ui_->S_Edit})
        for (QAction *action : menu->actions())
            if (action->isSeparator() && separator < 5)
                action->setObjectName(QStringLiteral("N_0%1").arg(++separator));

    // Enter and Ctrl+Enter work from the main keyboard and from the keypad alike.
    ui_->S_S98Edit->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    ui_->S_Exec->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});

    shop_ = new TSHOperation(this);
    shop_->setObjectName(QStringLiteral("SHOP"));
    shop_->Title = tr("フォルダを選択");

    list_ = new ListController(this);
    rows_ = list_->rows();
    history_ = list_->history();
    filter_ = list_->filter();
    ui_->ListView->setModel(rows_);
    // The view shows the list's own selection, which its commands act on.
    QItemSelectionModel *viewSelection = ui_->ListView->selectionModel();
    ui_->ListView->setSelectionModel(list_->selection());
    delete viewSelection;
    ui_->ListView->header()->setStretchLastSection(false);
    // The selection stays visible when the list loses the focus.
    QPalette palette = ui_->ListView->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    ui_->ListView->setPalette(palette);
    ui_->ListView->SetEmptyHint(
        tr("S98 ファイルやフォルダをここにドロップ、または ファイル(F) → 開く(O)"));

    ui_->StatusBar->setSizeGripEnabled(false);
    // The status texts keep a margin from the window's edges.
    ui_->StatusBar->setContentsMargins(6, 0, 6, 0);
    SetUpStatusBar();
    SetUpWriteProgress();
    setAcceptDrops(true);
    setWindowTitle(ApplicationTitle());
    ConnectMenu();
    SetUpListCommands();
    SetUpBulkCommands();
    SetUpHistory();
    SetUpFilter();
    SetUpColumns();
    SetUpTagCopy();
    SetUpReread();
    SetUpTextTools();
}

TNOKU_MAIN::~TNOKU_MAIN() = default;

// The folder part of a path: its text up to and including the last separator.
QString TNOKU_MAIN::FolderPart(const QString &path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// 元に戻す and やり直し head the edit menu, greyed while there is nothing to undo or redo.
void TNOKU_MAIN::SetUpHistory() {
    ui_->ListView->SetHistory(history_);
    QAction *first = ui_->S_Edit->actions().value(0);
    auto add = [&](const char *name, const QString &caption, QList<QKeySequence> keys) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        action->setEnabled(false);
        ui_->S_Edit->insertAction(first, action);
        return action;
    };
    QAction *undo = add("S_Undo", tr("元に戻す(&Z)"), {QKeySequence(Qt::CTRL | Qt::Key_Z)});
    QAction *redo =
        add("S_Redo", tr("やり直し(&Y)"),
            {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    ui_->S_Edit->insertSeparator(first)->setObjectName(QStringLiteral("N_07"));
    connect(undo, &QAction::triggered, this, &TNOKU_MAIN::S_UndoClick);
    connect(redo, &QAction::triggered, this, &TNOKU_MAIN::S_RedoClick);
    connect(history_, &ListHistory::changed, this, [this, undo, redo] {
        undo->setEnabled(history_->CanUndo());
        redo->setEnabled(history_->CanRedo());
    });
}

void TNOKU_MAIN::S_UndoClick() {
    const QString note = history_->Undo();
    if (!note.isEmpty())
        ui_->StatusBar->showMessage(note, 10000);
}

void TNOKU_MAIN::S_RedoClick() {
    const QString note = history_->Redo();
    if (!note.isEmpty())
        ui_->StatusBar->showMessage(note, 10000);
}

void TNOKU_MAIN::ConnectMenu() {
    connect(ui_->S_Open, &QAction::triggered, this, &TNOKU_MAIN::S_OpenClick);
    connect(ui_->S_OpenFolder, &QAction::triggered, this, &TNOKU_MAIN::S_OpenFolderClick);
    connect(ui_->S_WriteNowPos, &QAction::triggered, this, &TNOKU_MAIN::S_WriteNowPosClick);
    connect(ui_->S_WriteCheckAll, &QAction::triggered, this, &TNOKU_MAIN::S_WriteCheckAllClick);
    connect(ui_->S_WriteAll, &QAction::triggered, this, &TNOKU_MAIN::S_WriteAllClick);
    connect(ui_->S_Exit, &QAction::triggered, this, &TNOKU_MAIN::S_ExitClick);
    connect(ui_->S_S98Edit, &QAction::triggered, this, &TNOKU_MAIN::S_S98EditClick);
    connect(ui_->S_S98Fill, &QAction::triggered, this, &TNOKU_MAIN::S_S98FillClick);
    connect(ui_->S_Exec, &QAction::triggered, this, &TNOKU_MAIN::S_ExecClick);
    connect(ui_->S_CheckAll, &QAction::triggered, this, &TNOKU_MAIN::S_CheckAllClick);
    connect(ui_->S_UnCheckAll, &QAction::triggered, this, &TNOKU_MAIN::S_UnCheckAllClick);
    connect(ui_->S_ReverseCheckAll, &QAction::triggered, this, &TNOKU_MAIN::S_ReverseCheckAllClick);
    connect(ui_->S_Delete, &QAction::triggered, this, &TNOKU_MAIN::S_DeleteClick);
    connect(ui_->S_DeleteAll, &QAction::triggered, this, &TNOKU_MAIN::S_DeleteAllClick);
    connect(ui_->S_About, &QAction::triggered, this, &TNOKU_MAIN::S_AboutClick);
    connect(ui_->S_Readme, &QAction::triggered, this, &TNOKU_MAIN::S_ReadmeClick);
    connect(ui_->S_History, &QAction::triggered, this, &TNOKU_MAIN::S_HistoryClick);
    // The two marks are the handlers' own records: a click has already flipped the mark, so
    // it is put back before the handler reads and toggles it.
    connect(ui_->S_Top, &QAction::triggered, this, [this](bool checked) {
        ui_->S_Top->setChecked(!checked);
        S_TopClick();
    });
    connect(ui_->S_DirRecursive, &QAction::triggered, this, [this](bool checked) {
        ui_->S_DirRecursive->setChecked(!checked);
        S_OptionClick();
    });
    connect(ui_->ListView, &QTreeView::doubleClicked, this, &TNOKU_MAIN::S_S98EditClick);
}

// ---- Loading (the commands are in load_commands.cpp) ----

void TNOKU_MAIN::SetUpStatusBar() {
    status_ = new ListStatus(ui_->StatusBar, list_);
    connect(list_, &ListController::loadListed, ui_->ListView, &FileListView::FlushAppendedRows);
    connect(list_, &ListController::loadFailed, this, &TNOKU_MAIN::ReportLoadFailure);
    connect(list_, &ListController::loadFailures, this, [this](const QStringList &paths) {
        ShowErrorList(tr("%1 件のファイルを開けませんでした").arg(paths.size()), paths);
    });
}

// ---- Writing ----

// The files that failed are reported in one box at the end, and a further box names the
// fields whose characters were written as "?".
bool TNOKU_MAIN::WriteRows(const QList<int> &rows) {
    const ListController::WriteReport report = list_->WriteRows(rows);
    const int done = report.done;
    QStringList failures;
    for (const auto &failure : report.failures)
        failures.push_back(QStringLiteral("%1: %2").arg(failure.path, failure.reason));
    QStringList unmappable;
    for (const auto &field : report.unmappable)
        unmappable.push_back(
            tr("%1: %2 (%3 文字)")
                .arg(field.path, FieldCaption(field.key), QString::number(field.count)));
    const int unmappableFiles = report.unmappableFiles;
    const QString &folderFailure = report.folderFailure;
    if (done < rows.size()) {
        const int written = done - int(failures.size());
        QMessageBox box(QMessageBox::Information, tr("中止"),
                        tr("%1 件中 %2 件を書き込みました。残りの %3 件はチェックが付いた"
                           "ままです。")
                            .arg(rows.size())
                            .arg(written)
                            .arg(rows.size() - written),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("WriteStopped"));
        box.exec();
    }
    // A folder whose flush failed holds files that were written but whose new entries may not
    // survive a crash: it is listed after the files that failed.
    const int fileFailures = int(failures.size());
    if (!folderFailure.isEmpty())
        failures.push_back(folderFailure);
    if (fileFailures > 0)
        ShowErrorList(tr("%1 件のファイルを書き込めませんでした").arg(fileFailures), failures);
    else if (!failures.isEmpty())
        ShowErrorList(tr("フォルダーへの書き込みを完了できませんでした"), failures);
    if (unmappableFiles > 0) {
        QMessageBox box(
            QMessageBox::Warning, tr("書き込み"),
            tr("%1 件のファイルで、ANSI にできない文字を ? にしました").arg(unmappableFiles),
            QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("UnmappableWritten"));
        box.setDetailedText(unmappable.join(QLatin1Char('\n')));
        box.exec();
    }
    return report.complete();
}

// A long write shows how far it got in a modal box, which keeps the window painted and lets
// the user stop it: it then stops after the files at hand.
void TNOKU_MAIN::SetUpWriteProgress() {
    connect(list_, &ListController::writeStarted, this, [this](int total) {
        auto *progress = new QProgressDialog(this);
        progress->setObjectName(QStringLiteral("WriteProgress"));
        progress->setWindowTitle(tr("書き込み中"));
        progress->setCancelButtonText(tr("中止", "the button that stops a write"));
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setAutoReset(false);
        progress->setAutoClose(false);
        progress->setMinimumDuration(0);
        progress->setRange(0, total);
        progress->setLabelText(QStringLiteral("0 / %1").arg(total));
        progress->setValue(0);
        connect(progress, &QProgressDialog::canceled, list_, &ListController::StopWrite);
        connect(list_, &ListController::writeProgressed, progress, [progress](int done, int all) {
            progress->setLabelText(QStringLiteral("%1 / %2").arg(done).arg(all));
            progress->setValue(done);
        });
        connect(list_, &ListController::writeEnded, progress, [progress] { delete progress; });
    });
}

// The caption of a field's column, or another line's own key.
QString TNOKU_MAIN::FieldCaption(const std::string &key) const {
    const int field = TagFieldIndex(key);
    return field < 0 ? QString::fromStdString(key) : ColumnCaption(ValueColumn(field));
}

// A write command that finds nothing to write says so in the status bar; the rows are taken
// again after the question, as they are then.
void TNOKU_MAIN::WriteCommand(ListController::WriteChoice choice, const QString &question) {
    if (list_->RowsToWrite(choice).isEmpty()) {
        ui_->StatusBar->showMessage(tr("書き込むファイルがありません"), 10000);
        return;
    }
    if (!question.isEmpty() && !AskConfirmation(this, question))
        return;
    WriteRows(list_->RowsToWrite(choice));
}

void TNOKU_MAIN::S_WriteNowPosClick() {
    WriteCommand(ListController::WriteChoice::Focused, {});
}

void TNOKU_MAIN::S_WriteCheckAllClick() {
    WriteCommand(ListController::WriteChoice::Checked,
                 tr("チェック付のファイルをまとめて書き込みします\nよろしいですか?"));
}

void TNOKU_MAIN::S_WriteAllClick() {
    WriteCommand(ListController::WriteChoice::Shown,
                 tr("チェックの有無に関係無くリスト中のS98全部に対してまとめて書き込み"
                    "します\nよろしいですか?"));
}

// ---- List and shell commands ----

void TNOKU_MAIN::S_ExitClick() {
    close();
}

void TNOKU_MAIN::S_ExecClick() {
    const QModelIndex current = ui_->ListView->currentIndex();
    if (!current.isValid())
        return;
    if (ui_->S_Top->isChecked())
        S_TopClick();
    OpenUrl(LocalFileUrl(rows_->row(current.row())));
}

void TNOKU_MAIN::S_CheckAllClick() {
    list_->ChangeChecks(list_->ShownRows(), ListController::CheckChange::Check);
}

void TNOKU_MAIN::S_UnCheckAllClick() {
    list_->ChangeChecks(list_->ShownRows(), ListController::CheckChange::Uncheck);
}

void TNOKU_MAIN::S_ReverseCheckAllClick() {
    list_->ChangeChecks(list_->ShownRows(), ListController::CheckChange::Invert);
}

void TNOKU_MAIN::S_DeleteClick() {
    list_->DeleteRows(list_->SelectedRows());
}

void TNOKU_MAIN::S_DeleteAllClick() {
    if (!AskConfirmation(this, tr("リストを初期化します\nよろしいですか?")))
        return;
    list_->Clear();
}

void TNOKU_MAIN::OpenTextBesideExecutable(const QString &name) {
    if (ui_->S_Top->isChecked())
        S_TopClick();
    const QString path = HelpTextPath(name);
    // A missing text is reported rather than handed to the desktop; when the desktop's opener
    // fails or is missing, the text is shown in a window of our own.
    if (!QFileInfo::exists(path)) {
        ShowErrorList(tr("%1を開けません").arg(name), {});
        return;
    }
    OpenLocalFile(path, this, [this, path, name] {
        if (!ShowTextFile(this, path))
            ShowErrorList(tr("%1を開けません").arg(name), {});
    });
}

void TNOKU_MAIN::S_ReadmeClick() {
    OpenTextBesideExecutable(QStringLiteral("README.TXT"));
}

void TNOKU_MAIN::S_HistoryClick() {
    OpenTextBesideExecutable(QStringLiteral("HISTORY.TXT"));
}

// ---- Dialogs ----

void TNOKU_MAIN::S_S98EditClick() {
    const QList<int> selected = list_->SelectedRows();
    if (selected.size() >= 2) {
        if (ui_->S_Top->isChecked())
            S_TopClick();
        TNOKU_MULTIEDIT dialog(this, rows_, selected, history_);
        dialog.move(pos());
        dialog.exec();
        return;
    }
    if (!ui_->ListView->currentIndex().isValid())
        return;
    if (ui_->S_Top->isChecked())
        S_TopClick();
    TNOKU_EDIT dialog(this, list_);
    dialog.move(pos());
    dialog.exec();
}

void TNOKU_MAIN::S_S98FillClick() {
    if (rows_->count() == 0)
        return;
    if (ui_->S_Top->isChecked())
        S_TopClick();
    TNOKU_FILL dialog(this, list_);
    dialog.move(pos());
    dialog.exec();
}

void TNOKU_MAIN::S_AboutClick() {
    TNOKU_ABOUT dialog(this);
    dialog.move(pos());
    dialog.exec();
}

// ---- Settings and window state ----

void TNOKU_MAIN::closeEvent(QCloseEvent *event) {
    if (!ConfirmClose()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    // A closed window lists nothing more: the loads that run stop reading.
    list_->CancelLoads();
}

// With checked rows, closing asks first: Yes writes them (and stays open when any file could
// not be written, or when the write was cancelled), No closes without writing, Cancel stays.
bool TNOKU_MAIN::ConfirmClose() {
    // Every checked row counts here, shown or not: closing would lose them all.
    const QList<int> checked = list_->CheckedRows(true);
    if (checked.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Information, tr("確認"),
                    tr("チェック付のファイルが %1 件あります。\n書き込んでから終了しますか?")
                        .arg(checked.size()),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return WriteRows(checked);
        case QMessageBox::No:
            return true;
        default:
            return false;
    }
}

// ---- Playing time, sorting, reloading and the list's context menu ----

void TNOKU_MAIN::SetUpListCommands() {
    connect(ui_->S_Reload, &QAction::triggered, this, &TNOKU_MAIN::S_ReloadClick);
    connect(ui_->S_Check, &QAction::triggered, this, &TNOKU_MAIN::S_CheckClick);
    connect(ui_->S_UnCheck, &QAction::triggered, this, &TNOKU_MAIN::S_UnCheckClick);

    // New rows go at the end, so the list is no longer in the order shown by the header.
    connect(rows_, &QAbstractItemModel::rowsInserted, this, [this] {
        if (ui_->ListView->header()->sortIndicatorSection() >= 0)
            ui_->ListView->header()->setSortIndicator(-1, Qt::AscendingOrder);
    });

    QHeaderView *header = ui_->ListView->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // A click sets the indicator (a second click on the same header reverses it).
    connect(header, &QHeaderView::sortIndicatorChanged, this, &TNOKU_MAIN::SortRows);

    listMenu_ = new QMenu(this);
    listMenu_->setObjectName(QStringLiteral("S_ListMenu"));
    // The menu holds the edit menu's own commands, with their captions and shortcuts.
    auto add = [this](QAction *action) {
        action->setShortcutVisibleInContextMenu(true);
        listMenu_->addAction(action);
    };
    add(ui_->S_S98Edit);
    add(ui_->S_Reload);
    add(ui_->S_Exec);
    listMenu_->addSeparator();
    add(ui_->S_Check);
    add(ui_->S_UnCheck);
    listMenu_->addSeparator();
    add(ui_->S_Delete);
    ui_->ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->ListView, &QWidget::customContextMenuRequested, this, &TNOKU_MAIN::ShowListMenu);
}

void TNOKU_MAIN::SortRows(int column, Qt::SortOrder order) {
    if (column < 0 || column >= FileListModel::ColumnCount)
        return;
    ui_->ListView->FlushAppendedRows();
    rows_->sort(column, order);
    const QModelIndex current = ui_->ListView->currentIndex();
    if (current.isValid())
        ui_->ListView->scrollTo(current);
}

void TNOKU_MAIN::S_ReloadClick() {
    ListController::Reload reload = list_->ReadAgain(list_->SelectedRows());
    if (reload.losesChanges &&
        !AskConfirmation(this, tr("変更は失われます。ファイルから再読込しますか?")))
        return;
    const std::vector<ListController::FileFailure> failures = list_->ApplyReload(std::move(reload));
    if (failures.size() == 1) {
        ShowErrorList(tr("%1を開けません").arg(FileListModel::FileNamePart(failures[0].path)),
                      {failures[0].reason});
    } else if (!failures.empty()) {
        QStringList lines;
        for (const auto &failure : failures)
            lines.push_back(QStringLiteral("%1: %2").arg(failure.path, failure.reason));
        ShowErrorList(tr("%1 件のファイルを開けませんでした").arg(int(failures.size())), lines);
    }
}

void TNOKU_MAIN::S_CheckClick() {
    list_->ChangeChecks(list_->SelectedRows(), ListController::CheckChange::Check);
}

void TNOKU_MAIN::S_UnCheckClick() {
    list_->ChangeChecks(list_->SelectedRows(), ListController::CheckChange::Uncheck);
}

void TNOKU_MAIN::ShowListMenu(const QPoint &position) {
    if (!ui_->ListView->indexAt(position).isValid())
        return;
    listMenu_->popup(ui_->ListView->viewport()->mapToGlobal(position));
}

// ---- Bulk work: tags from names, names from tags, the CSV round trip ----

// One error box owned by the window: caption "エラー", the error icon, the lines in the
// detailed text.
void TNOKU_MAIN::ShowErrorList(const QString &text, const QStringList &lines) {
    QMessageBox box(QMessageBox::Critical, tr("エラー"), text, QMessageBox::Ok, this);
    if (!lines.isEmpty())
        box.setDetailedText(lines.join(QLatin1Char('\n')));
    box.exec();
}

// ---- The filter, the columns, copying tags ----

// The filter box sits above the list; F3 and Ctrl+L go to it.
void TNOKU_MAIN::SetUpFilter() {
    // The view hides the rows the filter hides, as they are tested.
    connect(filter_, &ListFilter::shownChanged, this, [this](int first, int last) {
        for (int row = first; row <= last; ++row)
            if (ui_->ListView->isRowHidden(row, {}) == filter_->isMarkedShown(row))
                ui_->ListView->setRowHidden(row, {}, !filter_->isMarkedShown(row));
    });
    auto *bar = new FilterBar(ui_->ListView, ui_->ClientArea);
    filterBox_ = bar->box();
    ui_->ClientLayout->insertWidget(0, bar);
    setTabOrder(ui_->ListView, filterBox_);

    connect(filterBox_, &QLineEdit::textChanged, filter_, &ListFilter::setText);

    auto *focus = new QAction(tr("絞り込み"), this);
    focus->setObjectName(QStringLiteral("S_Filter"));
    focus->setShortcuts({QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_L)});
    connect(focus, &QAction::triggered, bar, &FilterBar::FocusBox);
    addAction(focus);
    ui_->ListView->setFocus();
}

// The header's menu shows or hides each column (see FileListView::SetUpColumns); the filter's
// plain words look only in the shown columns.
void TNOKU_MAIN::SetUpColumns() {
    connect(ui_->ListView, &FileListView::shownColumnsChanged, this,
            [this] { filter_->setSearchedColumns(ui_->ListView->ShownColumns()); });
    ui_->ListView->SetUpColumns();

    auto *selectAll = new QAction(tr("全て選択"), this);
    selectAll->setObjectName(QStringLiteral("S_SelectAll"));
    selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    connect(selectAll, &QAction::triggered, this, &TNOKU_MAIN::S_SelectAllClick);
    const QList<QAction *> edit = ui_->S_Edit->actions();
    const qsizetype after = edit.indexOf(ui_->S_ReverseCheckAll);
    ui_->S_Edit->insertAction(edit.value(after + 1), selectAll);
}

void TNOKU_MAIN::S_SelectAllClick() {
    ui_->ListView->selectAll();
}

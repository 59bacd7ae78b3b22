// SPDX-License-Identifier: MIT
// The main window's loading: the open dialogs, drops and the command line's paths, each one
// user action's load of the list controller, with its boxes.
#include "main_window.h"

#include "file_list_view.h"
#include "file_loading.h"
#include "filelist_model.h"
#include "list_controller.h"
#include "list_status.h"
#include "qt_path.h"
#include "row_path.h"
#include "shoperation.h"
#include "ui_main.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>

void TNOKU_MAIN::AddPath(const QString &path) {
    list_->LoadPaths({EncodeFileName(path)}, ui_->S_DirRecursive->isChecked());
}

// One user action's load. While subfolders are off, a folder among its paths that gave the
// list no file but has subfolders is offered with them, this once (with any other such
// folder); a load that finds no S98 file at all says so in the status bar.
void TNOKU_MAIN::LoadUserPaths(const QByteArrayList &paths) {
    int found = 0;
    bool cancelled = false;
    {
        ListController::LoadScope load(list_);
        const bool recursive = ui_->S_DirRecursive->isChecked();
        QByteArrayList unlisted;
        found = list_->LoadPaths(paths, recursive, &unlisted);
        if (!recursive && !unlisted.isEmpty() && !list_->LoadCancelled()) {
            const QByteArrayList folders = FoldersWithSubfolders(unlisted);
            if (!folders.isEmpty()) {
                QMessageBox box(
                    QMessageBox::Question, tr("確認"),
                    tr("このフォルダには S98 ファイルがありません。サブフォルダも検索しますか?"),
                    QMessageBox::Yes | QMessageBox::No, this);
                box.setObjectName(QStringLiteral("AskSubfolders"));
                box.setDefaultButton(QMessageBox::Yes);
                if (box.exec() == QMessageBox::Yes && !list_->LoadCancelled())
                    found += list_->LoadPaths(folders, true);
            }
        }
        cancelled = list_->LoadCancelled();
    }
    if (cancelled)
        return;
    if (found == 0)
        ui_->StatusBar->showMessage(tr("S98 ファイルが見つかりませんでした"), 10000);
    ui_->ListView->WidenColumnsToTexts();
}

// The box of a file a load could not load; during a user action's load it offers to collect
// the failures that follow into one box at its end.
void TNOKU_MAIN::ReportLoadFailure(const QString &path, bool inLoad) {
    QMessageBox box(QMessageBox::Critical, tr("エラー"),
                    tr("%1を開けません").arg(FileListModel::FileNamePart(path)), QMessageBox::Ok,
                    this);
    if (inLoad)
        box.setCheckBox(new QCheckBox(tr("このあとのエラーはまとめて表示する")));
    status_->Refresh();  // the status bar tells how far the load got while the box waits
    box.exec();
    if (inLoad && box.checkBox()->isChecked())
        list_->CollectLoadFailures();
}

void TNOKU_MAIN::S_OpenClick() {
    if (!openDialog_) {
        openDialog_ = new QFileDialog(this, tr("S98を開く"));
        openDialog_->setObjectName(QStringLiteral("OpenDialog"));
        openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
        openDialog_->setFileMode(QFileDialog::ExistingFiles);
        openDialog_->setNameFilters({QStringLiteral("s98 (*.s98)"), tr("全てのファイル (*.*)")});
        openDialog_->setDefaultSuffix(QStringLiteral("s98"));
    }
    openDialog_->selectNameFilter(QStringLiteral("s98 (*.s98)"));
    if (!openDialogFolder_.isEmpty())
        openDialog_->setDirectory(openDialogFolder_);
    if (openDialog_->exec() != QDialog::Accepted)
        return;
    const QStringList files = openDialog_->selectedFiles();
    if (files.isEmpty())
        return;
    openDialogFolder_ = FolderPart(files.first());
    shop_->FolderName = openDialogFolder_;
    LoadUserPaths(PathBytes(files));
}

void TNOKU_MAIN::S_OpenFolderClick() {
    if (!shop_->BrowseFolder())
        return;
    // The open dialog starts next in the chosen folder's parent ("/" for the root).
    const QString chosen = shop_->FolderName;
    openDialogFolder_ = chosen == QStringLiteral("/") ? chosen : FolderPart(chosen);
    LoadUserPaths({EncodeFileName(chosen)});
}

void TNOKU_MAIN::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TNOKU_MAIN::dragMoveEvent(QDragMoveEvent *event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TNOKU_MAIN::dropEvent(QDropEvent *event) {
    // By the bytes of each path: a name that is not UTF-8 is dropped as it is.
    QByteArrayList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.push_back(LocalFilePath(url));
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // The drop is finished at once so the program the files came from is not kept waiting;
    // the paths are loaded, in order, right after.
    QTimer::singleShot(0, this, [this, paths] { WMDropFiles(paths); });
}

void TNOKU_MAIN::OpenPaths(const QByteArrayList &paths) {
    WMDropFiles(paths);
}

void TNOKU_MAIN::WMDropFiles(const QByteArrayList &paths) {
    LoadUserPaths(paths);
}

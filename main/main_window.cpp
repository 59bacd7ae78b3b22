// SPDX-License-Identifier: MIT
#include "main_window.h"

#include "multi_edit.h"

#include "about.h"
#include "background_write.h"
#include "check_counter.h"
#include "csv_file_dialog.h"
#include "dialog_common.h"
#include "edit.h"
#include "file_list_view.h"
#include "file_loading.h"
#include "filelist_model.h"
#include "fill.h"
#include "frame_extents.h"
#include "length_reader.h"
#include "list_filter.h"
#include "list_history.h"
#include "name_from_tag.h"
#include "row_io.h"
#include "row_loader.h"
#include "row_tags.h"
#include "s98v3.h"
#include "safe_file.h"
#include "settings.h"
#include "settings_path.h"
#include "shell.h"
#include "shoperation.h"
#include "tag_from_name.h"
#include "text_window.h"
#include "ui_main.h"
#include "window_bounds.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressDialog>
#include <QSaveFile>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

TNOKU_MAIN *NOKU_MAIN = nullptr;

namespace {
// The filter box. Enter and Esc are its own while it has the focus, before the window's
// shortcuts (Enter would open the edit dialog): Enter gives the focus to the list, Esc empties
// the box first.
class FilterBox : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;
    std::function<void()> toList;

  protected:
    bool event(QEvent *event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                event->accept();
                return true;
            }
        }
        return QLineEdit::event(event);
    }
    void keyPressEvent(QKeyEvent *event) override {
        switch (event->key()) {
            case Qt::Key_Escape:
                clear();
                [[fallthrough]];
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (toList)
                    toList();
                return;
            default:
                QLineEdit::keyPressEvent(event);
        }
    }
};

constexpr int DesignedColumnWidths[FileListModel::ColumnCount] = {
    120, 50, 50, 120, 120, 120, 120, 120, 80, 50, 60, 50, 50, 60, 60};

// The folder part of a path: its text up to and including the last separator.
QString FolderPart(const QString &path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}
}  // namespace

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
    shop_->Flags = 65;

    rows_ = new FileListModel(this);
    ui_->ListView->setModel(rows_);
    ui_->ListView->header()->setStretchLastSection(false);
    // The selection stays visible when the list loses the focus.
    QPalette palette = ui_->ListView->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    ui_->ListView->setPalette(palette);
    ApplyDesignedColumnWidths();

    ui_->StatusBar->setSizeGripEnabled(false);
    // The status texts keep a margin from the window's edges.
    ui_->StatusBar->setContentsMargins(6, 0, 6, 0);
    SetUpStatusBar();
    setAcceptDrops(true);
    setWindowTitle(ApplicationTitle());
    ConnectMenu();
    SetUpListCommands();
    SetUpBulkCommands();
    SetUpHistory();
    SetUpFilter();
    SetUpColumns();
    SetUpTagCopy();
}

TNOKU_MAIN::~TNOKU_MAIN() = default;

// 元に戻す and やり直し head the edit menu, greyed while there is nothing to undo or redo.
void TNOKU_MAIN::SetUpHistory() {
    history_ = new ListHistory(rows_, ui_->ListView->selectionModel(), this);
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

void TNOKU_MAIN::ApplyDesignedColumnWidths() {
    for (int column = 0; column < FileListModel::ColumnCount; ++column)
        ui_->ListView->setColumnWidth(column, DesignedColumnWidths[column]);
}

// ---- Loading ----

// One user action that adds paths: a drop (of any number of paths), the open dialog's files,
// a chosen folder, or the paths of the command line. While it lasts the status bar shows how
// many files it has looked at, and once the user has asked for it, the files it cannot open
// are collected and reported in one box at its end. A load started while another runs (a
// drop during a folder load) is a load of its own.
struct TNOKU_MAIN::Load {
    Load *outer = nullptr;
    int handled = 0;
    bool collectFailures = false;
    bool cancelled = false;  // the window was closed: nothing more is listed
    // The innermost listing of the load's files, the one whose rows go into the list now.
    const void *listing = nullptr;
    QStringList failures;
};

class TNOKU_MAIN::LoadScope {
  public:
    explicit LoadScope(TNOKU_MAIN *window) : window_(window) {
        load_.outer = window->load_;
        window->load_ = &load_;
        window->RefreshStatus();
    }
    ~LoadScope() {
        window_->load_ = load_.outer;
        window_->RefreshStatus();
        if (!load_.failures.isEmpty())
            window_->ShowErrorList(
                TNOKU_MAIN::tr("%1 件のファイルを開けませんでした").arg(load_.failures.size()),
                load_.failures);
    }
    LoadScope(const LoadScope &) = delete;
    LoadScope &operator=(const LoadScope &) = delete;

  private:
    TNOKU_MAIN *window_;
    Load load_;
};

void TNOKU_MAIN::SetUpStatusBar() {
    countLabel_ = new QLabel(ui_->StatusBar);
    countLabel_->setObjectName(QStringLiteral("L_Count"));
    // Permanent, so that a passing message (what an import changed) never hides the counts.
    ui_->StatusBar->addPermanentWidget(countLabel_);
    loadingLabel_ = new QLabel(ui_->StatusBar);
    loadingLabel_->setObjectName(QStringLiteral("L_Loading"));
    ui_->StatusBar->addPermanentWidget(loadingLabel_);
    loadingLabel_->hide();
    counts_ = new CheckCounter(rows_, this);
    connect(counts_, &CheckCounter::changed, this, &TNOKU_MAIN::ShowLoadProgress);
    statusRefresh_ = new QTimer(this);
    statusRefresh_->setSingleShot(true);
    connect(statusRefresh_, &QTimer::timeout, this, &TNOKU_MAIN::RefreshStatus);
    RefreshStatus();
}

// Repainting the status bar for every file would make a load ten times slower: the texts are
// refreshed once per turn of the event loop, and ten times a second while a load runs.
void TNOKU_MAIN::ShowLoadProgress() {
    if (!statusRefresh_->isActive())
        statusRefresh_->start(load_ ? 100 : 0);
}

void TNOKU_MAIN::RefreshStatus() {
    statusRefresh_->stop();
    if (filter_ && filter_->isActive())
        countLabel_->setText(tr("表示 %1 / 全 %2 ファイル / チェック %3")
                                 .arg(filter_->shownCount())
                                 .arg(counts_->rows())
                                 .arg(counts_->checked()));
    else
        countLabel_->setText(
            tr("%1 ファイル / チェック %2").arg(counts_->rows()).arg(counts_->checked()));
    if (load_)
        loadingLabel_->setText(tr("読み込み中 %1").arg(load_->handled));
    loadingLabel_->setVisible(load_ != nullptr);
}

void TNOKU_MAIN::AddPath(const QString &path) {
    LoadPaths({path});
}

bool TNOKU_MAIN::IsListed(const QString &path) const {
    return rows_->containsPath(path);
}

namespace {
// Runs `work` on a thread of its own while the window's events go on, and returns once it is
// done.
void RunBesideWindow(const std::function<void()> &work) {
    QEventLoop loop;
    std::thread thread([&] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    thread.join();
}

// How often read rows are handed to the list, and how long and how many rows one turn of the
// window may spend listing them (adding a row to the list costs more than taking it), so the
// window repaints and answers throughout a long load.
constexpr int DeliverIntervalMs = 25;
constexpr qint64 DeliverBudgetMs = 8;
constexpr std::size_t DeliverRowsPerTurn = 256;
}  // namespace

// The paths are looked at and folders listed beside the window; then the files are read on a
// pool of threads and listed in their order, in batches. Other handlers run meanwhile (even
// one that clears the list, starts another load or closes the window); the load keeps only
// its own list of paths, never row indices.
void TNOKU_MAIN::LoadPaths(const QStringList &paths) {
    // A path added by itself, outside any user action, is a load of its own.
    std::optional<LoadScope> ownLoad;
    if (!load_)
        ownLoad.emplace(this);
    Load *load = load_;
    const bool recursive = ui_->S_DirRecursive->isChecked();
    std::vector<LoadItem> items;
    RunBesideWindow([&] { items = ExpandPaths(paths, recursive); });
    // A file already listed is not read again; its turn is only counted.
    const std::size_t before = items.size();
    std::erase_if(items, [this](const LoadItem &item) { return IsListed(item.path); });
    load->handled += int(before - items.size());
    if (items.empty() || load->cancelled) {
        ui_->ListView->FlushAppendedRows();
        return;
    }

    QEventLoop loop;
    const void *outerListing = std::exchange(load->listing, &loop);
    bool delivering = false;
    std::optional<RowLoader> loader;
    // Rows go into the list in batches; a row that cannot be loaded ends the batch before
    // its box comes up, so the list shows every row before it.
    std::vector<FileRow> batch;
    QSet<QString> batchPaths;
    auto appendBatch = [&] {
        rows_->appendRows(std::move(batch));
        batch.clear();
        batchPaths.clear();
    };
    std::function<void()> deliver = [&] {
        // An error box of this load, or a load started inside it, holds the rows back, so
        // each load lists its files in their order.
        if (!loader || delivering || load_ != load || load->listing != &loop)
            return;
        delivering = true;
        QElapsedTimer spent;
        spent.start();
        bool more = false;
        while (!load->cancelled) {
            if (spent.elapsed() >= DeliverBudgetMs || batch.size() >= DeliverRowsPerTurn) {
                more = true;
                break;
            }
            std::optional<RowLoader::Loaded> next = loader->TakeNext();
            if (!next)
                break;
            // Listed meanwhile (twice in one drop, or by another load): not added again.
            if (!IsListed(next->path) && !batchPaths.contains(next->path)) {
                if (next->row) {
                    batchPaths.insert(next->path);
                    batch.push_back(std::move(*next->row));
                } else {
                    appendBatch();
                    ReportLoadFailure(next->path);
                }
            }
            ++load->handled;
        }
        appendBatch();
        ShowLoadProgress();
        delivering = false;
        if (load->cancelled || loader->Done())
            loop.quit();
        else if (more)  // the next batch after the window's pending events
            QMetaObject::invokeMethod(&loop, deliver, Qt::QueuedConnection);
    };
    QTimer tick;
    tick.setInterval(DeliverIntervalMs);
    connect(&tick, &QTimer::timeout, &loop, deliver);
    loader.emplace(std::move(items), [&loop, deliver] {
        QMetaObject::invokeMethod(&loop, deliver, Qt::QueuedConnection);
    });
    tick.start();
    loop.exec();
    // The loop also ends when the program quits: the files not listed yet are dropped.
    loader.reset();
    load->listing = outerListing;
    ui_->ListView->FlushAppendedRows();
    QCoreApplication::processEvents();
}

void TNOKU_MAIN::ReportLoadFailure(const QString &path) {
    Load *load = load_;
    if (load && load->collectFailures) {
        load->failures.push_back(path);
        return;
    }
    QMessageBox box(QMessageBox::Critical, tr("エラー"),
                    tr("%1を開けません").arg(FileListModel::FileNamePart(path)), QMessageBox::Ok,
                    this);
    if (load)
        box.setCheckBox(new QCheckBox(tr("このあとのエラーはまとめて表示する")));
    RefreshStatus();  // the status bar tells how far the load got while the box waits
    box.exec();
    if (load && box.checkBox()->isChecked())
        load->collectFailures = true;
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
    LoadScope load(this);
    LoadPaths(files);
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
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // The drop is finished at once so the program the files came from is not kept waiting;
    // the paths are loaded, in order, right after.
    QTimer::singleShot(0, this, [this, paths] { WMDropFiles(paths); });
}

void TNOKU_MAIN::OpenPaths(const QStringList &paths) {
    WMDropFiles(paths);
}

void TNOKU_MAIN::WMDropFiles(const QStringList &paths) {
    LoadScope load(this);
    LoadPaths(paths);
}

// ---- Writing ----

QList<int> TNOKU_MAIN::CheckedRows(bool all) const {
    QList<int> rows;
    for (int row = 0; row < rows_->count(); ++row)
        if (rows_->isChecked(row) && (all || filter_->isShown(row)))
            rows.push_back(row);
    return rows;
}

// Writes the rows in order; a row whose file was written loses its check, a row that failed
// keeps it and is reported in one box at the end. The rows cannot change during the write: a
// long one is modal. False when cancelled or when any file failed.
bool TNOKU_MAIN::WriteRows(const QList<int> &rows) {
    std::vector<FileRow> copies;
    copies.reserve(rows.size());
    for (const int row : rows)
        copies.push_back(rows_->row(row));
    QStringList failures;
    QString folderFailure;
    const int done = WriteRowFiles(
        this, std::move(copies),
        [&](int position, bool written, const QString &reason) {
            const int row = rows[position];
            if (written) {
                rows_->setChecked(row, false);
                rows_->markWritten(row);
            } else {
                failures.push_back(QStringLiteral("%1: %2").arg(
                    rows_->subItem(row, FileRow::PathSubItem), reason));
            }
        },
        &folderFailure);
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
    return done == rows.size() && failures.isEmpty();
}

void TNOKU_MAIN::NothingToWrite() {
    ui_->StatusBar->showMessage(tr("書き込むファイルがありません"), 10000);
}

void TNOKU_MAIN::S_WriteNowPosClick() {
    const QModelIndex current = ui_->ListView->currentIndex();
    if (!current.isValid() || !rows_->isChecked(current.row())) {
        NothingToWrite();
        return;
    }
    WriteRows({current.row()});
}

void TNOKU_MAIN::S_WriteCheckAllClick() {
    if (CheckedRows().isEmpty()) {
        NothingToWrite();
        return;
    }
    if (!AskConfirmation(this, tr("チェック付のファイルをまとめて書き込みします\nよろしいですか?")))
        return;
    WriteRows(CheckedRows());
}

void TNOKU_MAIN::S_WriteAllClick() {
    const QList<int> rows = ShownRows();
    if (rows.isEmpty()) {
        NothingToWrite();
        return;
    }
    if (!AskConfirmation(this,
                         tr("チェックの有無に関係無くリスト中のS98全部に対してまとめて書き込み"
                            "します\nよろしいですか?")))
        return;
    WriteRows(rows);
}

// ---- List and shell commands ----

void TNOKU_MAIN::S_OpenFolderClick() {
    if (!shop_->BrowseFolder())
        return;
    // The open dialog starts next in the chosen folder's parent ("/" for the root).
    const QString chosen = shop_->FolderName;
    openDialogFolder_ = chosen == QStringLiteral("/") ? chosen : FolderPart(chosen);
    LoadScope load(this);
    LoadPaths({chosen});
}

void TNOKU_MAIN::S_ExitClick() {
    close();
}

void TNOKU_MAIN::S_ExecClick() {
    const QModelIndex current = ui_->ListView->currentIndex();
    if (!current.isValid())
        return;
    if (ui_->S_Top->isChecked())
        S_TopClick();
    OpenUrl(QUrl::fromLocalFile(rows_->subItem(current.row(), FileRow::PathSubItem)));
}

void TNOKU_MAIN::S_CheckAllClick() {
    ListStep step(history_);
    for (int row : ShownRows())
        rows_->setChecked(row, true);
}

void TNOKU_MAIN::S_UnCheckAllClick() {
    ListStep step(history_);
    for (int row : ShownRows())
        rows_->setChecked(row, false);
}

void TNOKU_MAIN::S_ReverseCheckAllClick() {
    ListStep step(history_);
    for (int row : ShownRows())
        rows_->setChecked(row, !rows_->isChecked(row));
}

void TNOKU_MAIN::S_DeleteClick() {
    ListStep step(history_);
    QList<int> selected = SelectedRows();
    std::sort(selected.begin(), selected.end(), std::greater<int>());
    // Runs of neighbouring rows go in one removal, from the last row up.
    for (qsizetype i = 0; i < selected.size();) {
        qsizetype j = i + 1;
        while (j < selected.size() && selected[j] == selected[j - 1] - 1)
            ++j;
        rows_->removeRows(selected[j - 1], int(j - i));
        i = j;
    }
}

void TNOKU_MAIN::S_DeleteAllClick() {
    if (!AskConfirmation(this, tr("リストを初期化します\nよろしいですか?")))
        return;
    ListStep step(history_);
    rows_->clearRows();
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
    const QList<int> selected = SelectedRows();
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
    TNOKU_EDIT dialog(this, ui_->ListView, rows_, history_);
    dialog.move(pos());
    dialog.exec();
}

void TNOKU_MAIN::S_S98FillClick() {
    if (rows_->count() == 0)
        return;
    if (ui_->S_Top->isChecked())
        S_TopClick();
    TNOKU_FILL dialog(this, ui_->ListView, rows_, history_);
    dialog.move(pos());
    dialog.exec();
}

void TNOKU_MAIN::S_AboutClick() {
    TNOKU_ABOUT dialog(this);
    dialog.move(pos());
    dialog.exec();
}

// ---- Settings and window state ----

// The settings are read when the window is first shown, just before the window system sees
// it, so it comes up at its saved place and size. Switching always-on-top shows the window
// again; the settings are read only once.
void TNOKU_MAIN::setVisible(bool visible) {
    if (visible && !settingsRead_) {
        settingsRead_ = true;
        FormShow();
    }
    QMainWindow::setVisible(visible);
}

// Saved bounds on no screen, or smaller than the window can be, give the first run's bounds
// moved fully onto the primary screen.
QRect TNOKU_MAIN::UsableBounds(const QRect &stored) const {
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.push_back(screen->geometry());
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QRect available = primary ? primary->availableGeometry() : stored;
    return UsableOuterBounds(stored, screens, available, minimumSizeHint(),
                             Settings().bounds.size());
}

void TNOKU_MAIN::closeEvent(QCloseEvent *event) {
    if (!ConfirmClose()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    // A closed window lists nothing more: the loads that run stop reading.
    for (Load *load = load_; load; load = load->outer)
        load->cancelled = true;
}

// With checked rows, closing asks first: Yes writes them (and stays open when any file could
// not be written, or when the write was cancelled), No closes without writing, Cancel stays.
bool TNOKU_MAIN::ConfirmClose() {
    // Every checked row counts here, shown or not: closing would lose them all.
    const QList<int> checked = CheckedRows(true);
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

void TNOKU_MAIN::FormShow() {
    LoadSettings();
}

void TNOKU_MAIN::FormClose() {
    SaveSettings();
}

void TNOKU_MAIN::LoadSettings() {
    const QString path = SettingsFilePath();
    const std::optional<Settings> settings = Settings::Read(path);
    if (!settings) {
        // The window keeps its designed size and columns; the box comes once the window is up.
        QTimer::singleShot(0, this, [this, path] {
            QMessageBox box(QMessageBox::Critical, ApplicationTitle(),
                            tr("設定ファイル %1 を読み込めません").arg(path), QMessageBox::Ok,
                            this);
            box.exec();
        });
        return;
    }
    RestoreOuterBounds(this, UsableBounds(settings->bounds));
    openDialogFolder_ = settings->folder;
    ui_->S_DirRecursive->setChecked(settings->recursive);
    for (int column = 0; column < FileListModel::ColumnCount; ++column)
        ui_->ListView->setColumnWidth(column, settings->columnWidths[column]);
    namePattern_ = settings->namePattern;
    renamePattern_ = settings->renamePattern;
    ApplyColumnLayout(settings->columnOrder, settings->hiddenColumns);
    filterBox_->setText(settings->filter);
    lock_.Acquire();
}

void TNOKU_MAIN::SaveSettings() {
    Settings settings;
    // The outer bounds: the window grown by the frame the window manager draws now (the
    // frame Qt measured once may be stale: a maximized window loses its borders). A
    // minimized window saves its restored bounds; a maximized one its maximized bounds,
    // so the next start shows a normal window of that size.
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const QMargins margins =
        CurrentFrameExtents(windowHandle())
            .value_or(QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                               frame.right() - inner.right(), frame.bottom() - inner.bottom()));
    settings.bounds = (isMinimized() ? normalGeometry() : inner).marginsAdded(margins);
    settings.folder = openDialogFolder_;
    settings.recursive = ui_->S_DirRecursive->isChecked();
    // A hidden column keeps the width it had when shown.
    for (int column = 0; column < FileListModel::ColumnCount; ++column)
        settings.columnWidths[column] = ui_->ListView->header()->isSectionHidden(column)
                                            ? hiddenWidths_[column]
                                            : ui_->ListView->columnWidth(column);
    settings.namePattern = namePattern_;
    settings.renamePattern = renamePattern_;
    settings.filter = filterBox_->text();
    QHeaderView *header = ui_->ListView->header();
    settings.hiddenColumns.clear();
    for (int visual = 0; visual < FileListModel::ColumnCount; ++visual) {
        const int column = header->logicalIndex(visual);
        settings.columnOrder[visual] = column;
    }
    for (int column = 0; column < FileListModel::ColumnCount; ++column)
        if (header->isSectionHidden(column))
            settings.hiddenColumns.push_back(column);
    // A settings file that cannot be written is left as it was, without a message.
    settings.Write(SettingsFilePath());
    lock_.Release();
}

void TNOKU_MAIN::S_TopClick() {
    const bool on = ui_->S_Top->isChecked();
    const QRect bounds = geometry();
    const bool visible = isVisible();
    // Changing the window's flags hides it: it comes back at the same place.
    setWindowFlag(Qt::WindowStaysOnTopHint, !on);
    setGeometry(bounds);
    if (visible)
        show();
    ui_->S_Top->setChecked(!on);
}

void TNOKU_MAIN::S_OptionClick() {
    ui_->S_DirRecursive->setChecked(!ui_->S_DirRecursive->isChecked());
}

// ---- Playing time, sorting, reloading and the list's context menu ----

void TNOKU_MAIN::SetUpListCommands() {
    connect(ui_->S_Reload, &QAction::triggered, this, &TNOKU_MAIN::S_ReloadClick);
    connect(ui_->S_Check, &QAction::triggered, this, &TNOKU_MAIN::S_CheckClick);
    connect(ui_->S_UnCheck, &QAction::triggered, this, &TNOKU_MAIN::S_UnCheckClick);

    lengths_ = new LengthReader(this);
    connect(lengths_, &LengthReader::measured, rows_,
            [this](const std::vector<MeasuredLength> &lengths) { rows_->applyLengths(lengths); });
    connect(rows_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { RowsListed(first, last); });
    connect(rows_, &QAbstractItemModel::modelReset, lengths_, &LengthReader::CancelAll);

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

void TNOKU_MAIN::RowsListed(int first, int last) {
    // A loaded row comes with its playing time; only rows without one are measured.
    for (int row = first; row <= last; ++row)
        if (rows_->row(row).length.state == RowLength::NotMeasured)
            lengths_->Enqueue(rows_->row(row).id, rows_->subItem(row, FileRow::PathSubItem));
    // New rows go at the end, so the list is no longer in the order shown by the header.
    if (ui_->ListView->header()->sortIndicatorSection() >= 0)
        ui_->ListView->header()->setSortIndicator(-1, Qt::AscendingOrder);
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

QList<int> TNOKU_MAIN::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex &index : ui_->ListView->selectionModel()->selectedRows())
        if (filter_->isShown(index.row()))
            rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<int> TNOKU_MAIN::ShownRows() const {
    return filter_->shownRows();
}

void TNOKU_MAIN::S_ReloadClick() {
    // The files are read first: rows whose values differ from their files (changed in the list
    // and not yet written; a check alone does not count) are lost only when the user agrees.
    std::vector<std::pair<quint64, std::optional<FileRow>>> loaded;
    bool losesChanges = false;
    for (int row : SelectedRows()) {
        std::optional<FileRow> fresh = LoadFileRow(rows_->subItem(row, FileRow::PathSubItem));
        losesChanges = losesChanges || (fresh && TagDiffers(rows_->row(row), *fresh));
        loaded.emplace_back(rows_->row(row).id, std::move(fresh));
    }
    if (losesChanges && !AskConfirmation(this, tr("変更は失われます。ファイルから再読込しますか?")))
        return;
    ListStep step(history_);
    // Rows are held by their ids: while an error box is up other commands may sort, delete
    // or reload rows.
    for (auto &[id, fresh] : loaded) {
        const int row = rows_->indexOfId(id);
        if (row < 0)
            continue;
        const QString path = rows_->subItem(row, FileRow::PathSubItem);
        if (!fresh) {
            ShowErrorList(tr("%1を開けません").arg(FileListModel::FileNamePart(path)), {});
            continue;
        }
        fresh->walkedFrom = rows_->row(row).walkedFrom;  // reached as before
        rows_->replaceRow(row, std::move(*fresh));
    }
}

void TNOKU_MAIN::S_CheckClick() {
    ListStep step(history_);
    for (int row : SelectedRows())
        rows_->setChecked(row, true);
}

void TNOKU_MAIN::S_UnCheckClick() {
    ListStep step(history_);
    for (int row : SelectedRows())
        rows_->setChecked(row, false);
}

void TNOKU_MAIN::ShowListMenu(const QPoint &position) {
    if (!ui_->ListView->indexAt(position).isValid())
        return;
    listMenu_->popup(ui_->ListView->viewport()->mapToGlobal(position));
}

// ---- Bulk work: tags from names, names from tags, the CSV round trip ----

void TNOKU_MAIN::SetUpBulkCommands() {
    // The CSV commands are a group of their own between the write commands and the exit.
    ui_->S_File->insertSeparator(ui_->S_ExportCsv)->setObjectName(QStringLiteral("N_06"));
    connect(ui_->S_TagFromName, &QAction::triggered, this, &TNOKU_MAIN::S_TagFromNameClick);
    connect(ui_->S_NameFromTag, &QAction::triggered, this, &TNOKU_MAIN::S_NameFromTagClick);
    connect(ui_->S_ExportCsv, &QAction::triggered, this, &TNOKU_MAIN::S_ExportCsvClick);
    connect(ui_->S_ImportCsv, &QAction::triggered, this, &TNOKU_MAIN::S_ImportCsvClick);
}

// One error box owned by the window: caption "エラー", the error icon, the lines in the
// detailed text.
void TNOKU_MAIN::ShowErrorList(const QString &text, const QStringList &lines) {
    QMessageBox box(QMessageBox::Critical, tr("エラー"), text, QMessageBox::Ok, this);
    if (!lines.isEmpty())
        box.setDetailedText(lines.join(QLatin1Char('\n')));
    box.exec();
}

// With no row selected the two pattern commands only say what they need.
void TNOKU_MAIN::S_TagFromNameClick() {
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) {
        ui_->StatusBar->showMessage(tr("行を選択してください"), 10000);
        return;
    }
    if (ui_->S_Top->isChecked())
        S_TopClick();
    ListStep step(history_);
    TNOKU_TAGFROMNAME dialog(this, rows_, rows, namePattern_);
    dialog.move(pos());
    if (dialog.exec() == QDialog::Accepted)
        namePattern_ = dialog.pattern();
}

void TNOKU_MAIN::S_NameFromTagClick() {
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) {
        ui_->StatusBar->showMessage(tr("行を選択してください"), 10000);
        return;
    }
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
        if (rows_->row(row).length.state == RowLength::NotMeasured)
            lengths_->Enqueue(rows_->row(row).id, rows_->subItem(row, FileRow::PathSubItem));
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
    const QList<int> shown = ShownRows();
    if (!ExportCsvFile(*rows_, path, &error, &shown)) {
        ShowErrorList(tr("%1に書き出せません").arg(name), {path + QStringLiteral(": ") + error});
        return;
    }
    ui_->StatusBar->showMessage(
        tr("%1 ファイルを %2 に書き出しました").arg(shown.size()).arg(name), 10000);
}

void TNOKU_MAIN::S_ImportCsvClick() {
    const QString path = AskCsvFile(this, CsvFileAction::Import, CsvStartFolder());
    if (path.isEmpty())
        return;
    csvFolder_ = FolderPart(path);
    const QString name = FileListModel::FileNamePart(path);
    QString error;
    std::optional<CsvImportResult> result;
    {
        ListStep step(history_);
        result = ImportCsvFile(*rows_, path, &error);
    }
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

// ---- The filter, the columns, copying tags ----

// The filter box sits above the list; F3 and Ctrl+L go to it.
void TNOKU_MAIN::SetUpFilter() {
    filter_ = new ListFilter(ui_->ListView, rows_, this);
    auto *bar = new QWidget(ui_->ClientArea);
    bar->setObjectName(QStringLiteral("FilterBar"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 2, 4, 2);
    auto *label = new QLabel(tr("絞り込み"), bar);
    label->setObjectName(QStringLiteral("L_Filter"));
    auto *box = new FilterBox(bar);
    box->toList = [this] { ui_->ListView->setFocus(Qt::ShortcutFocusReason); };
    filterBox_ = box;
    filterBox_->setObjectName(QStringLiteral("E_Filter"));
    filterBox_->setAccessibleName(tr("絞り込み"));
    filterBox_->setClearButtonEnabled(true);
    label->setBuddy(filterBox_);
    layout->addWidget(label);
    layout->addWidget(filterBox_, 1);
    ui_->ClientLayout->insertWidget(0, bar);
    setTabOrder(ui_->ListView, filterBox_);

    connect(filterBox_, &QLineEdit::textChanged, filter_, &ListFilter::setText);
    connect(filter_, &ListFilter::changed, this, &TNOKU_MAIN::ShowLoadProgress);

    auto *focus = new QAction(tr("絞り込み"), this);
    focus->setObjectName(QStringLiteral("S_Filter"));
    focus->setShortcuts({QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_L)});
    connect(focus, &QAction::triggered, this, [this] {
        filterBox_->setFocus(Qt::ShortcutFocusReason);
        filterBox_->selectAll();
    });
    addAction(focus);
    ui_->ListView->setFocus();
}

// The header's menu shows or hides each column; the columns can be dragged to a new place.
void TNOKU_MAIN::SetUpColumns() {
    QHeaderView *header = ui_->ListView->header();
    header->setSectionsMovable(true);
    header->setFirstSectionMovable(true);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, &TNOKU_MAIN::ShowHeaderMenu);

    headerMenu_ = new QMenu(this);
    headerMenu_->setObjectName(QStringLiteral("S_HeaderMenu"));
    for (int column = 0; column < FileListModel::ColumnCount; ++column) {
        QAction *action = headerMenu_->addAction(
            rows_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        action->setObjectName(QStringLiteral("S_Column%1").arg(column));
        action->setCheckable(true);
        action->setChecked(true);
        connect(action, &QAction::triggered, this, [this, column](bool shown) {
            QHeaderView *header = ui_->ListView->header();
            if (!shown)
                hiddenWidths_[column] = header->sectionSize(column);
            header->setSectionHidden(column, !shown);
            if (shown && header->sectionSize(column) <= 0)
                header->resizeSection(column, std::max(hiddenWidths_[column], 20));
            filter_->columnsChanged();
            SyncHeaderMenu();
        });
    }
    headerMenu_->addSeparator();
    QAction *reset = headerMenu_->addAction(tr("既定に戻す"));
    reset->setObjectName(QStringLiteral("S_ResetColumns"));
    connect(reset, &QAction::triggered, this, &TNOKU_MAIN::S_ResetColumnsClick);

    auto *selectAll = new QAction(tr("全て選択"), this);
    selectAll->setObjectName(QStringLiteral("S_SelectAll"));
    selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    connect(selectAll, &QAction::triggered, this, &TNOKU_MAIN::S_SelectAllClick);
    const QList<QAction *> edit = ui_->S_Edit->actions();
    const qsizetype after = edit.indexOf(ui_->S_ReverseCheckAll);
    ui_->S_Edit->insertAction(edit.value(after + 1), selectAll);

    ApplyColumnLayout(Settings::DefaultColumnOrder(), {});
}

void TNOKU_MAIN::ShowHeaderMenu(const QPoint &position) {
    SyncHeaderMenu();
    headerMenu_->popup(ui_->ListView->header()->viewport()->mapToGlobal(position));
}

// Each column's item is checked while the column is shown.
void TNOKU_MAIN::SyncHeaderMenu() {
    QHeaderView *header = ui_->ListView->header();
    const QList<QAction *> actions = headerMenu_->actions();
    int shown = 0;
    for (int column = 0; column < FileListModel::ColumnCount; ++column)
        shown += !header->isSectionHidden(column);
    for (int column = 0; column < FileListModel::ColumnCount; ++column) {
        const bool visible = !header->isSectionHidden(column);
        actions[column]->setChecked(visible);
        // The last shown column stays: a list without columns could not get them back.
        actions[column]->setEnabled(!visible || shown > 1);
    }
}

// `order` holds every column once, in shown order.
void TNOKU_MAIN::ApplyColumnLayout(const std::array<int, 15> &order,
                                   const std::vector<int> &hidden) {
    QHeaderView *header = ui_->ListView->header();
    for (int column = 0; column < FileListModel::ColumnCount; ++column)
        if (header->isSectionHidden(column)) {
            header->setSectionHidden(column, false);
            header->resizeSection(column, std::max(hiddenWidths_[column], 20));
        }
    for (int visual = 0; visual < FileListModel::ColumnCount; ++visual)
        header->moveSection(header->visualIndex(order[visual]), visual);
    for (int column : hidden) {
        hiddenWidths_[column] = header->sectionSize(column);
        header->setSectionHidden(column, true);
    }
    if (filter_)
        filter_->columnsChanged();
    SyncHeaderMenu();
}

void TNOKU_MAIN::S_ResetColumnsClick() {
    ApplyColumnLayout(Settings::DefaultColumnOrder(), {});
    ApplyDesignedColumnWidths();
}

void TNOKU_MAIN::S_SelectAllClick() {
    ui_->ListView->selectAll();
}

// Ctrl+Shift+C and Ctrl+Shift+V copy the focused row's tag and set it on the selected rows.
void TNOKU_MAIN::SetUpTagCopy() {
    auto add = [this](const char *name, const QString &caption, QKeySequence key,
                      void (TNOKU_MAIN::*slot)()) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        ui_->S_Edit->insertAction(ui_->S_Exec, action);
        listMenu_->insertAction(ui_->S_Reload, action);
        action->setShortcutVisibleInContextMenu(true);
        return action;
    };
    add("S_CopyTag", tr("タグをコピー"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
        &TNOKU_MAIN::S_CopyTagClick);
    add("S_PasteTag", tr("タグを貼り付け"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
        &TNOKU_MAIN::S_PasteTagClick);
}

// The clipboard gets one line: the nine values in field order and the character set ("ANSI",
// "UTF-8", or nothing for a row without a tag), separated by tabs. A line break in a value is
// written as "↵", as the list shows it, and a tab as a space, so the line stays one line of
// ten cells.
void TNOKU_MAIN::S_CopyTagClick() {
    const QModelIndex current = ui_->ListView->currentIndex();
    if (!current.isValid() || !filter_->isShown(current.row()))
        return;
    const RowTag &tag = rows_->tag(current.row());
    QStringList cells;
    for (const QString &value : tag.values)
        cells.push_back(ShownLine(value).replace(QLatin1Char('\t'), QLatin1Char(' ')));
    cells.push_back(tag.hasTag ? QString::fromLatin1(CharsetName(tag.charset)) : QString());
    QGuiApplication::clipboard()->setText(cells.join(QLatin1Char('\t')));
    ui_->StatusBar->showMessage(tr("タグをコピーしました"), 10000);
}

// Takes the clipboard's first line: nine cells (values) or ten (values and character set). A
// character set that is not "ANSI" or "UTF-8" leaves each row's own; other text is refused.
void TNOKU_MAIN::S_PasteTagClick() {
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) {
        ui_->StatusBar->showMessage(tr("行を選択してください"), 10000);
        return;
    }
    QString text = QGuiApplication::clipboard()->text();
    text = text.left(text.indexOf(QLatin1Char('\n')));
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    const QStringList cells = text.split(QLatin1Char('\t'));
    if (cells.size() != TagTextFieldCount && cells.size() != TagTextFieldCount + 1) {
        ui_->StatusBar->showMessage(tr("クリップボードにタグがありません"), 10000);
        return;
    }
    TagValues values;
    for (int field = 0; field < TagTextFieldCount; ++field)
        values[field] = FromShownLine(cells[field]).toStdString();
    std::optional<TagCharset> charset;
    if (cells.size() > TagTextFieldCount)
        charset = ParseCharsetName(cells[TagTextFieldCount].trimmed().toStdString());
    ListStep step(history_);
    for (int row : rows)
        if (SetRowTagValues(*rows_, row, values, charset))
            rows_->setChecked(row, true);
}

#include "main_window.h"

#include "about.h"
#include "background_write.h"
#include "check_counter.h"
#include "csv_file_dialog.h"
#include "dialog_common.h"
#include "edit.h"
#include "file_list_view.h"
#include "file_search.h"
#include "filelist_model.h"
#include "fill.h"
#include "frame_extents.h"
#include "ini_file.h"
#include "length_reader.h"
#include "name_from_tag.h"
#include "row_io.h"
#include "row_tags.h"
#include "s98v3.h"
#include "safe_file.h"
#include "settings_path.h"
#include "shell.h"
#include "shoperation.h"
#include "tag_from_name.h"
#include "text_window.h"
#include "ui_main.h"
#include "window_bounds.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressDialog>
#include <QSaveFile>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

TNOKU_MAIN *NOKU_MAIN = nullptr;

namespace {
const QString MainSection = QStringLiteral("Main");
constexpr int DefaultLeft = 100;
constexpr int DefaultTop = 100;
constexpr int DefaultWidth = 1000;
constexpr int DefaultHeight = 300;
constexpr int DefaultColumnWidth = 120;
constexpr int DefaultTimeColumnWidth = 60;
// A write of more files than this shows its progress and can be cancelled; a few files are
// written at once, too quickly for a dialog to be worth showing.
constexpr int WriteProgressThreshold = 5;
constexpr int DesignedColumnWidths[FileListModel::ColumnCount] = {
    120, 50, 50, 120, 120, 120, 120, 120, 80, 50, 60, 50, 50, 60, 60};

int DefaultWidthOfColumn(int column) {
    return column < FileListModel::LengthColumn ? DefaultColumnWidth : DefaultTimeColumnWidth;
}

// Draws the list's grid lines: a line along the right and the bottom edge of every cell.
class GridLineDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A row is tall enough for the font's descenders (an underscore stays visible) above the
    // grid line drawn along its bottom edge.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        return {size.width(), std::max(size.height(), option.fontMetrics.lineSpacing() + 3)};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        const QRect r = option.rect;
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};

// The folder part of a path: its text up to and including the last separator.
QString FolderPart(const QString &path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}
}  // namespace

TNOKU_MAIN::TNOKU_MAIN(QWidget *parent)
    : QMainWindow((NOKU_MAIN = this, parent)), ui_(std::make_unique<Ui::TNOKU_MAIN>()) {
    ui_->setupUi(this);
    ListView = ui_->ListView;
    StatusBar = ui_->StatusBar;
    MainMenu = ui_->MainMenu;
    S_File = ui_->S_File;
    S_Open = ui_->S_Open;
    S_Write = ui_->S_Write;
    S_WriteNowPos = ui_->S_WriteNowPos;
    S_WriteCheckAll = ui_->S_WriteCheckAll;
    S_WriteAll = ui_->S_WriteAll;
    S_Exit = ui_->S_Exit;
    S_Edit = ui_->S_Edit;
    S_S98Edit = ui_->S_S98Edit;
    S_S98Fill = ui_->S_S98Fill;
    S_CheckAll = ui_->S_CheckAll;
    S_Delete = ui_->S_Delete;
    S_DeleteAll = ui_->S_DeleteAll;
    S_Setting = ui_->S_Setting;
    S_Top = ui_->S_Top;
    S_Help = ui_->S_Help;
    S_About = ui_->S_About;
    S_Readme = ui_->S_Readme;
    S_History = ui_->S_History;
    S_UnCheckAll = ui_->S_UnCheckAll;
    S_ReverseCheckAll = ui_->S_ReverseCheckAll;
    S_OpenFolder = ui_->S_OpenFolder;
    S_DirRecursive = ui_->S_DirRecursive;
    S_Exec = ui_->S_Exec;
    OpenDialog = nullptr;  // built when first needed: it is costly and rarely used

    // The separators of the layout, under their names.
    QList<QAction *> separators;
    for (QMenu *menu : {S_File, S_Edit})
        for (QAction *action : menu->actions())
            if (action->isSeparator())
                separators.push_back(action);
    QAction **named[] = {&N_01, &N_02, &N_03, &N_04, &N_05};
    for (int i = 0; i < 5; ++i) {
        *named[i] = i < separators.size() ? separators[i] : nullptr;
        if (*named[i])
            (*named[i])->setObjectName(QStringLiteral("N_0%1").arg(i + 1));
    }

    // Enter and Ctrl+Enter work from the main keyboard and from the keypad alike.
    S_S98Edit->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    S_Exec->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});

    SHOP = new TSHOperation(this);
    SHOP->setObjectName(QStringLiteral("SHOP"));
    SHOP->Title = QStringLiteral("フォルダを選択");
    SHOP->Flags = 65;

    Rows = new FileListModel(this);
    ListView->setModel(Rows);
    ListView->setItemDelegate(new GridLineDelegate(ListView));
    ListView->header()->setStretchLastSection(false);
    ListView->header()->setSectionsMovable(false);
    // The selection stays visible when the list loses the focus.
    QPalette palette = ListView->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    ListView->setPalette(palette);
    ApplyDesignedColumnWidths();

    StatusBar->setSizeGripEnabled(false);
    SetUpStatusBar();
    setAcceptDrops(true);
    setWindowTitle(ApplicationTitle());
    ConnectMenu();
    SetUpListCommands();
    SetUpBulkCommands();
}

TNOKU_MAIN::~TNOKU_MAIN() = default;

void TNOKU_MAIN::ConnectMenu() {
    connect(S_Open, &QAction::triggered, this, &TNOKU_MAIN::S_OpenClick);
    connect(S_OpenFolder, &QAction::triggered, this, &TNOKU_MAIN::S_OpenFolderClick);
    connect(S_WriteNowPos, &QAction::triggered, this, &TNOKU_MAIN::S_WriteNowPosClick);
    connect(S_WriteCheckAll, &QAction::triggered, this, &TNOKU_MAIN::S_WriteCheckAllClick);
    connect(S_WriteAll, &QAction::triggered, this, &TNOKU_MAIN::S_WriteAllClick);
    connect(S_Exit, &QAction::triggered, this, &TNOKU_MAIN::S_ExitClick);
    connect(S_S98Edit, &QAction::triggered, this, &TNOKU_MAIN::S_S98EditClick);
    connect(S_S98Fill, &QAction::triggered, this, &TNOKU_MAIN::S_S98FillClick);
    connect(S_Exec, &QAction::triggered, this, &TNOKU_MAIN::S_ExecClick);
    connect(S_CheckAll, &QAction::triggered, this, &TNOKU_MAIN::S_CheckAllClick);
    connect(S_UnCheckAll, &QAction::triggered, this, &TNOKU_MAIN::S_UnCheckAllClick);
    connect(S_ReverseCheckAll, &QAction::triggered, this, &TNOKU_MAIN::S_ReverseCheckAllClick);
    connect(S_Delete, &QAction::triggered, this, &TNOKU_MAIN::S_DeleteClick);
    connect(S_DeleteAll, &QAction::triggered, this, &TNOKU_MAIN::S_DeleteAllClick);
    connect(S_About, &QAction::triggered, this, &TNOKU_MAIN::S_AboutClick);
    connect(S_Readme, &QAction::triggered, this, &TNOKU_MAIN::S_ReadmeClick);
    connect(S_History, &QAction::triggered, this, &TNOKU_MAIN::S_HistoryClick);
    // The two marks are the handlers' own records: a click has already flipped the mark, so
    // it is put back before the handler reads and toggles it.
    connect(S_Top, &QAction::triggered, this, [this](bool checked) {
        S_Top->setChecked(!checked);
        S_TopClick();
    });
    connect(S_DirRecursive, &QAction::triggered, this, [this](bool checked) {
        S_DirRecursive->setChecked(!checked);
        S_OptionClick();
    });
    connect(ListView, &QTreeView::doubleClicked, this, &TNOKU_MAIN::S_S98EditClick);
}

void TNOKU_MAIN::ApplyDesignedColumnWidths() {
    for (int column = 0; column < FileListModel::ColumnCount; ++column)
        ListView->setColumnWidth(column, DesignedColumnWidths[column]);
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
                QStringLiteral("%1 件のファイルを開けませんでした").arg(load_.failures.size()),
                load_.failures);
    }
    LoadScope(const LoadScope &) = delete;
    LoadScope &operator=(const LoadScope &) = delete;

  private:
    TNOKU_MAIN *window_;
    Load load_;
};

void TNOKU_MAIN::SetUpStatusBar() {
    countLabel_ = new QLabel(StatusBar);
    countLabel_->setObjectName(QStringLiteral("L_Count"));
    // Permanent, so that a passing message (what an import changed) never hides the counts.
    StatusBar->addPermanentWidget(countLabel_);
    loadingLabel_ = new QLabel(StatusBar);
    loadingLabel_->setObjectName(QStringLiteral("L_Loading"));
    StatusBar->addPermanentWidget(loadingLabel_);
    loadingLabel_->hide();
    counts_ = new CheckCounter(Rows, this);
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
    countLabel_->setText(
        QStringLiteral("%1 ファイル / チェック %2").arg(counts_->rows()).arg(counts_->checked()));
    if (load_)
        loadingLabel_->setText(QStringLiteral("読み込み中 %1").arg(load_->handled));
    loadingLabel_->setVisible(load_ != nullptr);
}

void TNOKU_MAIN::AddPath(const QString &path) {
    // A path added by itself, outside any user action, is a load of its own.
    std::optional<LoadScope> ownLoad;
    if (!load_)
        ownLoad.emplace(this);
    switch (ClassifyPath(path)) {
        case PathS98:
            if (!IsListed(path))
                AddFileRow(path);
            ++load_->handled;
            ShowLoadProgress();
            break;
        case PathFolder: {
            const QString folder = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
            QStringList list;
            CFileSearch search;
            search.Progress = [] { QCoreApplication::processEvents(); };
            search.Search(folder, QStringLiteral("*.*"), list, S_DirRecursive->isChecked());
            // Other handlers may run between entries (even one that clears the list or closes
            // the window); the load keeps only its own list of paths, never row indices.
            Load *load = load_;
            for (const QString &entry : list) {
                if (!IsListed(entry))
                    AddFileRow(entry);
                ++load->handled;
                ShowLoadProgress();
                QCoreApplication::processEvents();
            }
            break;
        }
        default:
            break;
    }
    ui_->ListView->FlushAppendedRows();
    QCoreApplication::processEvents();
}

int TNOKU_MAIN::ClassifyPath(const QString &path) {
    const QFileInfo info(path);
    if (info.isDir())
        return PathFolder;
    // Only a regular file is opened: a pipe or a device could block the program.
    if (info.exists() && !info.isFile())
        return PathOther;
    std::FILE *file = std::fopen(LocalPath(path).c_str(), "rb");
    if (!file)
        return PathUnreadable;
    char magic[3] = {};
    const std::size_t read = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);
    return read == 3 && magic[0] == 'S' && magic[1] == '9' && magic[2] == '8' ? PathS98 : PathOther;
}

bool TNOKU_MAIN::IsListed(const QString &path) const {
    return Rows->containsPath(path);
}

void TNOKU_MAIN::AddFileRow(const QString &path) {
    CS98V3 s98;
    if (!s98.Load(LocalPath(path))) {
        Load *load = load_;
        if (load && load->collectFailures) {
            load->failures.push_back(path);
            return;
        }
        QMessageBox box(QMessageBox::Critical, QStringLiteral("エラー"),
                        FileListModel::FileNamePart(path) + QStringLiteral("を開けません"),
                        QMessageBox::Ok, this);
        if (load)
            box.setCheckBox(new QCheckBox(QStringLiteral("このあとのエラーはまとめて表示する")));
        RefreshStatus();  // the status bar tells how far the load got while the box waits
        box.exec();
        if (load && box.checkBox()->isChecked())
            load->collectFailures = true;
        return;
    }
    Rows->appendRow(BuildFileRow(path, s98));
}

void TNOKU_MAIN::S_OpenClick() {
    if (!OpenDialog) {
        OpenDialog = new QFileDialog(this, QStringLiteral("S98を開く"));
        OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
        OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
        OpenDialog->setFileMode(QFileDialog::ExistingFiles);
        OpenDialog->setNameFilters(
            {QStringLiteral("s98 (*.s98)"), QStringLiteral("全てのファイル (*.*)")});
        OpenDialog->setDefaultSuffix(QStringLiteral("s98"));
    }
    OpenDialog->selectNameFilter(QStringLiteral("s98 (*.s98)"));
    if (!openDialogFolder_.isEmpty())
        OpenDialog->setDirectory(openDialogFolder_);
    if (OpenDialog->exec() != QDialog::Accepted)
        return;
    const QStringList files = OpenDialog->selectedFiles();
    if (files.isEmpty())
        return;
    openDialogFolder_ = FolderPart(files.first());
    SHOP->FolderName = openDialogFolder_;
    LoadScope load(this);
    for (const QString &file : files)
        AddPath(file);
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
    for (const QString &path : paths)
        AddPath(path);
}

// ---- Writing ----

bool TNOKU_MAIN::WriteRow(int index, QString *reason) {
    if (index < 0 || index >= Rows->count())
        return false;
    return WriteFileRow(Rows->row(index), reason);
}

QList<int> TNOKU_MAIN::CheckedRows() const {
    QList<int> rows;
    for (int row = 0; row < Rows->count(); ++row)
        if (Rows->isChecked(row))
            rows.push_back(row);
    return rows;
}

// Writes the rows in order; a row whose file was written loses its check, a row that failed
// keeps it and is reported in one box at the end. A long write shows its progress in a modal
// dialog, which keeps the window painted and lets the user cancel: the write then stops after
// the file at hand, and the rows not yet written keep their check. False when cancelled or
// when any file failed.
bool TNOKU_MAIN::WriteRows(const QList<int> &rows) {
    QStringList failures;
    auto note = [this, &failures](int row, bool written, const QString &reason) {
        if (written)
            Rows->setChecked(row, false);
        else
            failures.push_back(
                QStringLiteral("%1: %2").arg(Rows->subItem(row, FileRow::PathSubItem), reason));
    };
    bool cancelled = false;
    if (rows.size() <= WriteProgressThreshold) {
        // Each file is still replaced safely on its own; the folders' entries are flushed once.
        FolderSyncBatch batch;
        for (const int row : rows) {
            QString reason;
            note(row, WriteRow(row, &reason), reason);
        }
    } else {
        cancelled = WriteRowsWithProgress(rows, note);
    }
    if (!failures.isEmpty())
        ShowErrorList(QStringLiteral("%1 件のファイルを書き込めませんでした").arg(failures.size()),
                      failures);
    return !cancelled && failures.isEmpty();
}

// The files are written on a thread of their own while a modal dialog shows how far the
// write got: the window is painted and answers throughout, however long the disk takes, and
// the rows cannot change under the write. 中止 stops it after the file at hand; the rows not
// yet written keep their check. True when cancelled.
bool TNOKU_MAIN::WriteRowsWithProgress(
    const QList<int> &rows, const std::function<void(int, bool, const QString &)> &note) {
    QProgressDialog progress(this);
    progress.setObjectName(QStringLiteral("WriteProgress"));
    progress.setWindowTitle(QStringLiteral("書き込み中"));
    progress.setCancelButtonText(QStringLiteral("中止"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setMinimumDuration(0);
    progress.setRange(0, int(rows.size()));
    progress.setLabelText(QStringLiteral("0 / %1").arg(rows.size()));
    progress.setValue(0);

    std::vector<FileRow> copies;
    copies.reserve(rows.size());
    for (const int row : rows)
        copies.push_back(Rows->row(row));
    BackgroundWrite write(std::move(copies));
    int shown = 0;
    auto showDone = [&] {
        const int done = write.Done();
        for (; shown < done; ++shown)
            note(rows[shown], write.Written(shown), write.Reason(shown));
        progress.setLabelText(QStringLiteral("%1 / %2").arg(done).arg(rows.size()));
        progress.setValue(done);
    };
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (progress.wasCanceled())
            write.Stop();
        showDone();
        if (write.Finished())
            loop.quit();
    });
    poll.start();
    loop.exec();
    showDone();
    return shown < int(rows.size());
}

void TNOKU_MAIN::S_WriteNowPosClick() {
    const QModelIndex current = ListView->currentIndex();
    if (!current.isValid())
        return;
    const int row = current.row();
    if (!Rows->isChecked(row))
        return;
    WriteRows({row});
}

void TNOKU_MAIN::S_WriteCheckAllClick() {
    if (Rows->count() == 0)
        return;
    if (!AskConfirmation(
            this, QStringLiteral("チェック付のファイルをまとめて書き込みします\nよろしいですか?")))
        return;
    WriteRows(CheckedRows());
}

void TNOKU_MAIN::S_WriteAllClick() {
    if (Rows->count() == 0)
        return;
    if (!AskConfirmation(
            this, QStringLiteral("チェックの有無に関係無くリスト中のS98全部に対してまとめて書き込み"
                                 "します\nよろしいですか?")))
        return;
    QList<int> rows;
    for (int row = 0; row < Rows->count(); ++row)
        rows.push_back(row);
    WriteRows(rows);
}

// ---- List and shell commands ----

void TNOKU_MAIN::S_OpenFolderClick() {
    if (!SHOP->BrowseFolder())
        return;
    // The open dialog starts next in the chosen folder's parent ("/" for the root).
    const QString chosen = SHOP->FolderName;
    openDialogFolder_ = chosen == QStringLiteral("/") ? chosen : FolderPart(chosen);
    LoadScope load(this);
    AddPath(chosen);
}

void TNOKU_MAIN::S_ExitClick() {
    close();
}

void TNOKU_MAIN::S_ExecClick() {
    const QModelIndex current = ListView->currentIndex();
    if (!current.isValid())
        return;
    if (S_Top->isChecked())
        S_TopClick();
    OpenUrl(QUrl::fromLocalFile(Rows->subItem(current.row(), FileRow::PathSubItem)));
}

void TNOKU_MAIN::S_CheckAllClick() {
    for (int row = 0; row < Rows->count(); ++row)
        Rows->setChecked(row, true);
}

void TNOKU_MAIN::S_UnCheckAllClick() {
    for (int row = 0; row < Rows->count(); ++row)
        Rows->setChecked(row, false);
}

void TNOKU_MAIN::S_ReverseCheckAllClick() {
    for (int row = 0; row < Rows->count(); ++row)
        Rows->setChecked(row, !Rows->isChecked(row));
}

void TNOKU_MAIN::S_DeleteClick() {
    QList<int> selected;
    for (const QModelIndex &index : ListView->selectionModel()->selectedRows())
        selected.push_back(index.row());
    std::sort(selected.begin(), selected.end(), std::greater<int>());
    // Runs of neighbouring rows go in one removal, from the last row up.
    for (qsizetype i = 0; i < selected.size();) {
        qsizetype j = i + 1;
        while (j < selected.size() && selected[j] == selected[j - 1] - 1)
            ++j;
        Rows->removeRows(selected[j - 1], int(j - i));
        i = j;
    }
}

void TNOKU_MAIN::S_DeleteAllClick() {
    if (AskConfirmation(this, QStringLiteral("リストを初期化します\nよろしいですか?")))
        Rows->clearRows();
}

void TNOKU_MAIN::OpenTextBesideExecutable(const QString &name) {
    if (S_Top->isChecked())
        S_TopClick();
    QString path = ExecutableFolder() + name;
    // An installed copy keeps its texts in its data folder.
    const QString installed = ExecutableFolder() + QStringLiteral("../share/noku/") + name;
    if (!QFileInfo::exists(path) && QFileInfo::exists(installed))
        path = QDir::cleanPath(installed);
    // When the desktop has no program for it, the text is shown in a window of our own; a
    // missing text is reported rather than handed to the desktop.
    const bool shown =
        QFileInfo::exists(path) && (OpenUrl(QUrl::fromLocalFile(path)) || ShowTextFile(this, path));
    if (!shown)
        ShowErrorList(name + QStringLiteral("を開けません"), {});
}

void TNOKU_MAIN::S_ReadmeClick() {
    OpenTextBesideExecutable(QStringLiteral("README.TXT"));
}

void TNOKU_MAIN::S_HistoryClick() {
    OpenTextBesideExecutable(QStringLiteral("HISTORY.TXT"));
}

// ---- Dialogs ----

void TNOKU_MAIN::S_S98EditClick() {
    if (!ListView->currentIndex().isValid())
        return;
    if (S_Top->isChecked())
        S_TopClick();
    TNOKU_EDIT dialog(this, ListView, Rows);
    dialog.move(pos());
    dialog.exec();
}

void TNOKU_MAIN::S_S98FillClick() {
    if (Rows->count() == 0)
        return;
    if (S_Top->isChecked())
        S_TopClick();
    TNOKU_FILL dialog(this, ListView, Rows);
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
                             QSize(DefaultWidth, DefaultHeight));
}

void TNOKU_MAIN::closeEvent(QCloseEvent *event) {
    if (!ConfirmClose()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// With checked rows, closing asks first: Yes writes them (and stays open when any file could
// not be written, or when the write was cancelled), No closes without writing, Cancel stays.
bool TNOKU_MAIN::ConfirmClose() {
    const QList<int> checked = CheckedRows();
    if (checked.isEmpty())
        return true;
    QMessageBox box(
        QMessageBox::Information, QStringLiteral("確認"),
        QStringLiteral("チェック付のファイルが %1 件あります。\n書き込んでから終了しますか?")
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
    const std::optional<IniFile> ini = IniFile::Load(path);
    if (!ini) {
        // The window keeps its designed size and columns; the box comes once the window is up.
        QTimer::singleShot(0, this, [this, path] {
            QMessageBox box(QMessageBox::Critical, ApplicationTitle(),
                            QStringLiteral("設定ファイル %1 を読み込めません").arg(path),
                            QMessageBox::Ok, this);
            box.exec();
        });
        return;
    }
    const int x = ini->ReadInteger(MainSection, QStringLiteral("X"), DefaultLeft);
    const int y = ini->ReadInteger(MainSection, QStringLiteral("Y"), DefaultTop);
    const int w = ini->ReadInteger(MainSection, QStringLiteral("W"), DefaultWidth);
    const int h = ini->ReadInteger(MainSection, QStringLiteral("H"), DefaultHeight);
    RestoreOuterBounds(this, UsableBounds(QRect(x, y, w, h)));
    openDialogFolder_ = ini->ReadString(MainSection, QStringLiteral("Dir"), QString());
    S_DirRecursive->setChecked(ini->ReadBool(MainSection, QStringLiteral("DirRecursive"), false));
    for (int column = 0; column < FileListModel::ColumnCount; ++column)
        ListView->setColumnWidth(
            column, ini->ReadInteger(MainSection, QStringLiteral("Column%1").arg(column),
                                     DefaultWidthOfColumn(column)));
    namePattern_ = ini->ReadString(MainSection, QStringLiteral("NamePattern"), QString());
    renamePattern_ = ini->ReadString(MainSection, QStringLiteral("RenamePattern"), QString());
    lock_.Acquire();
}

void TNOKU_MAIN::SaveSettings() {
    const QString path = SettingsFilePath();
    if (std::optional<IniFile> ini = IniFile::Load(path)) {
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
        const QRect bounds = (isMinimized() ? normalGeometry() : inner).marginsAdded(margins);
        ini->WriteInteger(MainSection, QStringLiteral("X"), bounds.x());
        ini->WriteInteger(MainSection, QStringLiteral("Y"), bounds.y());
        ini->WriteInteger(MainSection, QStringLiteral("W"), bounds.width());
        ini->WriteInteger(MainSection, QStringLiteral("H"), bounds.height());
        ini->WriteString(MainSection, QStringLiteral("Dir"), openDialogFolder_);
        ini->WriteBool(MainSection, QStringLiteral("DirRecursive"), S_DirRecursive->isChecked());
        for (int column = 0; column < FileListModel::ColumnCount; ++column)
            ini->WriteInteger(MainSection, QStringLiteral("Column%1").arg(column),
                              ListView->columnWidth(column));
        ini->WriteString(MainSection, QStringLiteral("NamePattern"), namePattern_);
        ini->WriteString(MainSection, QStringLiteral("RenamePattern"), renamePattern_);
        // A settings file that cannot be written is left as it was, without a message.
        ini->Save(path);
    }
    lock_.Release();
}

void TNOKU_MAIN::S_TopClick() {
    const bool on = S_Top->isChecked();
    const QRect bounds = geometry();
    const bool visible = isVisible();
    // Changing the window's flags hides it: it comes back at the same place.
    setWindowFlag(Qt::WindowStaysOnTopHint, !on);
    setGeometry(bounds);
    if (visible)
        show();
    S_Top->setChecked(!on);
}

void TNOKU_MAIN::S_OptionClick() {
    S_DirRecursive->setChecked(!S_DirRecursive->isChecked());
}

// ---- Playing time, sorting, reloading and the list's context menu ----

void TNOKU_MAIN::SetUpListCommands() {
    S_Reload = ui_->S_Reload;
    S_Check = ui_->S_Check;
    S_UnCheck = ui_->S_UnCheck;
    connect(S_Reload, &QAction::triggered, this, &TNOKU_MAIN::S_ReloadClick);
    connect(S_Check, &QAction::triggered, this, &TNOKU_MAIN::S_CheckClick);
    connect(S_UnCheck, &QAction::triggered, this, &TNOKU_MAIN::S_UnCheckClick);

    Lengths = new LengthReader(this);
    connect(Lengths, &LengthReader::measured, Rows,
            [this](const std::vector<MeasuredLength> &lengths) { Rows->applyLengths(lengths); });
    connect(Rows, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { RowsListed(first, last); });
    connect(Rows, &QAbstractItemModel::modelReset, Lengths, &LengthReader::CancelAll);

    QHeaderView *header = ListView->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // A click sets the indicator (a second click on the same header reverses it).
    connect(header, &QHeaderView::sortIndicatorChanged, this, &TNOKU_MAIN::SortRows);

    S_ListMenu = new QMenu(this);
    S_ListMenu->setObjectName(QStringLiteral("S_ListMenu"));
    auto add = [this](const char *name, const QString &caption, void (TNOKU_MAIN::*handler)()) {
        QAction *action = S_ListMenu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    S_ListEdit = add("S_ListEdit", QStringLiteral("編集(&E)"), &TNOKU_MAIN::S_S98EditClick);
    S_ListReload = add("S_ListReload", QStringLiteral("再読込(&R)"), &TNOKU_MAIN::S_ReloadClick);
    S_ListExec = add("S_ListExec", QStringLiteral("関連付けで開く(&X)"), &TNOKU_MAIN::S_ExecClick);
    S_ListMenu->addSeparator();
    S_ListCheck = add("S_ListCheck", QStringLiteral("チェック(&K)"), &TNOKU_MAIN::S_CheckClick);
    S_ListUnCheck =
        add("S_ListUnCheck", QStringLiteral("チェックを外す(&O)"), &TNOKU_MAIN::S_UnCheckClick);
    S_ListMenu->addSeparator();
    S_ListDelete =
        add("S_ListDelete", QStringLiteral("一覧から削除(&D)"), &TNOKU_MAIN::S_DeleteClick);
    ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView, &QWidget::customContextMenuRequested, this, &TNOKU_MAIN::ShowListMenu);
}

void TNOKU_MAIN::RowsListed(int first, int last) {
    for (int row = first; row <= last; ++row)
        Lengths->Enqueue(Rows->row(row).id, Rows->subItem(row, FileRow::PathSubItem));
    // New rows go at the end, so the list is no longer in the order shown by the header.
    if (ListView->header()->sortIndicatorSection() >= 0)
        ListView->header()->setSortIndicator(-1, Qt::AscendingOrder);
}

void TNOKU_MAIN::SortRows(int column, Qt::SortOrder order) {
    if (column < 0 || column >= FileListModel::ColumnCount)
        return;
    ui_->ListView->FlushAppendedRows();
    Rows->sort(column, order);
    const QModelIndex current = ListView->currentIndex();
    if (current.isValid())
        ListView->scrollTo(current);
}

QList<int> TNOKU_MAIN::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex &index : ListView->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TNOKU_MAIN::S_ReloadClick() {
    // Rows are held by their ids: while an error box is up other commands may sort, delete
    // or reload rows.
    std::vector<quint64> ids;
    for (int row : SelectedRows())
        ids.push_back(Rows->row(row).id);
    for (quint64 id : ids) {
        const int row = Rows->indexOfId(id);
        if (row < 0)
            continue;
        const QString path = Rows->subItem(row, FileRow::PathSubItem);
        CS98V3 s98;
        if (!s98.Load(LocalPath(path))) {
            ShowErrorList(FileListModel::FileNamePart(path) + QStringLiteral("を開けません"), {});
            continue;
        }
        Lengths->Enqueue(Rows->replaceRow(row, BuildFileRow(path, s98)), path);
    }
}

void TNOKU_MAIN::S_CheckClick() {
    for (int row : SelectedRows())
        Rows->setChecked(row, true);
}

void TNOKU_MAIN::S_UnCheckClick() {
    for (int row : SelectedRows())
        Rows->setChecked(row, false);
}

void TNOKU_MAIN::ShowListMenu(const QPoint &position) {
    if (!ListView->indexAt(position).isValid())
        return;
    S_ListMenu->popup(ListView->viewport()->mapToGlobal(position));
}

// ---- Bulk work: tags from names, names from tags, the CSV round trip ----

void TNOKU_MAIN::SetUpBulkCommands() {
    S_TagFromName = ui_->S_TagFromName;
    S_NameFromTag = ui_->S_NameFromTag;
    S_ExportCsv = ui_->S_ExportCsv;
    S_ImportCsv = ui_->S_ImportCsv;
    // The CSV commands are a group of their own between the write commands and the exit.
    N_06 = S_File->insertSeparator(S_ExportCsv);
    N_06->setObjectName(QStringLiteral("N_06"));
    connect(S_TagFromName, &QAction::triggered, this, &TNOKU_MAIN::S_TagFromNameClick);
    connect(S_NameFromTag, &QAction::triggered, this, &TNOKU_MAIN::S_NameFromTagClick);
    connect(S_ExportCsv, &QAction::triggered, this, &TNOKU_MAIN::S_ExportCsvClick);
    connect(S_ImportCsv, &QAction::triggered, this, &TNOKU_MAIN::S_ImportCsvClick);
}

// One error box owned by the window: caption "エラー", the error icon, the lines in the
// detailed text.
void TNOKU_MAIN::ShowErrorList(const QString &text, const QStringList &lines) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("エラー"), text, QMessageBox::Ok, this);
    if (!lines.isEmpty())
        box.setDetailedText(lines.join(QLatin1Char('\n')));
    box.exec();
}

// With no row selected the two pattern commands do nothing, as other commands on rows do.
void TNOKU_MAIN::S_TagFromNameClick() {
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    if (S_Top->isChecked())
        S_TopClick();
    TNOKU_TAGFROMNAME dialog(this, Rows, rows, namePattern_);
    dialog.move(pos());
    if (dialog.exec() == QDialog::Accepted)
        namePattern_ = dialog.pattern();
}

void TNOKU_MAIN::S_NameFromTagClick() {
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    if (S_Top->isChecked())
        S_TopClick();
    TNOKU_NAMEFROMTAG dialog(this, Rows, rows, renamePattern_);
    dialog.move(pos());
    if (dialog.exec() != QDialog::Accepted)
        return;
    renamePattern_ = dialog.pattern();
    // A length not measured yet is measured again under the file's new name.
    for (int row : dialog.renamedRows())
        if (Rows->row(row).length.state == RowLength::NotMeasured)
            Lengths->Enqueue(Rows->row(row).id, Rows->subItem(row, FileRow::PathSubItem));
    if (!dialog.failures().isEmpty())
        ShowErrorList(
            QStringLiteral("%1 件のファイル名を変更できませんでした").arg(dialog.failures().size()),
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
    const std::string csv = RowsToCsv(*Rows);
    // Written whole under a temporary name and then renamed: an old CSV file is replaced only
    // by a complete new one.
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(csv.data(), qint64(csv.size())) == qint64(csv.size()) &&
                         file.commit();
    const QString name = FileListModel::FileNamePart(path);
    if (!written) {
        ShowErrorList(name + QStringLiteral("に書き出せません"),
                      {path + QStringLiteral(": ") + file.errorString()});
        return;
    }
    StatusBar->showMessage(
        QStringLiteral("%1 ファイルを %2 に書き出しました").arg(Rows->count()).arg(name), 10000);
}

void TNOKU_MAIN::S_ImportCsvClick() {
    const QString path = AskCsvFile(this, CsvFileAction::Import, CsvStartFolder());
    if (path.isEmpty())
        return;
    csvFolder_ = FolderPart(path);
    const QString name = FileListModel::FileNamePart(path);
    QFile file(path);
    // Only a regular file is read: a pipe or a device could block the program.
    const QFileInfo info(path);
    if ((info.exists() && !info.isFile()) || !file.open(QIODevice::ReadOnly)) {
        ShowErrorList(name + QStringLiteral("を開けません"),
                      {path + QStringLiteral(": ") +
                       (file.error() != QFileDevice::NoError ? file.errorString()
                                                             : QStringLiteral("not a file"))});
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        ShowErrorList(name + QStringLiteral("を開けません"),
                      {path + QStringLiteral(": ") + file.errorString()});
        return;
    }
    const CsvImportResult result =
        ImportCsvIntoRows(*Rows, path, std::string_view(bytes.constData(), bytes.size()));
    ui_->ListView->FlushAppendedRows();
    StatusBar->showMessage(
        QStringLiteral("%1 から %2 ファイルのタグを変更しました").arg(name).arg(result.changedRows),
        10000);
    if (!result.failures.isEmpty())
        ShowErrorList(QStringLiteral("%1 の %2 行を読み込めませんでした")
                          .arg(name)
                          .arg(result.failures.size()),
                      result.failures);
}

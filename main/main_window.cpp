#include "main_window.h"

#include "about.h"
#include "dialog_common.h"
#include "edit.h"
#include "file_list_view.h"
#include "file_search.h"
#include "filelist_model.h"
#include "fill.h"
#include "ini_file.h"
#include "row_io.h"
#include "s98v3.h"
#include "safe_file.h"
#include "settings_path.h"
#include "shell.h"
#include "shoperation.h"
#include "ui_main.h"
#include "window_bounds.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

TNOKU_MAIN *NOKU_MAIN = nullptr;

namespace {
const QString MainSection = QStringLiteral("Main");
constexpr int DefaultLeft = 100;
constexpr int DefaultTop = 100;
constexpr int DefaultWidth = 1000;
constexpr int DefaultHeight = 300;
constexpr int DefaultColumnWidth = 120;
constexpr int DesignedColumnWidths[FileListModel::ColumnCount] = {120, 50, 50, 120, 120, 120, 120,
                                                                  120, 80, 50, 60,  50,  50};

// Draws the list's grid lines: a line along the right and the bottom edge of every cell.
class GridLineDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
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
    setAcceptDrops(true);
    setWindowTitle(ApplicationTitle());
    ConnectMenu();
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

void TNOKU_MAIN::AddPath(const QString &path) {
    switch (ClassifyPath(path)) {
        case PathS98:
            if (!IsListed(path))
                AddFileRow(path);
            break;
        case PathFolder: {
            const QString folder = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
            QStringList list;
            CFileSearch search;
            search.Search(folder, QStringLiteral("*.*"), list, S_DirRecursive->isChecked());
            // Other handlers may run between entries (even one that clears the list or closes
            // the window); the load keeps only its own list of paths, never row indices.
            for (const QString &entry : list) {
                if (!IsListed(entry))
                    AddFileRow(entry);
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
        QMessageBox box(QMessageBox::Critical, QStringLiteral("エラー"),
                        FileListModel::FileNamePart(path) + QStringLiteral("を開けません"),
                        QMessageBox::Ok, this);
        box.exec();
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

void TNOKU_MAIN::WMDropFiles(const QStringList &paths) {
    for (const QString &path : paths)
        AddPath(path);
}

// ---- Writing ----

bool TNOKU_MAIN::WriteRow(int index) {
    if (index < 0 || index >= Rows->count())
        return false;
    return WriteFileRow(Rows->row(index));
}

void TNOKU_MAIN::S_WriteNowPosClick() {
    const QModelIndex current = ListView->currentIndex();
    if (!current.isValid())
        return;
    const int row = current.row();
    if (!Rows->isChecked(row))
        return;
    if (WriteRow(row))
        Rows->setChecked(row, false);
}

void TNOKU_MAIN::S_WriteCheckAllClick() {
    if (Rows->count() == 0)
        return;
    if (!AskConfirmation(
            this, QStringLiteral("チェック付のファイルをまとめて書き込みします\nよろしいですか?")))
        return;
    // Each file is still replaced safely on its own; the folders' entries are flushed once.
    FolderSyncBatch batch;
    for (int row = 0; row < Rows->count(); ++row)
        if (Rows->isChecked(row) && WriteRow(row))
            Rows->setChecked(row, false);
}

void TNOKU_MAIN::S_WriteAllClick() {
    if (Rows->count() == 0)
        return;
    if (!AskConfirmation(
            this, QStringLiteral("チェックの有無に関係無くリスト中のS98全部に対してまとめて書き込み"
                                 "します\nよろしいですか?")))
        return;
    FolderSyncBatch batch;
    for (int row = 0; row < Rows->count(); ++row)
        if (WriteRow(row))
            Rows->setChecked(row, false);
}

// ---- List and shell commands ----

void TNOKU_MAIN::S_OpenFolderClick() {
    if (!SHOP->BrowseFolder())
        return;
    // The open dialog starts next in the chosen folder's parent ("/" for the root).
    const QString chosen = SHOP->FolderName;
    openDialogFolder_ = chosen == QStringLiteral("/") ? chosen : FolderPart(chosen);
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
    OpenUrl(QUrl::fromLocalFile(path));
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
    FormClose();
    event->accept();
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
                                     DefaultColumnWidth));
    lock_.Acquire();
}

void TNOKU_MAIN::SaveSettings() {
    const QString path = SettingsFilePath();
    if (std::optional<IniFile> ini = IniFile::Load(path)) {
        QRect bounds = frameGeometry();
        // A minimized window saves its restored bounds; a maximized one its maximized bounds,
        // so the next start shows a normal window of that size.
        if (isMinimized()) {
            const QRect normal = normalGeometry();
            const QRect inner = geometry();
            const QRect frame = frameGeometry();
            bounds =
                normal.adjusted(frame.left() - inner.left(), frame.top() - inner.top(),
                                frame.right() - inner.right(), frame.bottom() - inner.bottom());
        }
        ini->WriteInteger(MainSection, QStringLiteral("X"), bounds.x());
        ini->WriteInteger(MainSection, QStringLiteral("Y"), bounds.y());
        ini->WriteInteger(MainSection, QStringLiteral("W"), bounds.width());
        ini->WriteInteger(MainSection, QStringLiteral("H"), bounds.height());
        ini->WriteString(MainSection, QStringLiteral("Dir"), openDialogFolder_);
        ini->WriteBool(MainSection, QStringLiteral("DirRecursive"), S_DirRecursive->isChecked());
        for (int column = 0; column < FileListModel::ColumnCount; ++column)
            ini->WriteInteger(MainSection, QStringLiteral("Column%1").arg(column),
                              ListView->columnWidth(column));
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

// SPDX-License-Identifier: MIT
// The main window's settings and state: read when it is first shown, written when it closes;
// its place and size, always-on-top and the subfolder option.
#include "main_window.h"

#include "file_list_view.h"
#include "filelist_model.h"
#include "frame_extents.h"
#include "settings.h"
#include "settings_path.h"
#include "shell.h"
#include "ui_main.h"
#include "window_bounds.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

namespace {
// The columns a first start widens to their texts.
constexpr int NameColumn = 0;
constexpr int PathColumn = FileRow::PathSubItem + 1;
}  // namespace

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

// The primary screen's area that panels leave free; the designed bounds without a screen.
QRect TNOKU_MAIN::PrimaryAvailable() const {
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->availableGeometry() : Settings().bounds;
}

// Saved bounds on no screen, or smaller than the window can be, give the first start's bounds
// on the primary screen.
QRect TNOKU_MAIN::UsableBounds(const QRect &stored) const {
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.push_back(screen->geometry());
    return UsableOuterBounds(stored, screens, PrimaryAvailable(), minimumSizeHint());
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
        // The window takes the first start's place and size and keeps its designed columns;
        // the box comes once the window is up.
        RestoreOuterBounds(this, FirstStartBounds(PrimaryAvailable()));
        QTimer::singleShot(0, this, [this, path] {
            QMessageBox box(QMessageBox::Critical, ApplicationTitle(),
                            tr("設定ファイル %1 を読み込めません").arg(path), QMessageBox::Ok,
                            this);
            box.exec();
        });
        return;
    }
    // What the file does not give (all of it on a first start) is the first start's: the
    // window on two thirds of the screen, the file name and full path columns wide enough
    // for their texts.
    const QRect first = FirstStartBounds(PrimaryAvailable());
    const QRect &read = settings->bounds;
    const std::array<bool, 4> &given = settings->boundsGiven;
    RestoreOuterBounds(
        this, UsableBounds(QRect(given[0] ? read.x() : first.x(), given[1] ? read.y() : first.y(),
                                 given[2] ? read.width() : first.width(),
                                 given[3] ? read.height() : first.height())));
    openDialogFolder_ = settings->folder;
    ui_->S_DirRecursive->setChecked(settings->recursive);
    QList<int> widened;
    for (int column = 0; column < FileListModel::ColumnCount; ++column) {
        ui_->ListView->setColumnWidth(column, settings->columnWidths[column]);
        if (!settings->widthsGiven[column] && (column == NameColumn || column == PathColumn))
            widened.push_back(column);
    }
    ui_->ListView->WidenAfterLoads(widened);
    namePattern_ = settings->namePattern;
    renamePattern_ = settings->renamePattern;
    toolValues_ = settings->tools;
    ui_->ListView->ApplyColumnLayout(settings->columnOrder, settings->hiddenColumns);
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
    for (int column = 0; column < FileListModel::ColumnCount; ++column)
        settings.columnWidths[column] = ui_->ListView->KeptColumnWidth(column);
    settings.namePattern = namePattern_;
    settings.renamePattern = renamePattern_;
    settings.tools = toolValues_;
    settings.filter = filterBox_->text();
    settings.columnOrder = ui_->ListView->ColumnOrder();
    settings.hiddenColumns = ui_->ListView->HiddenColumns();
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

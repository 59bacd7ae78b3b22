// SPDX-License-Identifier: MIT
#pragma once

#include "charset_name.h"
#include "instance_lock.h"
#include "list_columns.h"
#include "list_controller.h"
#include "text_tools.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

#include <memory>
#include <string>

class ListStatus;
class FileListModel;
class ListFilter;
class QLineEdit;
class ListHistory;
class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTimer;
class TSHOperation;

namespace Ui {
class TNOKU_MAIN;
}

// The main window: the list of file rows, the menu, loading, writing and the settings.
class TNOKU_MAIN : public QMainWindow {
    Q_OBJECT
  public:
    explicit TNOKU_MAIN(QWidget *parent = nullptr);
    ~TNOKU_MAIN() override;

    // Loads a file or a folder (as a drop of it does) and returns once its rows are listed.
    void AddPath(const QString &path);
    // Loads files and folders as a drop of those paths does (the command line's paths).
    void OpenPaths(const QByteArrayList &paths);

    void LoadSettings();
    void SaveSettings();

    // The open dialog's initial folder (saved as Dir).
    QString OpenDialogFolder() const { return openDialogFolder_; }

  public slots:
    void S_OpenClick();
    void S_OpenFolderClick();
    void S_WriteNowPosClick();
    void S_WriteCheckAllClick();
    void S_WriteAllClick();
    void S_ExitClick();
    void S_S98EditClick();
    void S_S98FillClick();
    void S_ExecClick();
    void S_CheckAllClick();
    void S_UnCheckAllClick();
    void S_ReverseCheckAllClick();
    void S_DeleteClick();
    void S_DeleteAllClick();
    void S_TopClick();
    void S_OptionClick();  // toggles the subfolder option
    void S_AboutClick();
    void S_ReadmeClick();
    void S_HistoryClick();
    void S_ReloadClick();       // loads the selected rows from their files again
    void S_CheckClick();        // checks the selected rows
    void S_UnCheckClick();      // unchecks the selected rows
    void S_TagFromNameClick();  // values of the selected rows from their file names
    void S_NameFromTagClick();  // renames the selected rows' files after their values
    void S_ExportCsvClick();    // writes every row to a CSV file
    void S_ImportCsvClick();    // sets rows' values from a CSV file
    void S_UndoClick();         // undoes the last command that changed the list
    void S_RedoClick();         // does again the last command undone
    void S_SelectAllClick();    // selects every shown row
    void S_CopyTagClick();      // copies the focused row's values and character set
    void S_PasteTagClick();     // sets the copied values on the selected rows

    // The text tools, over the selected rows; the paste starts with the field given (-1: the
    // last one used).
    void S_ReplaceClick();
    void S_FormatClick();
    void S_TidyClick();
    void S_PasteListClick(int field = -1);

    void setVisible(bool visible) override;

  protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    void FormShow();
    void FormClose();
    void WMDropFiles(const QByteArrayList &paths);
    void LoadUserPaths(const QByteArrayList &paths);
    // Reports, or collects for the load's box, that the file could not be loaded.
    void ReportLoadFailure(const QString &path, bool inLoad);
    void ConnectMenu();
    void SetUpHistory();
    void OpenTextBesideExecutable(const QString &name);
    void SetUpListCommands();
    void SortRows(int column, Qt::SortOrder order);
    void ShowListMenu(const QPoint &position);
    QRect PrimaryAvailable() const;
    QRect UsableBounds(const QRect &stored) const;
    bool ConfirmClose();
    void WriteCommand(ListController::WriteChoice choice, const QString &question);
    // Writes the rows (see ListController::WriteRows) and reports in boxes what failed and
    // which characters were written as "?". False when stopped or when any file failed.
    bool WriteRows(const QList<int> &rows);
    void SetUpWriteProgress();
    QString FieldCaption(const std::string &key) const;
    void SetUpStatusBar();
    void SetUpBulkCommands();
    void SetUpFilter();
    void SetUpColumns();
    void SetUpTagCopy();
    // "文字コードを指定して読み直す": the selected rows' tags read again in a chosen set.
    void SetUpReread();
    void RereadSelectedRows(TagCharset charset);
    void SetUpTextTools();
    // Runs a text tool's dialog over the selected rows as one step; answers whether it applied.
    bool RunTextTool(TextToolDialog &dialog);
    // Opens one of the tools that keep their values for the next time over the selected rows.
    template <class Dialog>
    void OpenKeepingTextTool();
    QString CsvStartFolder() const;
    // The selected rows a command works on; with none selected the status bar asks for some.
    QList<int> SelectedRowsOrAsk();
    // The error box of the window: caption "エラー", error icon, OK, the lines (if any) in its
    // detailed text.
    void ShowErrorList(const QString &text, const QStringList &lines);
    static QString FolderPart(const QString &path);

    std::unique_ptr<Ui::TNOKU_MAIN> ui_;
    TSHOperation *shop_ = nullptr;
    QFileDialog *openDialog_ = nullptr;  // built when first needed: it is costly and rarely used
    QMenu *listMenu_ = nullptr;          // the list's context menu
    FileListModel *rows_ = nullptr;      // the rows shown by the list
    ListController *list_ = nullptr;     // the rows and the list's commands
    ListHistory *history_ = nullptr;     // the list's undo and redo

  public:
    // The rows shown by the list.
    FileListModel *rows() const { return rows_; }

  private:
    QString openDialogFolder_;
    QString namePattern_;    // the last pattern of tags from names (saved as NamePattern)
    QString renamePattern_;  // the last pattern of names from tags (saved as RenamePattern)
    QString csvFolder_;      // the folder of the last CSV file, for the next CSV dialog
    // The last values of the text tools, saved with the settings.
    TextToolValues toolValues_;
    InstanceLock lock_;
    bool settingsRead_ = false;

    ListStatus *status_ = nullptr;
    ListFilter *filter_ = nullptr;
    QLineEdit *filterBox_ = nullptr;
};

// The one main window, set before its constructor body runs and never changed.
extern TNOKU_MAIN *NOKU_MAIN;

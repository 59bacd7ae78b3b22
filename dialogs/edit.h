// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include <memory>

class FileListModel;
struct FileRow;
class ListController;
class ListHistory;
class QKeyEvent;

namespace Ui {
class TNOKU_EDIT;
}

// The tag edit dialog: edits the tag of one list row at a time, steps to the previous or
// next row (applying first) and shows the row's file header. It changes only the rows'
// texts and check boxes; nothing is written to a file here. Each field has a hold box: a
// held input keeps its content when the next row is loaded.
class TNOKU_EDIT : public QDialog {
    Q_OBJECT

  public:
    // Edits the list's focused row; each apply is one step of its history.
    TNOKU_EDIT(QWidget *owner, ListController *list);
    ~TNOKU_EDIT() override;

    // The index of the row being edited; -1 when the list had no focused row.
    int editRowIndex() const { return EditRowIndex; }

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void FormShow();
    bool FormShortCut(const QKeyEvent &key);
    void ClearInputs();
    void LoadRow();
    void ShowHeader(const FileRow &row);
    void B_WriteClick();
    void B_ClearClick();
    void B_DownClick();
    void B_UpClick();
    void Step(int direction);
    void B_CloseClick();
    bool HasRow() const;
    void SetTabOrder();
    void FollowInList();

    std::unique_ptr<Ui::TNOKU_EDIT> ui;
    ListController *list_;
    FileListModel *rows_;
    ListHistory *history_;
    int EditRowIndex = -1;
};

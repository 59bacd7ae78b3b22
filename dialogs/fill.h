// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QList>
#include <QPalette>

#include <memory>

class FileListModel;
class ListController;
class ListHistory;
class QKeyEvent;

namespace Ui {
class TNOKU_FILL;
}

// The batch fill dialog: over the rows from the first or the focused one down to the last, or
// over the selected rows, removes the tag, sets the character set or sets one field to one text. It
// changes only the rows' texts and check boxes, and stays open after a fill.
class TNOKU_FILL : public QDialog {
    Q_OBJECT

  public:
    // Fills the list's rows; each apply is one step of its history.
    TNOKU_FILL(QWidget *owner, ListController *list);
    ~TNOKU_FILL() override;

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void FormShow();
    bool FormShortCut(const QKeyEvent &key);
    void RG_SelectClick();
    void SetTagMode();
    void SetCharsetMode();
    void SetTextMode(int maxLength);
    void PaintTextBox(QPalette::ColorRole colour);
    void B_WriteClick();
    void B_CloseClick();
    QList<int> RunRows() const;

    std::unique_ptr<Ui::TNOKU_FILL> ui;
    ListController *list_;
    FileListModel *rows_;
    ListHistory *history_;
};

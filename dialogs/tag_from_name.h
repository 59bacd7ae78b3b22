// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QTimer>

#include <memory>

class FileListModel;

namespace Ui {
class TNOKU_TAGFROMNAME;
}

// Takes tag values from the file names (and folders) of the selected rows by a pattern:
// previews the old and new values, marks the rows that do not match, and on apply sets the
// matched values and checks the rows that matched. Only the rows' texts and check boxes
// change; nothing is written to a file here.
class TNOKU_TAGFROMNAME : public QDialog {
    Q_OBJECT

  public:
    // `rowIndexes` are the selected rows, in list order.
    TNOKU_TAGFROMNAME(QWidget *owner, FileListModel *rows, QList<int> rowIndexes,
                      const QString &pattern);
    ~TNOKU_TAGFROMNAME() override;

    QString pattern() const;
    // Shows what the pattern in the box does now, rather than after the typing pause.
    void UpdatePreview();

  private:
    void B_ApplyClick();

    std::unique_ptr<Ui::TNOKU_TAGFROMNAME> ui;
    FileListModel *rows_;
    QList<int> rowIndexes_;
    QTimer previewTimer_;
};

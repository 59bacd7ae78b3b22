// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class FileListModel;

namespace Ui {
class TNOKU_NAMEFROMTAG;
}

// Renames the files of the selected rows after their tag texts (as the list shows them) by a
// pattern: previews the old and new names with their problems marked, then renames each file
// within its folder, never replacing another file. A renamed row's name and path follow its
// file; its check and its edits stay as they were.
class TNOKU_NAMEFROMTAG : public QDialog {
    Q_OBJECT

  public:
    // `rowIndexes` are the selected rows, in list order.
    TNOKU_NAMEFROMTAG(QWidget *owner, FileListModel *rows, QList<int> rowIndexes,
                      const QString &pattern);
    ~TNOKU_NAMEFROMTAG() override;

    QString pattern() const;
    // Shows what the pattern in the box does now, rather than after the typing pause.
    void UpdatePreview();

    // After the renames: the rows whose files were renamed, and one line "PATH: REASON" for
    // each file that was not.
    const QList<int> &renamedRows() const { return renamed_; }
    const QStringList &failures() const { return failures_; }

  private:
    // What would happen to each row under the pattern in the box.
    struct Plan;
    Plan MakePlan() const;
    void B_RenameClick();

    std::unique_ptr<Ui::TNOKU_NAMEFROMTAG> ui;
    FileListModel *rows_;
    QList<int> rowIndexes_;
    QTimer previewTimer_;
    QList<int> renamed_;
    QStringList failures_;
};

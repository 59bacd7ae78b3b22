// SPDX-License-Identifier: MIT
#pragma once

#include "tag_text.h"

#include <QDialog>
#include <QList>

#include <array>
#include <optional>

class FileListModel;
class ListHistory;
class QComboBox;
class QLineEdit;

// Edits the tags of several rows at once: each field shows the value the rows share, or is
// empty with "<複数の値>" when they differ. "登録" sets on every row only the fields the user
// edited (one edited to empty empties it), and the character set when one was chosen; the
// rest keeps each row's own value. One step of `history`; changed rows are checked.
class TNOKU_MULTIEDIT : public QDialog {
    Q_OBJECT
  public:
    TNOKU_MULTIEDIT(QWidget *owner, FileListModel *rows, QList<int> editRows,
                    ListHistory *history = nullptr);

  private:
    void B_WriteClick();

    FileListModel *rows_;
    QList<int> editRows_;
    ListHistory *history_;
    std::array<QLineEdit *, TagTextFieldCount> boxes_{};
    std::array<bool, TagTextFieldCount> edited_{};
    QComboBox *charset_ = nullptr;
    int sharedCharset_ = -1;  // the combo's item the rows share, -1 when they differ
};

// Applies the edited fields (those with a value) and the character set, when given, to the
// rows, checking each row whose tag changed. The dialog's "登録", open to the benchmark.
void ApplyMultiEdit(FileListModel &rows, const QList<int> &editRows,
                    const std::array<std::optional<QString>, TagTextFieldCount> &values,
                    std::optional<int> charsetItem);

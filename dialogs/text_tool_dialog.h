// SPDX-License-Identifier: MIT
#pragma once

#include "tag_text.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class FileListModel;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QTreeView;

// What a text tool does to the k-th of the rows it works on (their values as UTF-8): the
// values it sets; false when it leaves the row alone, or, with `failure` set, when the tool
// cannot go on (an expression that backtracks beyond the library's limit).
using TextToolRule =
    std::function<bool(int k, const TagTexts &values, TagValues &result, Failure &failure)>;

// One line of a tool's preview: a value of a row that changes, as it will be written.
struct ToolPreviewLine {
    int row = 0;
    int field = 0;
    QString after;
};

// The preview's lines in four columns: file name, field, value before, value after.
class ToolPreviewModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit ToolPreviewModel(const FileListModel *rows, QObject *parent = nullptr);
    void setLines(std::vector<ToolPreviewLine> lines);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    const FileListModel *rows_;
    std::vector<ToolPreviewLine> lines_;
};

// What the changes of a tool come to over its rows: the preview's lines and the rows that
// change. Each value is compared, and set, as it will be written (see NormalTagValue).
struct ToolOutcome {
    std::vector<ToolPreviewLine> lines;
    int changedRows = 0;
    // Why the tool stopped, when it did: then it has no lines and is not to be applied.
    Failure failure;
};
ToolOutcome RunTextTool(const FileListModel &rows, const QList<int> &rowIndexes,
                        const TextToolRule &rule);
// Sets what the tool gives on the rows, checking the rows whose tag changed; nothing else is
// touched. Answers the number of rows that changed. The rule must not fail (see RunTextTool).
int ApplyTextTool(FileListModel &rows, const QList<int> &rowIndexes, const TextToolRule &rule);

// What the four text tools share: they work on the given rows (the selected rows shown, in
// shown order), show a live preview of the values that change (rows that stay are left out)
// with the number of rows that change, and "適用" sets them and closes the dialog. Only the
// rows' values and checks change; the caller makes the apply one undo step. Each tool adds
// its own boxes to form() and answers its rule.
class TextToolDialog : public QDialog {
    Q_OBJECT
  public:
    ~TextToolDialog() override;
    // Shows what the boxes do now, rather than after the typing pause.
    void UpdatePreview();
    // The number of rows the last apply changed.
    int changedRows() const { return changed_; }

  protected:
    TextToolDialog(QWidget *owner, FileListModel *rows, QList<int> rowIndexes,
                   const QString &title);
    QFormLayout *form() const { return form_; }
    const QList<int> &rowIndexes() const { return rowIndexes_; }
    // Starts the preview again once typing pauses; for the boxes' change signals.
    void Changed();
    // Call at the end of the tool's constructor, once its boxes are there.
    void Start();
    // The rule for what the boxes say now; none when they say nothing to do yet (`error`
    // empty) or something that cannot be done (`error` says what, shown under the boxes).
    virtual std::optional<TextToolRule> Rule(QString &error) const = 0;
    // The line under the preview; by default the number of rows that change.
    virtual QString SummaryText(const ToolOutcome &outcome) const;

    // A choice of one of the nine fields (by field index) or, with all, also "すべての項目"
    // (index TagTextFieldCount).
    static QComboBox *FieldChoice(bool all, int current);
    // The fields a choice of FieldChoice names.
    static std::vector<int> ChosenFields(const QComboBox *choice);

  private:
    void B_ApplyClick();

    FileListModel *rows_;
    QList<int> rowIndexes_;
    QFormLayout *form_;
    QLabel *error_;
    QTreeView *preview_;
    ToolPreviewModel *previewModel_;
    QLabel *summary_;
    QPushButton *apply_;
    QTimer previewTimer_;
    int changed_ = 0;
};

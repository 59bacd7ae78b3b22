// SPDX-License-Identifier: MIT
#pragma once

#include "filelist_model.h"

#include <QList>
#include <QObject>

class LengthReader;
class ListFilter;
class ListHistory;
class QItemSelectionModel;

// The list and its commands, without a window: the rows, which of them are selected, the undo
// history, the rows the filter shows and the reader of the rows' playing times. A view shows
// the rows with this selection and hides the rows the filter hides; the commands act on the
// rows the user can see.
class ListController : public QObject {
    Q_OBJECT
  public:
    explicit ListController(QObject *parent = nullptr);
    ~ListController() override;

    FileListModel *rows() const { return rows_; }
    QItemSelectionModel *selection() const { return selection_; }
    ListHistory *history() const { return history_; }
    ListFilter *filter() const { return filter_; }

    // The rows the filter shows, in list order.
    QList<int> ShownRows() const;
    // The selected rows the filter shows, in list order.
    QList<int> SelectedRows() const;
    // The checked rows, only those shown unless `all`.
    QList<int> CheckedRows(bool all = false) const;
    // The focused row, or -1.
    int CurrentRow() const;

    // Checks, unchecks or inverts the check of each of the rows, as one step of the history.
    enum class CheckChange { Check, Uncheck, Invert };
    void ChangeChecks(const QList<int> &rows, CheckChange change);
    // Takes the rows out of the list, as one step.
    void DeleteRows(QList<int> rows);
    // Empties the list, as one step.
    void Clear();
    // Measures the row's playing time again when it has none yet (its file was renamed).
    void MeasureAgain(int row);

  private:
    FileListModel *rows_;
    QItemSelectionModel *selection_;
    ListHistory *history_;
    ListFilter *filter_;
    LengthReader *lengths_;
};

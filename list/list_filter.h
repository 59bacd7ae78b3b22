// SPDX-License-Identifier: MIT
#pragma once

#include "row_filter.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <vector>

class FileListModel;
class QItemSelectionModel;

// Which rows of the list the filter text lets through. The model keeps every row, so row
// numbers stay the same for every command, which skips the hidden rows; a view hides the rows
// this hides (see shownChanged). Rows are tested again as they are added or change; a hidden
// row leaves the selection, and a hidden current row gives way to the first shown one.
class ListFilter : public QObject {
    Q_OBJECT
  public:
    ListFilter(FileListModel *rows, QItemSelectionModel *selection, QObject *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return text_; }
    bool isActive() const { return filter_.isActive(); }
    bool isShown(int row) const { return hiddenCount_ == 0 || !hidden_[row]; }
    // The shown rows, in list order.
    QList<int> shownRows() const;
    int shownCount() const;
    // The columns a plain word looks in (the shown ones).
    void setSearchedColumns(const RowFilter::ColumnSet &columns);

  signals:
    // The set of shown rows changed.
    void changed();
    // Rows from `first` to `last` may have been shown or hidden: a view shows them so.
    void shownChanged(int first, int last);

  private:
    void Apply(int first, int last);
    void ApplyAll();
    void Changed(int first, int last, int firstColumn, int lastColumn);
    void DropHiddenFromSelection();
    void Prepare(int first);
    void PrepareSome();

    FileListModel *rows_;
    QItemSelectionModel *selection_;
    RowFilter filter_;
    QString text_;
    // Whether each row is hidden, by row number, and how many are.
    std::vector<char> hidden_;
    int hiddenCount_ = 0;
    // The ids of the hidden rows while the rows are sorted.
    QSet<quint64> hiddenWhileMoved_;

    // Rows' folded texts are made while the program is idle, a few hundred rows and at most
    // this many milliseconds a turn, so that the first key typed after a load only compares
    // and a load never waits on them.
    static constexpr qint64 PrepareBudgetMs = 5;
    QTimer prepare_;
    int prepareNext_ = 0;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "row_filter.h"

#include <QList>
#include <QObject>
#include <QTimer>

class FileListModel;
class QTreeView;

// Shows in the list only the rows the filter text lets through, by hiding the others in the
// view: the model keeps every row, so row numbers stay the same for every command, which
// skips the hidden rows. Rows are tested again as they are added or change; a hidden row
// leaves the selection, and a hidden current row gives way to the first shown one.
class ListFilter : public QObject {
    Q_OBJECT
  public:
    ListFilter(QTreeView *view, FileListModel *rows, QObject *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return text_; }
    bool isActive() const { return filter_.isActive(); }
    bool isShown(int row) const;
    // The shown rows, in list order.
    QList<int> shownRows() const;
    int shownCount() const;
    // The header's shown columns changed: plain words look only in shown columns.
    void columnsChanged();

  signals:
    // The set of shown rows changed.
    void changed();

  private:
    void Apply(int first, int last);
    void ApplyAll();
    void Changed(int first, int last);
    void DropHiddenFromSelection();
    void Prepare(int first);
    void PrepareSome();

    QTreeView *view_;
    FileListModel *rows_;
    RowFilter filter_;
    QString text_;
    void Recount() const;

    // Rows hidden now, kept so that counting needs no walk over the rows; stale after a
    // removal until next asked.
    mutable int hidden_ = 0;
    mutable bool hiddenStale_ = false;
    // Rows' folded texts are made while the program is idle, a few hundred rows and at most
    // this many milliseconds a turn, so that the first key typed after a load only compares
    // and a load never waits on them.
    static constexpr qint64 PrepareBudgetMs = 5;
    QTimer prepare_;
    int prepareNext_ = 0;
};

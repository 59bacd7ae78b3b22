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
//
// A new text is tried on a long list a run of rows at a time, a few milliseconds a turn of the
// event loop, so that the window repaints and takes the next key while the rest are tested;
// a new key starts again. Every question of which rows are shown (isShown, shownRows,
// shownCount) tests the rest first, so a command never sees a filter half applied.
class ListFilter : public QObject {
    Q_OBJECT
  public:
    ListFilter(FileListModel *rows, QItemSelectionModel *selection, QObject *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return text_; }
    bool isActive() const { return filter_.isActive(); }
    bool isShown(int row) const {
        FinishPending();
        return isMarkedShown(row);
    }
    // The shown rows, in list order.
    QList<int> shownRows() const;
    int shownCount() const;
    // The columns a plain word looks in (the shown ones).
    void setSearchedColumns(const RowFilter::ColumnSet &columns);

    // Whether rows are still to be tested against the text, in later turns.
    bool isPending() const { return pendingNext_ < pendingEnd_; }
    // Tests the rows still to be tested, now.
    void finish();
    // A row's mark as it stands, rows still to be tested keeping theirs: for a view, which
    // shows the marks as they come (see shownChanged), and must not wait for the rest.
    bool isMarkedShown(int row) const { return hiddenCount_ == 0 || !hidden_[row]; }
    // How long one turn's testing may take; 0: one run of rows a turn.
    void setSliceBudgetMs(int ms) { sliceBudgetMs_ = ms; }

  signals:
    // The set of shown rows changed.
    void changed();
    // Rows from `first` to `last` may have been shown or hidden: a view shows them so.
    void shownChanged(int first, int last);

  private:
    void Apply(int first, int last);
    void ApplyAll();
    void ApplySome();
    // Tests the rest now; the answer to a question is the same as if every row had been
    // tested at once, which is why the const questions may.
    void FinishPending() const {
        if (isPending())
            const_cast<ListFilter *>(this)->finish();
    }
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
    // The rows a new text is still to be tried on, from `pendingNext_` up to `pendingEnd_`
    // (not included), tested a run of SliceRows rows at a time, at least one run a turn.
    static constexpr int SliceRows = 4096;
    // A turn's filtering stops after this many milliseconds, leaving room within the 50 ms a key
    // may take for the view to lay out the rows it hid or showed.
    int sliceBudgetMs_ = 8;
    QTimer slice_;
    int pendingNext_ = 0;
    int pendingEnd_ = 0;
    QTimer prepare_;
    int prepareNext_ = 0;
};

// SPDX-License-Identifier: MIT
#include "list_filter.h"

#include "filelist_model.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>

#include <algorithm>

// Keeps the view's hidden rows in step with the filter text and the model. The model's signals
// drive it: inserted and changed rows are tested by Apply(), which sets the view's hidden marks
// and adjusts hidden_, while a removal only marks that count stale. A new text or column set tests
// every row again. Whatever reads or adjusts the count calls Recount() first. Beside this, a timer
// works through the rows from prepareNext_ in short turns, so that their texts are ready before
// they are compared.
ListFilter::ListFilter(QTreeView *view, FileListModel *rows, QObject *parent)
    : QObject(parent), view_(view), rows_(rows) {
    prepare_.setInterval(20);
    connect(&prepare_, &QTimer::timeout, this, &ListFilter::PrepareSome);
    connect(rows_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                // Rows appended at the end move no other row.
                if (last != rows_->count() - 1)
                    filter_.rowsMoved();
                if (filter_.isActive())
                    Apply(first, last);
                Prepare(first);
            });
    connect(
        rows_, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &from, const QModelIndex &to) { Changed(from.row(), to.row()); });
    connect(rows_, &QAbstractItemModel::rowsRemoved, this, [this] {
        // Removed rows take their hidden marks with them; they are counted again when next
        // asked, not once for each run of rows a deletion removes.
        if (hidden_ > 0)
            hiddenStale_ = true;
        filter_.rowsMoved();
        emit changed();
    });
    connect(rows_, &QAbstractItemModel::layoutChanged, this, [this] { filter_.rowsMoved(); });
    connect(rows_, &QAbstractItemModel::modelReset, this, [this] {
        filter_.forgetAll();
        hidden_ = 0;
        hiddenStale_ = false;
        prepareNext_ = 0;
        emit changed();
    });
}

// Walks all rows once after a removal and returns at once otherwise. The members are mutable so
// that the const queries can bring the count up to date.
void ListFilter::Recount() const {
    if (!hiddenStale_)
        return;
    hiddenStale_ = false;
    hidden_ = 0;
    for (int row = 0; row < rows_->count(); ++row)
        hidden_ += view_->isRowHidden(row, {});
}

bool ListFilter::isShown(int row) const {
    Recount();
    // With nothing hidden the view need not be asked about the row.
    return hidden_ == 0 || !view_->isRowHidden(row, {});
}

QList<int> ListFilter::shownRows() const {
    Recount();
    QList<int> shown;
    shown.reserve(rows_->count() - hidden_);
    for (int row = 0; row < rows_->count(); ++row)
        if (isShown(row))
            shown.push_back(row);
    return shown;
}

int ListFilter::shownCount() const {
    Recount();
    return rows_->count() - hidden_;
}

void ListFilter::setText(const QString &text) {
    if (text == text_)
        return;
    text_ = text;
    filter_.setText(text);
    ApplyAll();
}

void ListFilter::columnsChanged() {
    RowFilter::ColumnSet searched;
    for (int column = 0; column < FileListModel::ColumnCount; ++column)
        searched[column] = !view_->header()->isSectionHidden(column);
    // The columns are handed over even while no filter is active, so a text typed later searches
    // the right ones.
    filter_.setSearchedColumns(searched);
    if (filter_.isActive())
        ApplyAll();
}

void ListFilter::ApplyAll() {
    if (rows_->count() > 0)
        Apply(0, rows_->count() - 1);
}

void ListFilter::Changed(int first, int last) {
    // What the filter holds for these rows is dropped before Apply() tests them, or they would be
    // matched by their old values.
    for (int row = first; row <= last && row < rows_->count(); ++row)
        filter_.forget(*rows_, row);
    Prepare(first);
    Recount();
    if (filter_.isActive() || hidden_ > 0)
        Apply(first, last);
}

void ListFilter::Apply(int first, int last) {
    Recount();
    bool any = false;
    const bool active = filter_.isActive();
    for (int row = first; row <= last && row < rows_->count(); ++row) {
        // An inactive filter gives false for every row, so the same loop also shows everything
        // again: with 4 of 10 rows hidden, clearing the text takes hidden_ from 4 to 0.
        const bool hide = active && !filter_.matches(*rows_, row);
        if (hide == view_->isRowHidden(row, {}))
            continue;
        view_->setRowHidden(row, {}, hide);
        hidden_ += hide ? 1 : -1;
        any = true;
    }
    // When no row changed its state, the selection stays untouched and no signal is sent.
    if (!any)
        return;
    DropHiddenFromSelection();
    emit changed();
}

// Commands act on the selected and the current row: neither may be a row the user cannot see.
void ListFilter::DropHiddenFromSelection() {
    QItemSelectionModel *selection = view_->selectionModel();
    Recount();
    if (!selection || hidden_ == 0)
        return;
    QItemSelection drop;
    for (const QModelIndex &index : selection->selectedRows())
        if (view_->isRowHidden(index.row(), {}))
            drop.select(index, index.siblingAtColumn(FileListModel::ColumnCount - 1));
    // The hidden rows are collected and deselected in one call, so the selection changes once
    // rather than row by row.
    if (!drop.isEmpty())
        selection->select(drop, QItemSelectionModel::Deselect);
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && view_->isRowHidden(current.row(), {})) {
        // Stays -1 when every row is hidden; the current index is then cleared. NoUpdate moves the
        // current row without selecting it.
        int next = -1;
        for (int row = 0; row < rows_->count() && next < 0; ++row)
            if (!view_->isRowHidden(row, {}))
                next = row;
        selection->setCurrentIndex(next < 0 ? QModelIndex() : rows_->index(next, current.column()),
                                   QItemSelectionModel::NoUpdate);
    }
}

void ListFilter::Prepare(int first) {
    // The position only moves back here: at 800, an insertion at row 300 returns it to 300, while
    // one at row 1000 leaves it at 800.
    prepareNext_ = std::min(prepareNext_, std::max(first, 0));
    // Started again with every insertion: while a load keeps adding rows the folding waits,
    // rather than take the processor from the threads reading the files.
    prepare_.start();
}

void ListFilter::PrepareSome() {
    // A few milliseconds a turn at most, so a folder load and typing never wait on it.
    QElapsedTimer spent;
    spent.start();
    // After a removal prepareNext_ may lie past the last row; the loop is then skipped and the
    // timer stops below.
    const int end = std::min(rows_->count(), prepareNext_ + 500);
    while (prepareNext_ < end && !spent.hasExpired(PrepareBudgetMs))
        for (const int stop = std::min(end, prepareNext_ + 25); prepareNext_ < stop; ++prepareNext_)
            filter_.prepare(*rows_, prepareNext_);
    if (prepareNext_ >= rows_->count())
        prepare_.stop();
}

// SPDX-License-Identifier: MIT
#include "list_filter.h"

#include "filelist_model.h"

#include <QElapsedTimer>
#include <QItemSelectionModel>

#include <algorithm>

ListFilter::ListFilter(FileListModel *rows, QItemSelectionModel *selection, QObject *parent)
    : QObject(parent), rows_(rows), selection_(selection) {
    prepare_.setInterval(20);
    connect(&prepare_, &QTimer::timeout, this, &ListFilter::PrepareSome);
    slice_.setInterval(0);
    connect(&slice_, &QTimer::timeout, this, &ListFilter::ApplySome);
    connect(rows_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                // New rows come in shown; rows appended at the end move no other row.
                const int count = last - first + 1;
                hidden_.insert(hidden_.begin() + first, std::size_t(count), 0);
                // The rows still to be tested move with the rows after `first`.
                if (pendingNext_ > first)
                    pendingNext_ += count;
                if (pendingEnd_ > first)
                    pendingEnd_ += count;
                if (last != rows_->count() - 1)
                    filter_.rowsMoved();
                if (filter_.isActive())
                    Apply(first, last);
                Prepare(first);
            });
    connect(rows_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                Changed(from.row(), to.row(), from.column(), to.column());
            });
    connect(rows_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                const auto begin = hidden_.begin() + first;
                const auto end = hidden_.begin() + last + 1;
                hiddenCount_ -= int(std::count(begin, end, 1));
                hidden_.erase(begin, end);
                const auto moved = [first, last](int row) {
                    return row <= first ? row : row > last ? row - (last - first + 1) : first;
                };
                pendingNext_ = moved(pendingNext_);
                pendingEnd_ = moved(pendingEnd_);
            });
    connect(rows_, &QAbstractItemModel::rowsRemoved, this, [this] {
        filter_.rowsMoved();
        emit changed();
    });
    // Sorting keeps the rows' ids: the hidden marks follow them.
    connect(rows_, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] {
        hiddenWhileMoved_.clear();
        for (int row = 0; hiddenCount_ > 0 && row < rows_->count(); ++row)
            if (hidden_[row])
                hiddenWhileMoved_.insert(rows_->row(row).id);
    });
    connect(rows_, &QAbstractItemModel::layoutChanged, this, [this] {
        filter_.rowsMoved();
        if (hiddenCount_ == 0)
            return;
        for (int row = 0; row < rows_->count(); ++row)
            hidden_[row] = hiddenWhileMoved_.contains(rows_->row(row).id);
        hiddenWhileMoved_.clear();
    });
    // Rows still to be tested are now anywhere: every row is tested again.
    connect(rows_, &QAbstractItemModel::layoutChanged, this, [this] {
        if (isPending()) {
            pendingNext_ = 0;
            pendingEnd_ = rows_->count();
        }
    });
    connect(rows_, &QAbstractItemModel::modelReset, this, [this] {
        filter_.forgetAll();
        // Under a filter the new rows come in hidden and show as they match: a list that
        // shows every row and then loses most of them would flicker.
        const bool active = filter_.isActive();
        hidden_.assign(std::size_t(rows_->count()), active);
        hiddenCount_ = active ? rows_->count() : 0;
        prepareNext_ = 0;
        pendingNext_ = pendingEnd_ = 0;
        slice_.stop();
        if (active && rows_->count() > 0) {
            emit shownChanged(0, rows_->count() - 1);
            ApplyAll();
        }
        emit changed();
    });
    hidden_.assign(std::size_t(rows_->count()), 0);
}

QList<int> ListFilter::shownRows() const {
    FinishPending();
    QList<int> shown;
    shown.reserve(rows_->count() - hiddenCount_);
    for (int row = 0; row < rows_->count(); ++row)
        if (isMarkedShown(row))
            shown.push_back(row);
    return shown;
}

int ListFilter::shownCount() const {
    FinishPending();
    return rows_->count() - hiddenCount_;
}

void ListFilter::setText(const QString &text) {
    if (text == text_)
        return;
    text_ = text;
    filter_.setText(text);
    ApplyAll();
}

void ListFilter::setSearchedColumns(const RowFilter::ColumnSet &columns) {
    filter_.setSearchedColumns(columns);
    if (filter_.isActive())
        ApplyAll();
}

// Rows not yet tested keep their marks from the text before: a key typed mostly narrows the
// list, so the rows it hides go as they are tested and the shown rows do not jump around;
// hiding the untested rows instead would empty the list and fill it again at every key.
void ListFilter::ApplyAll() {
    pendingNext_ = 0;
    pendingEnd_ = rows_->count();
    ApplySome();
}

void ListFilter::ApplySome() {
    QElapsedTimer spent;
    spent.start();
    qint64 lastRun = 0;
    // At least one run a turn: a short list is filtered at once.
    while (isPending()) {
        const int first = pendingNext_;
        const int last = std::min(pendingEnd_, first + SliceRows) - 1;
        // Moved on first: what a slot asks while this run's rows are shown goes on from here.
        pendingNext_ = last + 1;
        const qint64 before = spent.elapsed();
        Apply(first, last);
        lastRun = spent.elapsed() - before;
        if (spent.elapsed() + lastRun >= sliceBudgetMs_)
            break;
    }
    if (isPending()) {
        slice_.start();
        return;
    }
    slice_.stop();
    emit changed();  // the count of shown rows is now whole
}

void ListFilter::finish() {
    if (!isPending())
        return;
    const int first = pendingNext_, last = pendingEnd_ - 1;
    pendingNext_ = pendingEnd_ = 0;
    slice_.stop();
    Apply(first, last);
    emit changed();
}

void ListFilter::Changed(int first, int last, int firstColumn, int lastColumn) {
    // A change of a few columns (the measured lengths of a load) folds those cells again at
    // once; a change of whole rows folds the rows when next needed.
    if (firstColumn > 0 || lastColumn < FileListModel::ColumnCount - 1)
        filter_.refreshColumns(*rows_, first, last, firstColumn, lastColumn);
    else
        for (int row = first; row <= last && row < rows_->count(); ++row)
            filter_.forget(*rows_, row);
    Prepare(first);
    if (!filter_.isActive() && hiddenCount_ == 0)
        return;
    if (last - first < SliceRows) {
        Apply(first, last);
        return;
    }
    // Many rows (a batch of measured lengths) are tested a run at a time, as for a new text.
    last = std::min(last, rows_->count() - 1);
    pendingNext_ = isPending() ? std::min(pendingNext_, first) : first;
    pendingEnd_ = isPending() ? std::max(pendingEnd_, last + 1) : last + 1;
    ApplySome();
}

void ListFilter::Apply(int first, int last) {
    int changedFirst = -1;
    int changedLast = -1;
    const bool active = filter_.isActive();
    const std::vector<uint8_t> matched = filter_.matchRows(*rows_, first, last);
    for (int row = first; row <= last && row < rows_->count(); ++row) {
        const bool hide = active && !matched[std::size_t(row - first)];
        if (hide == bool(hidden_[row]))
            continue;
        hidden_[row] = hide;
        hiddenCount_ += hide ? 1 : -1;
        if (changedFirst < 0)
            changedFirst = row;
        changedLast = row;
    }
    if (changedFirst < 0)
        return;
    emit shownChanged(changedFirst, changedLast);
    DropHiddenFromSelection();
    emit changed();
}

// Commands act on the selected and the current row: neither may be a row the user cannot see.
void ListFilter::DropHiddenFromSelection() {
    if (!selection_ || hiddenCount_ == 0)
        return;
    QItemSelection drop;
    for (const QModelIndex &index : selection_->selectedRows())
        if (!isMarkedShown(index.row()))
            drop.select(index, index.siblingAtColumn(FileListModel::ColumnCount - 1));
    if (!drop.isEmpty())
        selection_->select(drop, QItemSelectionModel::Deselect);
    const QModelIndex current = selection_->currentIndex();
    if (current.isValid() && !isMarkedShown(current.row())) {
        int next = -1;
        for (int row = 0; row < rows_->count() && next < 0; ++row)
            if (isMarkedShown(row))
                next = row;
        selection_->setCurrentIndex(next < 0 ? QModelIndex() : rows_->index(next, current.column()),
                                    QItemSelectionModel::NoUpdate);
    }
}

void ListFilter::Prepare(int first) {
    prepareNext_ = std::min(prepareNext_, std::max(first, 0));
    // Started again with every insertion: while a load keeps adding rows the folding waits,
    // rather than take the processor from the threads reading the files.
    prepare_.start();
}

void ListFilter::PrepareSome() {
    // A few milliseconds a turn at most, so a folder load and typing never wait on it.
    QElapsedTimer spent;
    spent.start();
    const int end = std::min(rows_->count(), prepareNext_ + 500);
    while (prepareNext_ < end && !spent.hasExpired(PrepareBudgetMs))
        for (const int stop = std::min(end, prepareNext_ + 25); prepareNext_ < stop; ++prepareNext_)
            filter_.prepare(*rows_, prepareNext_);
    if (prepareNext_ >= rows_->count())
        prepare_.stop();
}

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
    connect(rows_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                // New rows come in shown; rows appended at the end move no other row.
                hidden_.insert(hidden_.begin() + first, std::size_t(last - first + 1), 0);
                if (last != rows_->count() - 1)
                    filter_.rowsMoved();
                if (filter_.isActive())
                    Apply(first, last);
                Prepare(first);
            });
    connect(
        rows_, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &from, const QModelIndex &to) {
            Changed(from.row(), to.row(), from.column(), to.column());
        });
    connect(rows_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                const auto begin = hidden_.begin() + first;
                const auto end = hidden_.begin() + last + 1;
                hiddenCount_ -= int(std::count(begin, end, 1));
                hidden_.erase(begin, end);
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
    connect(rows_, &QAbstractItemModel::modelReset, this, [this] {
        filter_.forgetAll();
        hidden_.assign(std::size_t(rows_->count()), 0);
        hiddenCount_ = 0;
        prepareNext_ = 0;
        if (filter_.isActive())
            ApplyAll();
        emit changed();
    });
    hidden_.assign(std::size_t(rows_->count()), 0);
}

QList<int> ListFilter::shownRows() const {
    QList<int> shown;
    shown.reserve(rows_->count() - hiddenCount_);
    for (int row = 0; row < rows_->count(); ++row)
        if (isShown(row))
            shown.push_back(row);
    return shown;
}

int ListFilter::shownCount() const {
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

void ListFilter::ApplyAll() {
    if (rows_->count() > 0)
        Apply(0, rows_->count() - 1);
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
    if (filter_.isActive() || hiddenCount_ > 0)
        Apply(first, last);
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
        if (!isShown(index.row()))
            drop.select(index, index.siblingAtColumn(FileListModel::ColumnCount - 1));
    if (!drop.isEmpty())
        selection_->select(drop, QItemSelectionModel::Deselect);
    const QModelIndex current = selection_->currentIndex();
    if (current.isValid() && !isShown(current.row())) {
        int next = -1;
        for (int row = 0; row < rows_->count() && next < 0; ++row)
            if (isShown(row))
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

// SPDX-License-Identifier: MIT
#include "check_counter.h"

#include "filelist_model.h"

#include <QAbstractItemModel>

// Mirrors the check state of a model's rows in checked_, one entry of 0 or 1 a row, with
// checkedCount_ as their sum. The constructor ties the model's signals to handlers that adjust
// both together and then emit changed(). Inserted, Removed and Changed rely on checked_ matching
// the model's row order, so whatever may reorder rows leads to Recount.
CheckCounter::CheckCounter(QAbstractItemModel *model, QObject *parent)
    : QObject(parent), model_(model) {
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { Inserted(first, last); });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { Removed(first, last); });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight,
                   const QList<int> &roles) {
                // The changed columns must span the file name's column; an empty role list means
                // that any role may have changed.
                if (topLeft.column() <= FileListModel::FileNameColumn &&
                    bottomRight.column() >= FileListModel::FileNameColumn &&
                    (roles.isEmpty() || roles.contains(Qt::CheckStateRole)))
                    Changed(topLeft.row(), bottomRight.row());
            });
    connect(model, &QAbstractItemModel::modelReset, this, &CheckCounter::Recount);
    connect(model, &QAbstractItemModel::rowsMoved, this, &CheckCounter::Recount);
    connect(model, &QAbstractItemModel::layoutChanged, this, &CheckCounter::Recount);
    Recount();
}

bool CheckCounter::IsChecked(int row) const {
    return model_->index(row, FileListModel::FileNameColumn).data(Qt::CheckStateRole).toInt() ==
           Qt::Checked;
}

void CheckCounter::Recount() {
    checked_.assign(std::size_t(model_->rowCount()), 0);
    checkedCount_ = 0;
    // rows() is the size of checked_, so the assign above has to come first.
    for (int row = 0; row < rows(); ++row)
        checkedCount_ += checked_[std::size_t(row)] = IsChecked(row);
    emit changed();
}

void CheckCounter::Inserted(int first, int last) {
    std::vector<char> added;
    for (int row = first; row <= last; ++row) {
        added.push_back(IsChecked(row));
        checkedCount_ += added.back();
    }
    // Inserted in one go, so the entries behind `first` are shifted only once.
    checked_.insert(checked_.begin() + first, added.begin(), added.end());
    emit changed();
}

void CheckCounter::Removed(int first, int last) {
    const auto begin = checked_.begin() + first;
    const auto end = checked_.begin() + last + 1;
    // Subtracts the remembered states, because the model has already dropped these rows when
    // rowsRemoved arrives.
    for (auto it = begin; it != end; ++it)
        checkedCount_ -= *it;
    checked_.erase(begin, end);
    emit changed();
}

void CheckCounter::Changed(int first, int last) {
    for (int row = first; row <= last && row < rows(); ++row) {
        const char now = IsChecked(row);
        // Adds 1, 0 or -1: a row going from checked to unchecked gives 0 - 1.
        checkedCount_ += now - checked_[std::size_t(row)];
        checked_[std::size_t(row)] = now;
    }
    emit changed();
}

// SPDX-License-Identifier: MIT
#include "list_controller.h"

#include "length_reader.h"
#include "list_filter.h"
#include "list_history.h"

#include <QItemSelectionModel>

#include <algorithm>
#include <functional>

ListController::ListController(QObject *parent)
    : QObject(parent),
      rows_(new FileListModel(this)),
      selection_(new QItemSelectionModel(rows_, this)),
      history_(new ListHistory(rows_, selection_, this)),
      filter_(new ListFilter(rows_, selection_, this)),
      lengths_(new LengthReader(this)) {
    // A loaded row comes with its playing time; only rows without one are measured.
    connect(rows_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                for (int row = first; row <= last; ++row)
                    MeasureAgain(row);
            });
    connect(lengths_, &LengthReader::measured, rows_,
            [this](const std::vector<MeasuredLength> &lengths) { rows_->applyLengths(lengths); });
    connect(rows_, &QAbstractItemModel::modelReset, lengths_, &LengthReader::CancelAll);
}

ListController::~ListController() = default;

QList<int> ListController::ShownRows() const {
    return filter_->shownRows();
}

QList<int> ListController::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex &index : selection_->selectedRows())
        if (filter_->isShown(index.row()))
            rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<int> ListController::CheckedRows(bool all) const {
    QList<int> rows;
    for (int row = 0; row < rows_->count(); ++row)
        if (rows_->isChecked(row) && (all || filter_->isShown(row)))
            rows.push_back(row);
    return rows;
}

int ListController::CurrentRow() const {
    const QModelIndex current = selection_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ListController::ChangeChecks(const QList<int> &rows, CheckChange change) {
    ListStep step(history_);
    for (int row : rows)
        rows_->setChecked(row, change == CheckChange::Invert ? !rows_->isChecked(row)
                                                             : change == CheckChange::Check);
}

void ListController::DeleteRows(QList<int> rows) {
    ListStep step(history_);
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Runs of neighbouring rows go in one removal, from the last row up.
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i + 1;
        while (j < rows.size() && rows[j] == rows[j - 1] - 1)
            ++j;
        rows_->removeRows(rows[j - 1], int(j - i));
        i = j;
    }
}

void ListController::Clear() {
    ListStep step(history_);
    rows_->clearRows();
}

void ListController::MeasureAgain(int row) {
    if (rows_->row(row).length.state == RowLength::NotMeasured)
        lengths_->Enqueue(rows_->row(row));
}

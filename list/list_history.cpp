// SPDX-License-Identifier: MIT
#include "list_history.h"

#include <QItemSelectionModel>

#include <algorithm>

// Turns each command's recorded row changes into one step and moves steps between two stacks.
// Begin hands the model a record to fill, and Commit takes it back and pushes a step unless
// nothing changed. Undo and Redo replay a step on the model, restore the selection saved with it,
// and move it to the other stack. Selections are kept as row numbers, so they fit only the list as
// it stood at that end of the step.
ListHistory::ListHistory(FileListModel *rows, QItemSelectionModel *selection, QObject *parent)
    : QObject(parent), rows_(rows), selection_(selection) {}

// The model holds a pointer to record_ while a step is open, so it is taken back before record_
// goes.
ListHistory::~ListHistory() {
    if (depth_ > 0)
        rows_->setRecord(nullptr);
}

ListHistory::Selection ListHistory::CurrentSelection() const {
    Selection s;
    if (!selection_)
        return s;
    for (const QItemSelectionRange &range : selection_->selection())
        s.ranges.emplace_back(range.top(), range.bottom());
    std::sort(s.ranges.begin(), s.ranges.end());
    // A row selected in all its columns is one range per column run; each row once is enough.
    std::vector<std::pair<int, int>> merged;
    // Sorted ranges that overlap or touch are joined: (2,4), (2,4), (5,6) become (2,6).
    for (const auto &range : s.ranges) {
        if (!merged.empty() && range.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    s.ranges = std::move(merged);
    s.current = selection_->currentIndex().row();
    return s;
}

void ListHistory::Select(const Selection &s) {
    if (!selection_)
        return;
    const int count = rows_->count();
    const int lastColumn = rows_->columnCount() - 1;
    QItemSelection selection;
    for (const auto &[first, last] : s.ranges) {
        if (first >= count)
            continue;
        selection.select(rows_->index(first, 0),
                         rows_->index(std::min(last, count - 1), lastColumn));
    }
    selection_->select(selection, QItemSelectionModel::ClearAndSelect);
    if (s.current >= 0 && s.current < count)
        selection_->setCurrentIndex(rows_->index(s.current, 0), QItemSelectionModel::NoUpdate);
}

void ListHistory::Begin() {
    if (depth_++ > 0)
        return;
    record_ = {};
    selectionAtBegin_ = CurrentSelection();
    rows_->setRecord(&record_);
}

// A Commit without a Begin does nothing, and an inner one only lowers the depth.
void ListHistory::Commit() {
    if (depth_ == 0 || --depth_ > 0)
        return;
    rows_->setRecord(nullptr);
    RowRecord record = std::move(record_);
    record_ = {};
    if (record.empty())
        return;
    Step step;
    step.changes = rows_->changesFrom(std::move(record.before));
    if (step.changes.empty() && record.removals.empty() && record.appended.isEmpty())
        return;
    step.removals = std::move(record.removals);
    // Appended rows are copied as they stand now, with later edits of the same command, and in
    // list order.
    for (int row = 0; row < rows_->count() && !record.appended.isEmpty(); ++row)
        if (record.appended.contains(rows_->row(row).id))
            step.appended.push_back(rows_->row(row));
    step.selectionBefore = selectionAtBegin_;
    step.selectionAfter = CurrentSelection();
    Push(std::move(step));
}

void ListHistory::AddNoteStep(const QString &note) {
    Step step;
    step.note = note;
    step.selectionBefore = step.selectionAfter = CurrentSelection();
    Push(std::move(step));
}

void ListHistory::Push(Step step) {
    undo_.push_back(std::move(step));
    while (undo_.size() > std::size_t(MaxSteps))
        undo_.pop_front();
    // A new step ends the redo branch, so both stacks together never hold more than MaxSteps.
    redo_.clear();
    emit changed();
}

QString ListHistory::Undo() {
    if (undo_.empty())
        return {};
    Step step = std::move(undo_.back());
    undo_.pop_back();
    std::vector<quint64> appended;
    for (const FileRow &row : step.appended)
        appended.push_back(row.id);
    rows_->removeRowsWithIds(appended);
    // Removals go back last first, because each position counts in the list as that removal found
    // it.
    for (auto it = step.removals.rbegin(); it != step.removals.rend(); ++it)
        rows_->insertRowsAt(it->first, it->rows);
    rows_->exchangeChanges(step.changes);
    Select(step.selectionBefore);
    const QString note = step.note;
    redo_.push_back(std::move(step));
    emit changed();
    return note;
}

QString ListHistory::Redo() {
    if (redo_.empty())
        return {};
    Step step = std::move(redo_.back());
    redo_.pop_back();
    // Undo's order reversed: values are exchanged while the rows to be removed are still listed.
    rows_->exchangeChanges(step.changes);
    for (const RowRecord::Removal &removal : step.removals) {
        std::vector<quint64> ids;
        for (const FileRow &row : removal.rows)
            ids.push_back(row.id);
        rows_->removeRowsWithIds(ids);
    }
    rows_->insertRowsAt(rows_->count(), step.appended);
    Select(step.selectionAfter);
    const QString note = step.note;
    // Not through Push, which would clear the steps still to be redone.
    undo_.push_back(std::move(step));
    emit changed();
    return note;
}

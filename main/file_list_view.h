// SPDX-License-Identifier: MIT
#pragma once

#include <QTimer>
#include <QTreeView>

class ListHistory;
class QLabel;

// The list view of the main window, with grid lines along the right and bottom edge of
// every cell. A tree view lays out all its rows again after every
// insertion; while a folder loads, with pending events run after every file, that would make
// a load quadratic in the number of rows. Rows appended at the end are therefore laid out
// together, a few times a second, and at once when a load ends.
//
// The nine value cells are edited in place (F2, or a click on a cell of a selected row): Enter
// applies, as one step of the history, Esc cancels, Tab applies and edits the next value
// column as the header shows them.
class FileListView : public QTreeView {
  public:
    explicit FileListView(QWidget *parent = nullptr);
    // Lays out rows appended since the last layout now.
    void FlushAppendedRows();
    // Shows `text` over the middle of the list while the list has no rows, as a label beside
    // the list in its parent, so that screen readers read it too. Clicks and drops go through
    // it to the list.
    void SetEmptyHint(const QString &text);
    // Widens `column` to show its caption and texts whole, up to `most` pixels; never narrows
    // it.
    void WidenColumnToTexts(int column, int most);
    // The history each edit in a cell is a step of.
    void SetHistory(ListHistory *history) { history_ = history; }
    ListHistory *history() const { return history_; }

  protected:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

  private:
    // The value column shown after (or, with `step` -1, before) `column` (-1: the first
    // shown), or -1.
    int NextValueColumn(int column, int step) const;

    void PlaceEmptyHint();

    QTimer appendLayout_;
    QLabel *emptyHint_ = nullptr;
    ListHistory *history_ = nullptr;
};

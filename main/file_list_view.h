// SPDX-License-Identifier: MIT
#pragma once

#include "list_columns.h"
#include "row_filter.h"

#include <QList>
#include <QTimer>
#include <QTreeView>

#include <array>
#include <vector>

class ListHistory;
class QLabel;
class QMenu;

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
    Q_OBJECT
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
    // The header's menu shows or hides each column (the last shown one stays) and gives back
    // the designed layout; the columns can be dragged to a new place. Sets the designed
    // layout; called once the model is set.
    void SetUpColumns();
    // `order` holds every column once, in shown order.
    void ApplyColumnLayout(const std::array<int, ListColumnCount> &order,
                           const std::vector<int> &hidden);
    // The designed widths, order and visibility of the columns.
    void ResetColumns();
    std::array<int, ListColumnCount> ColumnOrder() const;
    std::vector<int> HiddenColumns() const;
    RowFilter::ColumnSet ShownColumns() const;
    // A column's width; a hidden column's the width it had when shown.
    int KeptColumnWidth(int column) const;
    // After each load (see WidenColumnsToTexts) the `columns` widen to show their texts whole,
    // each up to half the list's width, until the user (or a command) sets their width.
    void WidenAfterLoads(QList<int> columns) { widenedColumns_ = std::move(columns); }
    void WidenColumnsToTexts();
    // The history each edit in a cell is a step of.
    void SetHistory(ListHistory *history) { history_ = history; }
    ListHistory *history() const { return history_; }

  signals:
    // A column was shown or hidden.
    void shownColumnsChanged();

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
    void ShowHeaderMenu(const QPoint &position);
    void SyncHeaderMenu();
    void ApplyDesignedColumnWidths();

    QTimer appendLayout_;
    QLabel *emptyHint_ = nullptr;
    ListHistory *history_ = nullptr;
    QMenu *headerMenu_ = nullptr;
    std::array<int, ListColumnCount> hiddenWidths_{};  // the width each had when shown
    QList<int> widenedColumns_;
    bool widening_ = false;  // while WidenColumnsToTexts widens them
};

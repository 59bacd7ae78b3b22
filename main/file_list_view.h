// SPDX-License-Identifier: MIT
#pragma once

#include <QTimer>
#include <QTreeView>

// The list view of the main window, with grid lines along the right and bottom edge of
// every cell. A tree view lays out all its rows again after every
// insertion; while a folder loads, with pending events run after every file, that would make
// a load quadratic in the number of rows. Rows appended at the end are therefore laid out
// together, a few times a second, and at once when a load ends.
class FileListView : public QTreeView {
  public:
    explicit FileListView(QWidget *parent = nullptr);
    // Lays out rows appended since the last layout now.
    void FlushAppendedRows();

  protected:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

  private:
    QTimer appendLayout_;
};

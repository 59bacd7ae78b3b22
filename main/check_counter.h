// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <vector>

class QAbstractItemModel;

// Keeps the number of rows of a list model and of its checked rows (the check state of the file
// name's column) up to date from the model's signals. Each change costs only as much as the rows it
// touches, so loading or checking thousands of rows stays linear; only a reset or a reordering of
// the whole list counts every row again.
class CheckCounter : public QObject {
    Q_OBJECT
  public:
    explicit CheckCounter(QAbstractItemModel *model, QObject *parent = nullptr);

    int rows() const { return int(checked_.size()); }
    int checked() const { return checkedCount_; }

  signals:
    void changed();

  private:
    bool IsChecked(int row) const;
    void Recount();
    void Inserted(int first, int last);
    void Removed(int first, int last);
    void Changed(int first, int last);

    QAbstractItemModel *model_;
    std::vector<char> checked_;  // each row's check state as last seen
    int checkedCount_ = 0;
};

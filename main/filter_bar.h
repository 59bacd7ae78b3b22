// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QLineEdit;

// The filter bar above the list: the label "絞り込み" and its box. Enter and Esc are the box's
// own while it has the focus, before the window's shortcuts (Enter would open the edit
// dialog): Enter gives the focus to `list`, Esc empties the box first.
class FilterBar : public QWidget {
    Q_OBJECT
  public:
    FilterBar(QWidget *list, QWidget *parent);
    QLineEdit *box() const { return box_; }
    // The box gets the focus with its text selected.
    void FocusBox();

  private:
    QLineEdit *box_;
};

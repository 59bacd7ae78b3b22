// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

class CheckCounter;
class ListController;
class QLabel;
class QStatusBar;

// The list's counts in the status bar (files, checked files and, under the filter, the shown
// ones) and, while a load runs, how many files it has looked at. Permanent, so that a passing
// message (what an import changed) never hides them.
class ListStatus : public QObject {
    Q_OBJECT
  public:
    ListStatus(QStatusBar *bar, ListController *list);

    // Repainting the status bar for every file would make a load ten times slower: the texts
    // are refreshed once per turn of the event loop, and ten times a second while a load runs.
    void RefreshSoon();
    void Refresh();

  private:
    ListController *list_;
    CheckCounter *counts_;
    QLabel *countLabel_;
    QLabel *loadingLabel_;
    QTimer refresh_;
};

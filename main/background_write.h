// SPDX-License-Identifier: MIT
#pragma once

#include "filelist_model.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Writes the files of copied list rows on a thread of its own, one after the other, so that
// a long write never holds up the window: every save waits for the disk. The window polls
// how far it got and may ask it to stop; it then stops after the file at hand.
class BackgroundWrite {
  public:
    explicit BackgroundWrite(std::vector<FileRow> rows);
    ~BackgroundWrite();  // stops after the file at hand and waits for it
    BackgroundWrite(const BackgroundWrite &) = delete;
    BackgroundWrite &operator=(const BackgroundWrite &) = delete;

    void Stop() { stop_.store(true); }
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    // How many rows are done, in order; Written and Reason may be read for those.
    int Done() const { return done_.load(std::memory_order_acquire); }
    bool Written(int row) const { return written_[row] != 0; }
    const QString &Reason(int row) const { return reasons_[row]; }
    // Once finished: the failed flush of a written file's folder, or empty (see FolderFailure).
    const QString &FolderFailure() const { return folderFailure_; }

  private:
    void Run();

    std::vector<FileRow> rows_;
    std::vector<char> written_;
    std::vector<QString> reasons_;
    QString folderFailure_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> done_{0};
    std::thread thread_;
};

class QWidget;

// Called for each row of a write, in order: its position in the rows given, whether its file
// was written and, when not, why.
using RowWritten = std::function<void(int position, bool written, const QString &reason)>;

// Writes the rows' files in order. A few files are written at once; a longer write runs on a
// thread of its own while a modal dialog owned by `owner` shows how far it got, which keeps the
// window painted and lets the user cancel: the write then stops after the file at hand.
// Answers how many rows were done; fewer than given when cancelled. The folders of the written
// files are flushed once at the end; when that fails, `folderFailure` receives
// "FOLDER: REASON" in the window's words, else it is left empty.
int WriteRowFiles(QWidget *owner, std::vector<FileRow> rows, const RowWritten &note,
                  QString *folderFailure);

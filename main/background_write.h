// SPDX-License-Identifier: MIT
#pragma once

#include "descriptor_share.h"
#include "filelist_model.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Writes the files of copied list rows on threads of its own, several files at once (every
// save waits for the disk, or for a file server), so that a long write never holds up the
// window. Files are taken in row order; the window polls how many rows are done in order and
// may ask it to stop; it then stops after the files at hand, so the rows written are always
// the first ones.
class BackgroundWrite {
  public:
    static constexpr int Writers = 8;  // files written at once

    explicit BackgroundWrite(std::vector<FileRow> rows);
    ~BackgroundWrite();  // stops after the files at hand and waits for them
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
    void WriteSome();

    DescriptorShare share_{Writers};  // fewer writers where the descriptor limit says so
    std::vector<FileRow> rows_;
    std::vector<char> written_;
    std::vector<char> ended_;  // the row's write is over (written or failed)
    std::mutex mutex_;         // guards ended_ and the count of rows done in order
    std::atomic<std::size_t> next_{0};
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

// Writes the rows' files, taken in order. A few files are written at once on this thread; a
// longer write runs on threads of its own (see BackgroundWrite) while a modal dialog owned by
// `owner` shows how far it got, which keeps the window painted and lets the user cancel: the
// write then stops after the files at hand.
// Answers how many rows were done; fewer than given when cancelled. The folders of the written
// files are flushed once at the end; when that fails, `folderFailure` receives
// "FOLDER: REASON" in the window's words, else it is left empty.
int WriteRowFiles(QWidget *owner, std::vector<FileRow> rows, const RowWritten &note,
                  QString *folderFailure);

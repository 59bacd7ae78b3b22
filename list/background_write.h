// SPDX-License-Identifier: MIT
#pragma once

#include "filelist_model.h"
#include "row_io.h"
#include "worker_pool.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Writes the files of copied list rows on threads of its own, several files at once (every
// save waits for the disk, or for a file server), so that a long write never holds up the
// window. Files are taken in row order; the list polls how many rows are done in order and
// may ask it to stop; it then stops after the files at hand, so the rows written are always
// the first ones.
class BackgroundWrite {
  public:
    explicit BackgroundWrite(std::vector<FileRow> rows);
    ~BackgroundWrite();  // stops after the files at hand and waits for them
    BackgroundWrite(const BackgroundWrite &) = delete;
    BackgroundWrite &operator=(const BackgroundWrite &) = delete;

    void Stop() { stop_.store(true); }
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    // How many rows are done, in order; the results of those may be taken, once each.
    int Done() const { return done_.load(std::memory_order_acquire); }
    RowWrite TakeResult(int row) { return std::move(results_[row]); }
    // Once finished: the failed flush of a written file's folder, or empty (see FolderFailure).
    const QString &FolderFailure() const { return folderFailure_; }

  private:
    void Run();
    void WriteSome();

    std::vector<FileRow> rows_;
    std::vector<RowWrite> results_;
    std::vector<char> ended_;  // the row's write is over (written or failed)
    std::mutex mutex_;         // guards ended_ and the count of rows done in order
    std::atomic<std::size_t> next_{0};
    QString folderFailure_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> done_{0};
    // Files written at once: this object's own thread and the pool's helpers beside it, whose
    // share of the descriptor limit is taken when the write is made.
    WorkerPool helpers_;
    std::thread thread_;
};

class FolderSyncBatch;
// Flushes the folders the batch put off: empty, or "FOLDER: REASON" in the window's words for
// the first folder that failed.
QString FlushFolders(FolderSyncBatch &batch);

// SPDX-License-Identifier: MIT
#pragma once

#include "file_loading.h"
#include "filelist_model.h"
#include "worker_pool.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// Loads the rows of many files (each with its playing time, from one read of the file) on a
// pool of threads, so that a slow disk or a network folder has many requests in flight. The
// results are taken in the order of the items; the threads read at most a window of files
// ahead of what was taken, so a caller that pauses (an error box) holds little memory. Fewer
// threads read where the descriptor limit leaves no room for more (see WorkerPool).
class RowLoader {
  public:
    static constexpr std::size_t ReadAhead = 1024;

    struct Loaded {
        ListPath path;
        std::optional<FileRow> row;  // nothing: the file could not be loaded
        int source = 0;              // the item's (see LoadItem::source)
        // An item of unknown type that is no regular file (see LoadItem::typeUnknown): never
        // handed out, only counted as taken.
        bool skipped = false;
    };

    // Starts reading. `wake` runs on a reading thread once the last file is read, and when
    // half the window is read and waits to be taken or the window is full (once until the
    // caller next looks), so a caller that takes results now and then comes before the
    // threads stop.
    explicit RowLoader(std::vector<LoadItem> items, std::function<void()> wake = {});
    ~RowLoader();  // stops as Stop does and waits for the threads
    RowLoader(const RowLoader &) = delete;
    RowLoader &operator=(const RowLoader &) = delete;

    // The next result in item order, once it is read; nothing while it is still being read.
    // Items that turned out to be no files are passed over.
    std::optional<Loaded> TakeNext();
    // Every item's result has been taken.
    bool Done() const;
    // Files in hand are finished; no further file is opened.
    void Stop();

  private:
    void Run();

    std::vector<LoadItem> items_;
    const std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::size_t next_ = 0;                       // the next item a thread starts on
    std::size_t taken_ = 0;                      // results handed out
    std::size_t read_ = 0;                       // files read
    int waiting_ = 0;                            // threads waiting for room in the window
    bool woken_ = false;                         // `wake` ran; the caller has not looked since
    std::vector<std::optional<Loaded>> window_;  // result of item i at i % window size
    bool stopping_ = false;
    WorkerPool pool_;  // last: its threads use what is above
};

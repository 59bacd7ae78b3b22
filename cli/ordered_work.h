// SPDX-License-Identifier: MIT
#pragma once

#include "worker_pool.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// More threads than this would only cost memory.
inline constexpr int MaxJobs = 256;

// Output of a command's work on one file. Written at once, except on a worker thread of an
// OrderedWork, where it is kept and written, in the order it was printed, when the work's
// turn comes.
void PrintOut(const std::string &text);
void PrintErr(const std::string &text);

// Runs the work on the files of a command on a few threads, and finishes each piece of work
// (its kept output written, then its `done` called) on the thread that added it, in the
// order it was added: the output is the same as one file after the other. With one job
// everything runs at once on the calling thread, strictly in order. With more, a thread for
// each further processor starts with the first work, so work that only computes (files in
// the page cache) uses every processor, the calling thread included; the rest start once a
// piece of work is seen waiting for the disk or a file server. (On one processor the work
// runs on the calling thread until then.)
//
// Work with a key (the file it writes) never runs while earlier work with the same key is
// unfinished, so two writes of one file keep their order. At most a few times `jobs`
// pieces are waiting, so memory does not grow with the number of files. Fewer than `jobs`
// run at once where the descriptor limit leaves no room for more (see WorkerPool).
class OrderedWork {
  public:
    explicit OrderedWork(int jobs);
    ~OrderedWork();  // finishes what was added (see Finish)
    OrderedWork(const OrderedWork &) = delete;
    OrderedWork &operator=(const OrderedWork &) = delete;

    // `work` runs on a worker thread (it must not touch what the calling thread uses; what it
    // prints goes through PrintOut and PrintErr); `done` later runs on this thread. An
    // exception thrown by the work is thrown again here, in its turn.
    void Add(std::function<void()> work, std::function<void()> done = {}, std::string key = {});
    // Waits for all the work added and finishes it, in order.
    void Finish();

  private:
    // What a piece of work printed, in order: whether to standard error, and the text.
    using Printed = std::vector<std::pair<bool, std::string>>;
    struct Item {
        std::function<void()> work;
        std::function<void()> done;
        std::string key;
        Printed printed;
        std::exception_ptr failure;
        bool finished = false;
    };
    friend void PrintOut(const std::string &text);
    friend void PrintErr(const std::string &text);
    static void Keep(bool error, const std::string &text);

    void StartThreads(int count);
    void Run();
    // Runs work taken from the queue, keeping its output, and marks it finished.
    void RunItem(Item *item);
    // Waits for the oldest item, writes its output and calls its `done`.
    void FinishOldest();
    void StopThreads();

    WorkerPool pool_;
    int jobs_;
    bool allStarted_ = false;  // all the threads were started (or could not be)
    bool firstAdded_ = false;
    std::atomic<bool> sawWait_{false};  // some work waited for a disk or a file server
    std::size_t window_;
    std::mutex mutex_;
    std::condition_variable workAdded_;
    std::condition_variable workFinished_;
    std::deque<std::unique_ptr<Item>> items_;  // added and not yet finished here, oldest first
    std::size_t nextToRun_ = 0;                // index into items_ of the next work to start
    bool stopping_ = false;
    int idle_ = 0;  // workers waiting for work
};

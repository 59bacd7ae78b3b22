// SPDX-License-Identifier: MIT
#pragma once

#include "descriptor_share.h"

#include <functional>
#include <optional>
#include <thread>
#include <vector>

// The files a pool of workers has in flight at once unless told otherwise (s98tag's --jobs, the
// window's load and write): enough to keep a slow disk or a network folder busy.
inline constexpr int DefaultWorkerThreads = 8;

// What a pool's threads hold open while they work.
enum class PoolHolds {
    Files,    // a file each (its descriptors): the pool takes a share of the descriptor limit
    Nothing,  // no descriptor (the folder walk's type lookups, in a folder the walk holds open)
};

// The threads that work on the files of one job (a command's files, the window's load or its
// write, the types of a folder's entries), each working on one file at a time. A pool runs at
// most Size() threads: the number wanted, and for threads that hold files fewer where the
// descriptor limit leaves no room for more files in flight (the pool holds its share of it,
// see DescriptorShare, while it lives). The order the work is taken and its results handed on
// in is the user's: the pool starts and ends the threads.
class WorkerPool {
  public:
    explicit WorkerPool(int wanted = DefaultWorkerThreads, PoolHolds holds = PoolHolds::Files);
    ~WorkerPool();  // waits for the threads (see Join)
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // The threads the pool may run at once, at least one.
    int Size() const { return size_; }
    // The threads started so far.
    int Started() const { return static_cast<int>(threads_.size()); }
    // Starts up to `count` more threads, never more than Size() in all, each running `body`
    // until it returns; returns how many started. A thread the system refuses is left out:
    // fewer threads (none: the caller works alone) must still do all the work.
    int Start(int count, const std::function<void()> &body);
    // Waits until every thread started has returned from its body.
    void Join();

  private:
    std::optional<DescriptorShare> share_;  // none for threads that hold no descriptor
    int size_;
    std::vector<std::thread> threads_;
};

// SPDX-License-Identifier: MIT
#include "worker_pool.h"

#include <algorithm>
#include <system_error>

// Keeps a bounded set of threads running a caller's body. The size is at least 1, then replaced by
// the descriptor share's answer when the threads hold files.
WorkerPool::WorkerPool(int wanted, PoolHolds holds) : size_(std::max(wanted, 1)) {
    if (holds == PoolHolds::Files)
        size_ = share_.emplace(wanted).Files();
}

WorkerPool::~WorkerPool() {
    Join();
}

int WorkerPool::Start(int count, const std::function<void()> &body) {
    // Zero or less when the pool is full; nothing starts then.
    const int room = std::min(count, Size() - Started());
    int started = 0;
    try {
        for (; started < room; ++started)
            threads_.emplace_back(body);
    } catch (const std::system_error &) {
        // Fewer threads than asked for.
    }
    return started;
}

void WorkerPool::Join() {
    for (std::thread &thread : threads_)
        thread.join();
    // Started() is 0 again, so the pool can be refilled.
    threads_.clear();
}

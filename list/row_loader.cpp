// SPDX-License-Identifier: MIT
#include "row_loader.h"

#include "thread_priority.h"

#include <algorithm>
#include <utility>

RowLoader::RowLoader(std::vector<LoadItem> items, std::function<void()> wake)
    : items_(std::move(items)), wake_(std::move(wake)) {
    window_.resize(std::max<std::size_t>(1, std::min(ReadAhead, items_.size())));
    const std::size_t threads = std::min<std::size_t>(ThreadCount, items_.size());
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i)
        threads_.emplace_back([this] { Run(); });
}

RowLoader::~RowLoader() {
    Stop();
    for (std::thread &thread : threads_)
        thread.join();
}

void RowLoader::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    room_.notify_all();
}

bool RowLoader::Done() const {
    std::lock_guard lock(mutex_);
    return taken_ == items_.size();
}

std::optional<RowLoader::Loaded> RowLoader::TakeNext() {
    std::optional<Loaded> loaded;
    {
        std::lock_guard lock(mutex_);
        if (taken_ == items_.size())
            return std::nullopt;
        std::optional<Loaded> &slot = window_[taken_ % window_.size()];
        if (!slot)
            return std::nullopt;
        loaded = std::move(slot);
        slot.reset();
        ++taken_;
        woken_ = false;
        // Most takes free room that no thread waits for: no wake-up call then.
        if (waiting_ == 0)
            return loaded;
    }
    room_.notify_one();
    return loaded;
}

void RowLoader::Run() {
    // The window's thread comes first: the reading takes what it leaves over, so the list
    // keeps answering while thousands of files are read.
    LowerCurrentThreadPriority();
    const std::size_t count = items_.size();
    std::unique_lock lock(mutex_);
    for (;;) {
        ++waiting_;
        room_.wait(lock,
                   [&] { return stopping_ || next_ == count || next_ < taken_ + window_.size(); });
        --waiting_;
        if (stopping_ || next_ == count)
            return;
        const std::size_t index = next_++;
        lock.unlock();
        const LoadItem &item = items_[index];
        Loaded loaded{item.path, std::nullopt};
        if (item.openable)
            loaded.row = LoadFileRow(item.path, item.lookForBackup);
        lock.lock();
        window_[index % window_.size()] = std::move(loaded);
        ++read_;
        // Without the wake-up at half the window the threads would stand still once it is
        // full, until the caller next looks, whatever the disk could give meanwhile.
        const bool halfFull = !woken_ && read_ - taken_ >= (window_.size() + 1) / 2;
        if (wake_ && (read_ == count || halfFull)) {
            woken_ = true;
            lock.unlock();
            wake_();
            lock.lock();
        }
    }
}

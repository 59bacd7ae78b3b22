// SPDX-License-Identifier: MIT
#include "row_loader.h"

#include "row_io.h"
#include "thread_priority.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

namespace {
// Whether the path leads to a regular file (a folder, a pipe or a device is none); a file that
// cannot be looked at counts as one, so that its failure is reported.
bool IsRegularFile(const ListPath &path) {
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::status(LocalPath(path.Bytes()), error);
    return error || std::filesystem::is_regular_file(status);
}
}  // namespace

RowLoader::RowLoader(std::vector<LoadItem> items, std::function<void()> wake)
    : items_(std::move(items)), wake_(std::move(wake)) {
    window_.resize(std::max<std::size_t>(1, std::min(ReadAhead, items_.size())));
    const int threads = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(pool_.Size()), items_.size()));
    // Fewer threads read the files as well; without any, none would be read.
    if (pool_.Start(threads, [this] { Run(); }) == 0 && threads > 0)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "no thread to read the files");
}

RowLoader::~RowLoader() {
    Stop();
    pool_.Join();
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
        // The caller has looked: the next result read may call it again, even when the one it
        // waits for is still being read now.
        woken_ = false;
        for (;;) {
            if (taken_ == items_.size())
                return std::nullopt;
            std::optional<Loaded> &slot = window_[taken_ % window_.size()];
            if (!slot)
                return std::nullopt;
            loaded = std::move(slot);
            slot.reset();
            ++taken_;
            if (!loaded->skipped)
                break;
            loaded.reset();
        }
        // Threads waiting for room are woken together once a quarter of the window is free,
        // not one for every take: each wake-up costs the window's thread a system call.
        const std::size_t room = taken_ + window_.size() - next_;
        if (waiting_ == 0 || room < std::max<std::size_t>(1, window_.size() / 4))
            return loaded;
    }
    room_.notify_all();
    return loaded;
}

void RowLoader::Run() {
    // The window's thread comes first: the reading takes what it leaves over, so the list
    // keeps answering while thousands of files are read.
    LowerCurrentThreadPriority();
    const std::size_t count = items_.size();
    std::unique_lock lock(mutex_);
    auto mayStart = [&] { return stopping_ || next_ == count || next_ < taken_ + window_.size(); };
    for (;;) {
        if (!mayStart() && wake_ && !woken_ && read_ > taken_) {
            // The window is full: the caller is told before this thread waits for room, so a
            // caller that only answers calls never leaves the threads standing.
            woken_ = true;
            lock.unlock();
            wake_();
            lock.lock();
            continue;
        }
        ++waiting_;
        room_.wait(lock, mayStart);
        --waiting_;
        if (stopping_ || next_ == count)
            return;
        const std::size_t index = next_++;
        lock.unlock();
        const LoadItem &item = items_[index];
        Loaded loaded{item.path, std::nullopt};
        loaded.source = item.source;
        try {
            if (item.openable)
                loaded.row = LoadFileRow(item.path, item.lookForBackup);
            if (loaded.row)
                loaded.row->walkedFrom = item.walkedFrom;
            else if (item.typeUnknown)
                loaded.skipped = !IsRegularFile(item.path);
        } catch (const std::bad_alloc &) {
            loaded.row.reset();  // out of memory on this thread: the file cannot be listed
        }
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

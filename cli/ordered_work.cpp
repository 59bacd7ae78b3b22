// SPDX-License-Identifier: MIT
#include "ordered_work.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include <sys/resource.h>

namespace {

// Where the work running on this thread keeps its output; none on the calling thread.
thread_local std::vector<std::pair<bool, std::string>> *kept = nullptr;

void Write(bool error, const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), error ? stderr : stdout);
}

}  // namespace

void OrderedWork::Keep(bool error, const std::string &text) {
    if (kept != nullptr)
        kept->emplace_back(error, text);
    else
        Write(error, text);
}

void PrintOut(const std::string &text) {
    OrderedWork::Keep(false, text);
}

void PrintErr(const std::string &text) {
    OrderedWork::Keep(true, text);
}

OrderedWork::OrderedWork(int jobs)
    : jobs_(std::max(jobs, 1)), window_(4 * static_cast<std::size_t>(std::max(jobs, 1))) {}

void OrderedWork::StartThreads() {
    started_ = true;
    try {
        for (int i = 0; i < jobs_; ++i)
            threads_.emplace_back([this] { Run(); });
    } catch (const std::system_error &) {
        // Fewer threads than asked for (none: the work runs here) still do all the work.
    }
}

namespace {

// How often this thread has given up the processor to wait (for a disk, a file server, a
// lock); being preempted by other programs does not count.
long Waits() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

}  // namespace

OrderedWork::~OrderedWork() {
    if (std::uncaught_exceptions() > 0) {
        // Leaving on a failure: the work not yet started is dropped, the running work ends.
        const std::lock_guard<std::mutex> lock(mutex_);
        items_.resize(nextToRun_);
    } else {
        try {
            Finish();
        } catch (...) {
        }
    }
    StopThreads();
}

void OrderedWork::Add(std::function<void()> work, std::function<void()> done, std::string key) {
    if (threads_.empty()) {
        // Work that only computes (files in the page cache) is quickest here, without handing
        // it over; the threads start once a piece of work waits for a disk or a file server.
        const bool watch = !started_ && jobs_ > 1;
        const long waitsBefore = watch ? Waits() : 0;
        work();
        const bool waited = watch && Waits() != waitsBefore;
        if (done)
            done();
        if (waited)
            StartThreads();
        return;
    }
    auto keyWaiting = [&] {
        const std::lock_guard<std::mutex> lock(mutex_);
        return !key.empty() && std::any_of(items_.begin(), items_.end(),
                                           [&](const auto &item) { return item->key == key; });
    };
    auto full = [&] {
        const std::lock_guard<std::mutex> lock(mutex_);
        return items_.size() >= window_;
    };
    while (keyWaiting() || full())
        FinishOldest();
    auto item = std::make_unique<Item>();
    item->work = std::move(work);
    item->done = std::move(done);
    item->key = std::move(key);
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(std::move(item));
        wake = idle_ > 0;
    }
    // A busy worker takes the next work when it is done anyway: waking one costs a switch.
    if (wake)
        workAdded_.notify_one();
    // Finishes what is ready already, so the output flows while the work goes on.
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (items_.empty() || !items_.front()->finished)
                return;
        }
        FinishOldest();
    }
}

void OrderedWork::Finish() {
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (items_.empty())
                return;
        }
        FinishOldest();
    }
}

void OrderedWork::FinishOldest() {
    std::unique_ptr<Item> item;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (nextToRun_ == 0) {
            // No worker has started the oldest work: it runs here rather than waiting for one
            // (where the files come from the page cache, most of it runs here). All before it
            // is finished, so its output is written at once.
            Item *oldest = items_.front().get();
            ++nextToRun_;
            lock.unlock();
            try {
                oldest->work();
            } catch (...) {
                oldest->failure = std::current_exception();
            }
            lock.lock();
            oldest->finished = true;
        }
        workFinished_.wait(lock, [this] { return items_.front()->finished; });
        item = std::move(items_.front());
        items_.pop_front();
        --nextToRun_;
    }
    for (const Printed &printed : item->printed)
        Write(printed.error, printed.text);
    if (item->failure)
        std::rethrow_exception(item->failure);
    if (item->done)
        item->done();
}

void OrderedWork::Run() {
    for (;;) {
        Item *item = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++idle_;
            workAdded_.wait(lock, [this] { return stopping_ || nextToRun_ < items_.size(); });
            --idle_;
            if (nextToRun_ >= items_.size())
                return;  // stopping, nothing left to start
            item = items_[nextToRun_++].get();
        }
        std::vector<std::pair<bool, std::string>> output;
        kept = &output;
        try {
            item->work();
        } catch (...) {
            item->failure = std::current_exception();
        }
        kept = nullptr;
        bool oldest = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            for (auto &[error, text] : output)
                item->printed.push_back({error, std::move(text)});
            item->finished = true;
            oldest = item == items_.front().get();
        }
        // The calling thread only ever waits for the oldest work: waking it for any other
        // costs it a switch for nothing.
        if (oldest)
            workFinished_.notify_one();
    }
}

void OrderedWork::StopThreads() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    workAdded_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
    threads_.clear();
}

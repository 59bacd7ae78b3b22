// SPDX-License-Identifier: MIT
#include "ordered_work.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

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

OrderedWork::OrderedWork(int jobs) : window_(4 * static_cast<std::size_t>(std::max(jobs, 1))) {
    if (jobs <= 1)
        return;
    try {
        for (int i = 0; i < jobs; ++i)
            threads_.emplace_back([this] { Run(); });
    } catch (const std::system_error &) {
        // Fewer threads than asked for (none: the work runs here) still do all the work.
    }
}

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
        work();
        if (done)
            done();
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
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(std::move(item));
    }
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
            workAdded_.wait(lock, [this] { return stopping_ || nextToRun_ < items_.size(); });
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
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            for (auto &[error, text] : output)
                item->printed.push_back({error, std::move(text)});
            item->finished = true;
        }
        workFinished_.notify_all();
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

// SPDX-License-Identifier: MIT
#include "ordered_work.h"

#include "thread_times.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>
#include <utility>

namespace {

// Where the work running on this thread keeps its output; none on the calling thread.
thread_local std::vector<std::pair<bool, std::string>> *kept = nullptr;  // see Printed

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
    : pool_(jobs), jobs_(pool_.Size()), window_(4 * static_cast<std::size_t>(jobs_)) {}

void OrderedWork::StartThreads(int count) {
    // Fewer threads than asked for (none: the work runs here) still do all the work.
    if (pool_.Start(count, [this] { Run(); }) < count || pool_.Started() >= jobs_)
        allStarted_ = true;
}

namespace {

// Tells whether a piece of work waited for a disk, a file server or a lock: the thread gave
// up the processor, and the work took clearly longer than the processor time it used. Being
// preempted (by other programs, or by this one's threads) does not count, nor does a short
// wait for a lock among this program's threads.
class WaitWatch {
  public:
    WaitWatch() { Read(waits_, wall_, cpu_); }
    bool Waited() const {
        long waits = 0;
        int64_t wall = 0;
        int64_t cpu = 0;
        Read(waits, wall, cpu);
        return (waits < 0 || waits != waits_) && (wall - wall_) - (cpu - cpu_) > MarginUs;
    }

  private:
    static constexpr int64_t MarginUs = 200;
    static void Read(long &waits, int64_t &wall, int64_t &cpu) {
        const ThreadTimes times = CurrentThreadTimes();
        waits = times.waits;
        wall = times.wallUs;
        cpu = times.cpuUs;
    }
    long waits_ = 0;
    int64_t wall_ = 0;
    int64_t cpu_ = 0;
};

// A watch on one piece of work in four, while `wanted`: the status queries cost a few per
// cent of work that only computes, and work that waits for a disk or a file server waits
// in every piece, so it is seen soon enough.
std::optional<WaitWatch> SomeWatch(bool wanted) {
    thread_local unsigned pieces = 0;
    if (!wanted || pieces++ % 4 != 0)
        return std::nullopt;
    return std::optional<WaitWatch>(std::in_place);
}

// The processors this program may run on (1 when unknown).
int Processors() {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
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
    if (!allStarted_ && jobs_ > 1) {
        if (sawWait_)
            StartThreads(jobs_ - pool_.Started());
        else if (!firstAdded_)
            StartThreads(std::min(jobs_, Processors()) - 1);
    }
    firstAdded_ = true;
    if (pool_.Started() == 0) {
        // One processor: work that only computes is quickest here, without handing it over.
        const bool watch = !allStarted_ && jobs_ > 1;
        const std::optional<WaitWatch> watching = SomeWatch(watch);
        work();
        if (watching && watching->Waited())
            sawWait_ = true;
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
        // Rather than wait idle for the oldest work, this thread runs the work not yet
        // started, in turn (the oldest first, when no worker has taken it).
        while (!items_.front()->finished) {
            if (nextToRun_ < items_.size()) {
                Item *next = items_[nextToRun_++].get();
                lock.unlock();
                RunItem(next);
                lock.lock();
                continue;
            }
            workFinished_.wait(lock);
        }
        item = std::move(items_.front());
        items_.pop_front();
        --nextToRun_;
    }
    for (const auto &[error, text] : item->printed)
        Write(error, text);
    if (item->failure)
        std::rethrow_exception(item->failure);
    if (item->done)
        item->done();
}

void OrderedWork::RunItem(Item *item) {
    // Nothing here allocates outside the work's own try: a worker thread that ran out of
    // memory hands the failure on (and the command says "out of memory") instead of ending
    // the program.
    Printed output;
    auto *const outer = std::exchange(kept, &output);
    const std::optional<WaitWatch> watching = SomeWatch(!sawWait_);
    try {
        item->work();
    } catch (...) {
        item->failure = std::current_exception();
    }
    if (watching && watching->Waited())
        sawWait_ = true;
    kept = outer;
    bool oldest = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        item->printed = std::move(output);
        item->finished = true;
        oldest = item == items_.front().get();
    }
    // The calling thread only ever waits for the oldest work: waking it for any other
    // costs it a switch for nothing.
    if (oldest)
        workFinished_.notify_one();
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
        RunItem(item);
    }
}

void OrderedWork::StopThreads() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    workAdded_.notify_all();
    pool_.Join();
}

// SPDX-License-Identifier: MIT
#include "worker_pool.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <condition_variable>
#include <mutex>

namespace {

// Each body waits until all `count` have begun: it returns only when the threads run at once.
class Meeting {
  public:
    explicit Meeting(int count) : count_(count) {}
    void Arrive() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++arrived_;
        all_.notify_all();
        all_.wait(lock, [this] { return arrived_ >= count_; });
    }
    int Arrived() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return arrived_;
    }

  private:
    const int count_;
    std::mutex mutex_;
    std::condition_variable all_;
    int arrived_ = 0;
};

TEST(WorkerPool, RunsAtMostItsSizeOfThreadsAtOnceAndJoinWaitsForThem) {
    WorkerPool pool(3);
    ASSERT_EQ(pool.Size(), 3);
    Meeting meeting(3);
    EXPECT_EQ(pool.Start(2, [&] { meeting.Arrive(); }), 2);
    EXPECT_EQ(pool.Start(5, [&] { meeting.Arrive(); }), 1);  // only one more fits
    EXPECT_EQ(pool.Start(1, [&] { meeting.Arrive(); }), 0);
    EXPECT_EQ(pool.Started(), 3);
    pool.Join();
    EXPECT_EQ(meeting.Arrived(), 3);
    // Once joined, the pool may start its threads again.
    Meeting again(3);
    EXPECT_EQ(pool.Start(3, [&] { again.Arrive(); }), 3);
    pool.Join();
    EXPECT_EQ(again.Arrived(), 3);
}

TEST(WorkerPool, HasAtLeastOneThreadAndTheDefault) {
    EXPECT_EQ(WorkerPool(0).Size(), 1);
    EXPECT_EQ(WorkerPool(-2).Size(), 1);
    EXPECT_EQ(WorkerPool().Size(), DefaultWorkerThreads);
    EXPECT_EQ(WorkerPool(0, PoolHolds::Nothing).Size(), 1);
}

#ifndef _WIN32
// Under a tight descriptor limit a pool whose threads hold files runs fewer of them; one whose
// threads hold no descriptor runs as many as wanted, and takes nothing from the other's share.
TEST(WorkerPool, OnlyThreadsThatHoldFilesShareTheDescriptorLimit) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = 64;  // room for a few files in flight beside what is open
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    int nothing = 0;
    int filesBeside = 0;
    {
        const WorkerPool lookups(DefaultWorkerThreads, PoolHolds::Nothing);
        nothing = lookups.Size();
        filesBeside = WorkerPool(DefaultWorkerThreads).Size();
    }
    const int files = WorkerPool(DefaultWorkerThreads).Size();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(nothing, DefaultWorkerThreads);
    EXPECT_GE(files, 1);
    EXPECT_LT(files, DefaultWorkerThreads);
    EXPECT_EQ(filesBeside, files);
}
#endif

}  // namespace

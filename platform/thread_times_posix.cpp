// SPDX-License-Identifier: MIT
#include "thread_times.h"

#include <sys/resource.h>
#include <time.h>

namespace {

// Reports the calling thread's voluntary context switches, its processor time (user plus system)
// and the monotonic clock, the times in whole microseconds: 2 s and 500 us give 2,000,500.
std::int64_t Microseconds(const timeval &time) {
    return std::int64_t{time.tv_sec} * 1'000'000 + time.tv_usec;
}

}  // namespace

ThreadTimes CurrentThreadTimes() {
    ThreadTimes times;
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    times.waits = usage.ru_nvcsw;
    times.cpuUs = Microseconds(usage.ru_utime) + Microseconds(usage.ru_stime);
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    times.wallUs = std::int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1000;
    return times;
}

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// What the calling thread has done so far: how often it gave the processor up to wait (-1
// where the system does not count that), the wall-clock time (monotonic) and the processor
// time it used, in microseconds.
struct ThreadTimes {
    long waits = 0;
    std::int64_t wallUs = 0;
    std::int64_t cpuUs = 0;
};
ThreadTimes CurrentThreadTimes();

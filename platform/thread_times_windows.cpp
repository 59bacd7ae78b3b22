// SPDX-License-Identifier: MIT
#include "thread_times.h"

#include <windows.h>

namespace {

// Measures the calling thread's processor time and the performance counter in microseconds. A
// FILETIME counts 100 ns units in two 32-bit halves, hence the shift and the division by 10.
std::int64_t Microseconds(const FILETIME &time) {
    return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) |
                                     time.dwLowDateTime) /
           10;
}

}  // namespace

// Windows does not count a thread's waits.
ThreadTimes CurrentThreadTimes() {
    ThreadTimes times;
    times.waits = -1;
    FILETIME created{}, exited{}, kernel{}, user{};
    if (GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        times.cpuUs = Microseconds(kernel) + Microseconds(user);
    LARGE_INTEGER counter{}, frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // Whole seconds and remainder are scaled apart, so counter times 1,000,000 cannot overflow:
    // 25,000,000 at 10,000,000 per second gives 2,000,000 + 500,000.
    times.wallUs = counter.QuadPart / frequency.QuadPart * 1'000'000 +
                   counter.QuadPart % frequency.QuadPart * 1'000'000 / frequency.QuadPart;
    return times;
}

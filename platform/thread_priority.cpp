// SPDX-License-Identifier: MIT
#include "thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

void LowerCurrentThreadPriority() {
    // On Linux a thread's nice value is its own: only this thread gets behind.
    constexpr int BackgroundNice = 10;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), BackgroundNice);
}

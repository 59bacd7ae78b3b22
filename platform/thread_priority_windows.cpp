// SPDX-License-Identifier: MIT
#include "thread_priority.h"

#include <windows.h>

// Puts the calling thread one step below normal, ignoring a refusal.
void LowerCurrentThreadPriority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

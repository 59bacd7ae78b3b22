// SPDX-License-Identifier: MIT
#pragma once

// Lets the calling thread run behind the program's other threads (and other programs): for
// background work that must not slow down what the user is waiting for. Best effort: a
// system that refuses leaves the priority as it was.
void LowerCurrentThreadPriority();

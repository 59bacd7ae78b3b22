// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Counts how often the program opens each path (open, openat and their 64-bit forms), from
// the moment counting starts. Linked into a test, it stands in front of the C library's.
void StartCountingOpens();
int OpensOf(const std::string &path);

// SPDX-License-Identifier: MIT
#pragma once

#include "failure.h"

#include <QString>

// The window's words for a failure, in the user's language: Japanese, or its English
// translation (which reads as s98tag's words, see FailureText). Details the failure carries
// (the system's words, a path, a name, a field) are shown as they are.
QString FailureWords(const Failure &failure);

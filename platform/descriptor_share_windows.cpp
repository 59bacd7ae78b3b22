// SPDX-License-Identifier: MIT
// Windows gives a process handles by the thousand: every pool has the files in flight it wants.
#include "descriptor_share.h"

#include <algorithm>

DescriptorShare::DescriptorShare(int wanted) : files_(std::max(wanted, 1)) {}

DescriptorShare::~DescriptorShare() = default;

// SPDX-License-Identifier: MIT
#include "descriptor_share.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace {

// Descriptors kept free for what the program opens besides the pools' files (an output file,
// the folders being walked, a settings file, the window's own).
constexpr long Margin = 8;

std::mutex sharesMutex;
long filesShared = 0;  // the files in flight that the living shares allow, together

// The descriptors this process has open now; a guess when /proc cannot tell.
long OpenDescriptors() {
    DIR *folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return 16;
    long count = 0;
    while (const dirent *entry = ::readdir(folder))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(folder);
    return count - 1;  // the listing's own
}

}  // namespace

DescriptorShare::DescriptorShare(int wanted) : files_(std::max(wanted, 1)) {
    rlimit limit{};
    const std::lock_guard<std::mutex> lock(sharesMutex);
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < static_cast<rlim_t>(LONG_MAX)) {
        const long room = static_cast<long>(limit.rlim_cur) - OpenDescriptors() - Margin -
                          filesShared * DescriptorsPerFile;
        files_ = static_cast<int>(std::clamp<long>(room / DescriptorsPerFile, 1, files_));
    }
    filesShared += files_;
}

DescriptorShare::~DescriptorShare() {
    const std::lock_guard<std::mutex> lock(sharesMutex);
    filesShared -= files_;
}

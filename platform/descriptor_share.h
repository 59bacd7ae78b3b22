// SPDX-License-Identifier: MIT
#pragma once

// Descriptors that one file in flight holds at most at once: a load (the file and a backup
// beside it), or a save (the locked file, its folder twice, the link it came through, the
// file opened for writing, the replacement or backup, and a folder being flushed).
inline constexpr int DescriptorsPerFile = 8;

// A pool's share of the process's descriptor limit (RLIMIT_NOFILE), so that the files it works
// on at once never need more descriptors than the process may open, whatever the limit: a
// pool that wants `wanted` files in flight gets as many as the limit leaves room for, after
// the descriptors open when the share is taken, a margin for the rest of the program and the
// shares that other pools hold, and never fewer than one. Held until the object ends.
class DescriptorShare {
  public:
    explicit DescriptorShare(int wanted);
    ~DescriptorShare();
    DescriptorShare(const DescriptorShare &) = delete;
    DescriptorShare &operator=(const DescriptorShare &) = delete;

    // The files the pool may have in flight at once.
    int Files() const { return files_; }

  private:
    int files_;
};

// SPDX-License-Identifier: MIT
// What the parts of the POSIX crash-safe save share: a descriptor that closes itself, failures
// in the system's words, an open file's status as the system holds it, and its bytes read and
// written whole.
#pragma once

#include "failure.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <set>

// An open descriptor, closed when the object ends.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int Get() const { return fd_; }
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    bool Close() {
        if (fd_ < 0)
            return true;
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// The system's words for `error`, as a failure.
Failure SystemWords(int error);
Failure Coded(FailureCode code);
// The system's words, or for ESTALE (the file is not what was locked and read: see ReadAllAt
// and OpenWritable) that the file changed.
Failure WordsFor(int error);

bool SameFile(const struct stat &a, const struct stat &b);

// All the bytes written at `offset`; false with errno set.
bool WriteAllAt(int fd, const void *data, std::size_t size, off_t offset);
// All the bytes read from `offset`; false with errno set (ESTALE: the file is shorter, so
// another program changed it).
bool ReadAllAt(int fd, void *data, std::size_t size, off_t offset);
// Gives the file `out` exactly these bytes, flushed.
bool PutBytes(int out, const void *data, std::size_t size);

// The status of an open file as the system holds it (no round trip to a file server): its
// type, mode, size, owner, group and identity; fstat where the system cannot say so.
bool CachedStatus(int fd, struct stat &file);

// File systems (by device) found to lack something a save would use (O_TMPFILE, chattr
// flags): asking each of them again would cost a round trip to a file server per save. Each
// set is its user's; one lock guards them all.
bool Lacks(const std::set<dev_t> &without, dev_t device);
void NoteLack(std::set<dev_t> &without, dev_t device);

// SPDX-License-Identifier: MIT
// Flushing folders: a folder's entries written to the disk after a rename in it, at once or
// once for a whole command's saves.
#pragma once

#include "failure.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

// Flushes a folder's entries (after a rename in it); false with the system's words.
bool SyncFolder(const std::filesystem::path &folder, Failure &reason);

// While an object of this class lives on a thread, ReplaceLockedFile on that thread (and on
// the threads that joined it, see Join) leaves flushing the folder entries of its renames to
// Flush or the object's end, which flushes each folder once: a command that rewrites many
// files in one folder then pays one folder flush instead of one per file. A crash before the
// flush may lose a rename, never a file's old or new bytes. A batch made while another lives
// on the thread belongs to that one.
class FolderSyncBatch {
  public:
    FolderSyncBatch();
    ~FolderSyncBatch();
    // Flushes the folders put off so far; false with the first folder that failed and why.
    bool Flush(std::string &folder, Failure &reason);
    FolderSyncBatch(const FolderSyncBatch &) = delete;
    FolderSyncBatch &operator=(const FolderSyncBatch &) = delete;

    // While it lives, the saves of the thread that made it put their folder flushes off into
    // `batch`, which lives on another thread (a worker saving files for a command).
    class Join {
      public:
        explicit Join(FolderSyncBatch &batch);
        ~Join();
        Join(const Join &) = delete;
        Join &operator=(const Join &) = delete;

      private:
        FolderSyncBatch *previous_;
    };

    // Puts off the flush of a folder (its path); used by the saves.
    void PutOff(const std::string &folder);

  private:
    FolderSyncBatch *root_;  // the batch whose end flushes: this one, or the one it is in
    std::mutex mutex_;
    std::set<std::string> pending_;
};

#if !defined(_WIN32)
// The save's own flushes of the folder it has open: now, or (SyncFolderOrPutOff) at the end
// of the batch that lives on this thread, if any. False with the system's words.
bool SyncFolderFd(int folderFd, Failure &reason);
bool SyncFolderOrPutOff(int folderFd, const std::string &folder, Failure &reason);
#endif

// SPDX-License-Identifier: MIT
#include "folder_sync.h"

#include "safe_file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The batch that this thread's saves put their folder flushes off into, if any.
thread_local FolderSyncBatch *threadBatch = nullptr;

// `reason` is filled before `dir` closes, as closing could change errno.
bool SyncFolderNow(const std::string &folder, Failure &reason) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0 || ::fsync(dir.Get()) != 0) {
        reason = SystemWords(errno);
        return false;
    }
    return true;
}

}  // namespace

bool SyncFolderFd(int folderFd, Failure &reason) {
    if (::fsync(folderFd) != 0) {
        reason = SystemWords(errno);
        return false;
    }
    return true;
}

// Within a batch, true only means that the folder is noted; a failure to flush it shows up later,
// in Flush.
bool SyncFolderOrPutOff(int folderFd, const std::string &folder, Failure &reason) {
    if (threadBatch != nullptr) {
        threadBatch->PutOff(folder);
        return true;
    }
    return SyncFolderFd(folderFd, reason);
}

bool SyncFolder(const std::filesystem::path &folder, Failure &reason) {
    return SyncFolderNow(folder.empty() ? std::string(".") : folder.string(), reason);
}

// threadBatch only ever holds an outermost batch, so root_ is one step away however deep batches
// nest.
FolderSyncBatch::FolderSyncBatch() : root_(threadBatch != nullptr ? threadBatch : this) {
    if (threadBatch == nullptr)
        threadBatch = this;
}

void FolderSyncBatch::PutOff(const std::string &folder) {
    // Joined threads add to the same set, hence the lock. Three saves in one folder leave one
    // entry and cost one flush.
    const std::lock_guard<std::mutex> lock(root_->mutex_);
    root_->pending_.insert(folder);
}

FolderSyncBatch::Join::Join(FolderSyncBatch &batch) : previous_(threadBatch) {
    threadBatch = batch.root_;
}

FolderSyncBatch::Join::~Join() {
    threadBatch = previous_;
}

bool FolderSyncBatch::Flush(std::string &folder, Failure &reason) {
    // The set is swapped out under the lock and flushed without it, so other threads need not wait
    // for the disk. Folders that fail are not put back.
    std::set<std::string> folders;
    {
        const std::lock_guard<std::mutex> lock(root_->mutex_);
        folders.swap(root_->pending_);
    }
    bool flushed = true;
    for (const std::string &pending : folders) {
        Failure why;
        // Later folders are still flushed after a failure, but only the first is reported.
        if (!SyncFolderNow(pending, why) && flushed) {
            flushed = false;
            folder = pending;
            reason = why;
        }
    }
    return flushed;
}

// An inner batch leaves its folders to the outer one. A failure here reaches nobody, so a caller
// that must know calls Flush first. The batch must end on the thread that made it, after every
// Join to it.
FolderSyncBatch::~FolderSyncBatch() {
    if (root_ != this)
        return;
    threadBatch = nullptr;
    try {
        std::string folder;
        Failure reason;
        Flush(folder, reason);
    } catch (const std::bad_alloc &) {
        // Out of memory at the end of a command: its folders stay as the system flushes them.
    }
}

// SPDX-License-Identifier: MIT
#include "folder_sync.h"

// Windows writes a folder's entries through with the rename (MOVEFILE_WRITE_THROUGH, and
// ReplaceFileW on a journalling file system): there is no folder to flush.
bool SyncFolder(const std::filesystem::path &, Failure &) {
    return true;
}

FolderSyncBatch::FolderSyncBatch() : root_(this) {}

void FolderSyncBatch::PutOff(const std::string &) {}

FolderSyncBatch::Join::Join(FolderSyncBatch &) : previous_(nullptr) {}

FolderSyncBatch::Join::~Join() {}

bool FolderSyncBatch::Flush(std::string &, Failure &) {
    return true;
}

FolderSyncBatch::~FolderSyncBatch() {}

#pragma once

#include <cstddef>
#include <filesystem>

// Replaces the contents of an existing file without ever leaving it half written: the new
// bytes go to a temporary file in the same folder, are flushed to disk, get the old file's
// permission bits and are renamed over it. A symbolic link is followed, so the link stays and
// its target gets the new contents. A file that cannot be opened for writing is left as it
// is. On any failure the old file is untouched, no temporary file remains and false is
// returned.
bool ReplaceFileContents(const std::filesystem::path &path, const void *data, std::size_t size);

// While an object of this class lives on a thread, ReplaceFileContents on that thread leaves
// flushing the folder entries of its renames to the object's end, which flushes each folder
// once: a command that rewrites many files in one folder then pays one folder flush instead
// of one per file. A crash before the end may lose a rename, never a file's old or new bytes.
class FolderSyncBatch {
  public:
    FolderSyncBatch();
    ~FolderSyncBatch();
    FolderSyncBatch(const FolderSyncBatch &) = delete;
    FolderSyncBatch &operator=(const FolderSyncBatch &) = delete;
};

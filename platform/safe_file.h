#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// A regular file held open for one read-modify-write, under an exclusive advisory lock
// (flock) from the moment it is opened until it is closed. Every writer of this program
// takes the same lock, so two writers of one file run one after the other and the second
// reads what the first wrote.
class LockedFile {
  public:
    LockedFile() = default;
    ~LockedFile() { Close(); }
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;

    // Opens the file for reading and locks it, waiting while another writer holds the lock.
    // The lock belongs to this open file: a second LockedFile of the same file in the same
    // process waits for the first to close, so one thread holds at most one per file.
    // Once locked, the path must still name the locked file (it may have been replaced while
    // this waited); otherwise the file the path names now is opened and locked instead.
    // On failure `reason` gets the system's words ("Permission denied") and false is returned.
    bool Open(const std::filesystem::path &path, std::string &reason);
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // The file's length when it was locked.
    int64_t Size() const { return size_; }

  private:
    int fd_ = -1;
    int64_t size_ = 0;
};

// Gives the locked file `file`, which `path` names, the new contents `data`, without ever
// leaving it half written:
// - normally the bytes go to an unnamed temporary file in the same folder (O_TMPFILE where
//   the file system has it), which is flushed, given the file's owner, group, permission
//   bits and every extended attribute this process can read (ACLs included), named only
//   just before it is renamed over the file. A symbolic link is followed, so the link stays
//   and its target gets the new contents;
// - when the replacement cannot be what the file was (more than one hard link, an owner,
//   group, mode or attribute this process cannot give), the file is rewritten in place
//   behind a flushed hidden backup copy of its old bytes, which puts them back if the write
//   fails part-way and is removed afterwards.
// A file whose permission bits give nobody write access is refused even where the process
// could write it. Temporary and backup names begin with "." and end in ".tmp" or ".bak".
// On failure `reason` gets why, in the system's words where it has them, the file keeps
// its old bytes, nothing is left behind, and false is returned.
bool ReplaceLockedFile(const LockedFile &file, const std::filesystem::path &path, const void *data,
                       std::size_t size, std::string &reason);

// The reason a write to a file that is being replaced by someone else fails with.
inline constexpr const char *FileChangedReason = "file changed while it was being written";

// Makes a write beyond the file size limit (ulimit -f) fail with "File too large" like a
// full disk, instead of killing the process with SIGXFSZ. s98tag and NOKU call it at start.
void IgnoreFileSizeLimitSignal();

// While an object of this class lives on a thread, ReplaceLockedFile on that thread leaves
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

// SPDX-License-Identifier: MIT
#pragma once

#include "failure.h"
#include "file_io.h"
#include "folder_sync.h"
#include "hidden_names.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// How the path of a file to be saved was come by, which tells which symbolic links on it the
// save follows. A path the user named (on the command line, in a list or a CSV, chosen in a
// dialog or dropped) is followed wherever its links lead. A path met while walking a folder
// the user named never carries the save out of that folder: no folder below the named one may
// be a link by the time of the save, and a link at the file's own name is followed only when
// the link's owner is the owner of its target or the user who saves (OtherOwnersLink
// otherwise, naming the target), since anyone who owns the folder can plant such a link.
struct PathOrigin {
    // The length of the path's first part that the user named: the folder whose walk met the
    // file, as the path spells it. npos: the whole path was named.
    std::size_t named = std::string::npos;
    // False: the file was no symbolic link when it was read for the list, so a link at its
    // name now was put there since and is not followed (ChangedSinceLoad).
    bool mayBeLink = true;

    // The origin of a file met walking `folder` (as its path begins with it).
    static PathOrigin MetIn(const std::string &folder) { return {folder.size(), true}; }
    bool FollowsEveryLink() const { return named == std::string::npos && mayBeLink; }
};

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
    // With an `origin` other than the default, the links of the path are followed only as
    // PathOrigin says; a file refused for its origin fails with `refused` set (when given),
    // the reason being ChangedSinceLoad, or OtherOwnersLink with the target's path.
    // The link is read once, by its own descriptor, and the target opened through the text it
    // holds, so swapping the link for another between the check and the open changes nothing.
    // On failure `reason` gets why (the system's words, NotRegularFile, KeepsBeingReplaced)
    // and false is returned.
    bool Open(const std::filesystem::path &path, Failure &reason, const PathOrigin &origin = {},
              bool *refused = nullptr);
    void Close();

    // Puts back what an interrupted write left: a backup beside the file that is a regular
    // file with one link, owned by the file's owner (or by this process's user, who made it),
    // is trusted; the file gets its bytes back (flushed) and the backup is removed. A left-over
    // replacement file is removed. Anything else at the backup name fails with
    // UntrustedBackup and the backup's path, the file unchanged. `path` names the
    // file as in Open. Without `lookForLeftovers` (the caller has just listed the file's
    // folder and seen no replacement file in it) no left-over replacement is looked for; the
    // backup always is.
    bool RecoverInterruptedWrite(const std::filesystem::path &path, Failure &reason,
                                 bool lookForLeftovers = true);

    bool IsOpen() const { return fd_ != NoFile; }
    FileHandle Descriptor() const { return fd_; }
    // The file's length when it was locked (after RecoverInterruptedWrite, what that put back).
    int64_t Size() const { return size_; }

  private:
    // Open for a path whose links are followed only as `origin` says.
    bool OpenByOrigin(const std::filesystem::path &path, Failure &reason, const PathOrigin &origin,
                      bool &refused);
    friend bool ReplaceLockedFile(const LockedFile &, const std::filesystem::path &, const void *,
                                  std::size_t, Failure &);
    FileHandle fd_ = NoFile;
    int64_t size_ = 0;
#if defined(_WIN32)
    // The file's volume serial number and file index when it was locked.
    std::string identity_;
#else
    // The file's status, taken once it was locked; every writer of this program locks first,
    // so it holds until Close and a save need not ask for it again.
    struct stat status_ {};
    // The file's folder, opened without links by RecoverInterruptedWrite, and its name there,
    // for the save that follows (-1: not yet resolved).
    int folderFd_ = -1;
    std::string folder_;
    std::string name_;
#endif
};

// Gives the locked file `file`, which `path` names, the new contents `data`, without ever
// leaving it half written. The path is resolved once (a symbolic link is followed, so the
// link stays and its target gets the new contents) and its folder is opened without
// following any symbolic link on the way; from then on the save works on that folder's
// descriptor, and just before its last step the name in the folder must still be the locked
// file, else the save fails with ChangedWhileWriting.
// - normally the bytes go to an unnamed temporary file in that folder (O_TMPFILE where the
//   file system has it), which is flushed, given the file's owner, group, permission bits
//   and every extended attribute this process can read (ACLs included), named
//   ReplacementName only just before it is renamed over the file;
// - when the replacement cannot be what the file was (more than one hard link, an owner,
//   group, mode, attribute or chattr flag this process cannot give), the file is rewritten
//   in place behind a flushed backup copy of its old bytes named BackupName, which puts them
//   back if the write fails part-way and is removed afterwards. A process killed during
//   that write leaves the backup, and the next LockedFile::RecoverInterruptedWrite or
//   OpenForReading of the file finds it.
// A file whose permission bits give nobody write access is refused even where the process
// could write it. A failed flush of the file or of its folder is a failure.
// On failure `reason` gets why (ReadOnlyFile, FolderNotWritable, ChangedWhileWriting,
// UntrustedBackup, or the system's words), the file keeps its old bytes, nothing is left
// behind, and false is returned. Should an in-place write fail and its old bytes not go back,
// the backup holding them stays and `keptIn` names it.
bool ReplaceLockedFile(const LockedFile &file, const std::filesystem::path &path, const void *data,
                       std::size_t size, Failure &reason);

// Opens a regular file for reading (a named pipe does not hang the caller; anything but a
// regular file fails with NotRegularFile); `throughLink`, when given, tells whether the
// path's own name was a symbolic link that the open followed. When an interrupted in-place write
// left a trusted backup beside the file (see LockedFile::RecoverInterruptedWrite), the file may be
// torn: the backup is opened instead and `fromBackup` is set. Without `lookForBackup` (the
// caller has just listed the file's folder and seen no backup name in it) no backup is looked
// for. Returns the descriptor, with the length of what it reads in `size`, or -1 with the
// system's words in `reason`.
FileHandle OpenForReading(const std::filesystem::path &path, bool &fromBackup, int64_t &size,
                          Failure &reason, bool lookForBackup = true, bool *throughLink = nullptr);

// Makes a write beyond the file size limit (ulimit -f) fail with "File too large" like a
// full disk, instead of killing the process with SIGXFSZ. s98tag and NOKU call it at start.
void IgnoreFileSizeLimitSignal();

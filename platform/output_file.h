// SPDX-License-Identifier: MIT
#pragma once

#include "failure.h"
#include "file_io.h"

#include <string>

// How this program writes a whole file that is not an S98 file (s98tag's `export -o`, the
// window's CSV export, the settings file). A path that names nothing, or a regular file (not
// a symbolic link), is written whole or not at all: the text goes to an unnamed temporary
// file in the same folder, which is flushed and renamed over the file only when all of it
// was written; an existing file keeps its permission bits, a new one gets those the umask
// allows.
// Anything else at the path (a symbolic link, a device, a named pipe, /dev/stdout,
// /proc/self/fd/N) is opened for writing through the normal path walk, so the kernel's own
// protections apply, and written directly: nothing is put in its place. "-" is standard
// output. Without Commit a replaced file is not changed.
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Makes the temporary file or opens the target; false with the reason (CannotWrite and
    // the system's words).
    bool Open(const std::string &path, Failure &reason);
    // Appends; a failure is kept and reported by Commit.
    void Write(const std::string &text);
    // Puts the written text in place of the file (or flushes what was written directly);
    // false with the reason, a replaced file unchanged.
    bool Commit(Failure &reason);

  private:
    enum class Way { Replace, Direct, StandardOutput };
    Way way_ = Way::Replace;
    std::string folder_;  // the folder, with its trailing "/" (empty: the current one)
    std::string name_;    // the file name in it
    std::string tempName_;
    FileHandle fd_ = NoFile;
    int folderFd_ = -1;  // POSIX only
    int writeError_ = 0;
};

// Writes `text` to `path` by the rules above in one call; false with the reason.
inline bool WriteWholeFile(const std::string &path, const std::string &text, Failure &reason) {
    OutputFile file;
    if (!file.Open(path, reason))
        return false;
    file.Write(text);
    return file.Commit(reason);
}

// Standard output whose failures count: a failed write is remembered and reported by
// FinishStandardOutput, and a reader that went away (a closed pipe, as `| head` leaves)
// ends the program at once and quietly with status 1. Called once at start.
void CheckStandardOutput();
// Flushes standard output; on a failed write prints "s98tag: write error: " and the system's
// words on standard error and returns false.
bool FinishStandardOutput();

#if defined(_WIN32)
#include <vector>
// The program's arguments, which Windows gives as UTF-16, as UTF-8.
std::vector<std::string> Utf8Arguments(int argc, wchar_t **argv);
// Shows the last of what went to a console; called once at the end.
void EndConsoleOutput();
#endif

#pragma once

#include <string>

// A file written whole or not at all: the text goes to a hidden temporary file in the same
// folder (unnamed where the file system allows, so a killed program leaves nothing), which
// is flushed and renamed over the file only when all of it was written. A symbolic link is
// followed, so the link stays and its target gets the new contents. An existing file keeps its
// permission bits; a new one gets those the umask allows. Without Commit nothing is changed.
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Makes the temporary file; false with the reason ("cannot write: Permission denied").
    bool Open(const std::string &path, std::string &reason);
    // Appends; a failure is kept and reported by Commit.
    void Write(const std::string &text);
    // Puts the written text in place of the file; false with the reason, the file unchanged.
    bool Commit(std::string &reason);

  private:
    std::string folder_;  // the real folder, with its trailing "/" (empty: the current one)
    std::string name_;    // the real file name
    std::string tempName_;
    int fd_ = -1;
    int writeError_ = 0;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Reading files and naming them, the same way on every system. A failure leaves its reason in
// errno (on Windows the system's error is turned into the errno value that says the same), so
// callers describe it with std::strerror like any other.

// An open file: a descriptor on POSIX systems, a HANDLE on Windows.
#if defined(_WIN32)
using FileHandle = std::intptr_t;
#else
using FileHandle = int;
#endif
inline constexpr FileHandle NoFile = -1;

// A path from UTF-8 text and back. On POSIX systems a path is bytes and goes through as it is;
// on Windows it is UTF-16, converted from and to UTF-8 (never through the ANSI code page).
std::filesystem::path PathFromUtf8(std::string_view text);
std::string Utf8FromPath(const std::filesystem::path &path);
// The same UTF-8 text with "/" between its parts on every system (Windows's "\" too), for
// what splits a path into its folders by "/".
std::string GenericUtf8FromPath(const std::filesystem::path &path);

// Opens a regular file for reading; a named pipe does not hang the caller, and anything but a
// regular file (a folder too) fails with "not a regular file". Returns the file with its
// length in `size`, or NoFile with the system's words in `reason`.
FileHandle OpenRegularFile(const std::filesystem::path &path, std::int64_t &size,
                           std::string &reason);
// Opens anything that can be read from start to end (a named pipe too); NoFile with the
// system's words in `reason`.
FileHandle OpenFileToRead(const std::filesystem::path &path, std::string &reason);
// Standard input, for reading.
FileHandle StandardInput();
// Reads up to `length` bytes at `offset`, or the next bytes: how many were read, 0 at the end
// of the file, -1 on failure.
std::int64_t ReadFileAt(FileHandle file, void *buffer, std::size_t length, std::uint64_t offset);
std::int64_t ReadFileSome(FileHandle file, void *buffer, std::size_t length);
void CloseFile(FileHandle file);

// Whether anything has this name (a symbolic link is not followed); false with errno set, to
// ENOENT when nothing has.
bool PathEntryExists(const std::filesystem::path &path);

// What two names of one folder share, to tell whether two paths name one folder (device and
// inode, or on Windows volume serial number and file index); empty when it cannot be asked.
std::string FolderIdentity(const std::filesystem::path &folder);

// Whether "\" separates the parts of a path, so that no name holds it (Windows).
#if defined(_WIN32)
inline constexpr bool BackslashSeparatesNames = true;
#else
inline constexpr bool BackslashSeparatesNames = false;
#endif

// Whether a path given as UTF-8 is absolute ("/..." on POSIX systems; "C:\...", "\\server\..."
// or "\..." on Windows, either separator).
bool IsAbsoluteUtf8Path(std::string_view path);

// A path made absolute without resolving links: joined to the current folder (as the shell
// names it) when relative, with empty and "." parts left out. Windows itself takes ".." parts
// by name, and so does this there.
std::string AbsoluteUtf8Path(const std::string &path);

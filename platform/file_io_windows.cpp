// SPDX-License-Identifier: MIT
#include "file_io.h"

#include "codepage.h"
#include "windows_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

// Does the file work through Win32 calls, with errno set on failure so that callers can test the
// same codes as on POSIX. A path given to an open or an attribute query first goes through
// LongPath, which builds on FullPath. LastWindowsWords turns the thread's last error into errno
// and words, so it has to come straight after the call that failed. Handles travel as FileHandle
// integers, and those from the openers are closed with CloseFile.
int ErrnoFromWindows(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        default:
            return EIO;
    }
}

// Sets errno as well as returning its words; the reads and PathEntryExists call it for errno
// alone.
std::string LastWindowsWords() {
    errno = ErrnoFromWindows(GetLastError());
    return std::strerror(errno);
}

namespace {

// The path made absolute by the system's own rules, as every Windows program's paths are:
// joined to the current folder, "." and ".." taken out, and a name kept for a device ("NUL",
// "CON", "COM1", also with an extension) given as "\\.\NAME". (The library's
// std::filesystem::absolute and lexically_normal read "\\server\share" and "\\?\" paths as
// if they began with one separator.) A path already in the "\\?\" or "\\.\" form is the
// system's own and stays as it is; so does one the system cannot take.
std::wstring FullPath(const std::filesystem::path &path) {
    // Slashes are turned first so that "//?/" and "//./" are also recognised by the prefix tests.
    std::wstring text = path.native();
    for (wchar_t &c : text)
        if (c == L'/')
            c = L'\\';
    if (text.empty() || text.rfind(L"\\\\?\\", 0) == 0 || text.rfind(L"\\\\.\\", 0) == 0)
        return text;
    // GetFullPathNameW gives the length without the terminator when the text fits, but the size
    // needed with it when it does not. A 300-character result first gives 301, the buffer grows to
    // 301, and the next call gives 300. It loops because the current folder may change between two
    // calls.
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(text.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return text;
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

}  // namespace

// The "\\?\" prefix lifts the MAX_PATH limit but also stops the system from resolving ".", ".."
// and "/", so FullPath must have done that before.
std::wstring LongPath(const std::filesystem::path &path) {
    const std::wstring text = FullPath(path);
    if (text.rfind(L"\\\\?\\", 0) == 0 || text.rfind(L"\\\\.\\", 0) == 0)
        return text;
    // "\\server\share\a" loses its two leading separators and becomes "\\?\UNC\server\share\a".
    // Device paths, which also begin with two, have returned above.
    if (text.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + text.substr(2);
    if (text.size() >= 2 && text[1] == L':')
        return L"\\\\?\\" + text;
    return text;
}

std::filesystem::path PathFromUtf8(std::string_view text) {
    // wchar_t holds 16 bits here, so the UTF-16 units are copied one for one, surrogate pairs
    // included.
    const std::u16string wide = Utf8ToUtf16(text);
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
}

std::string Utf8FromPath(const std::filesystem::path &path) {
    const std::wstring &wide = path.native();
    return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::string GenericUtf8FromPath(const std::filesystem::path &path) {
    std::string text = Utf8FromPath(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

FileHandle OpenRegularFile(const std::filesystem::path &path, std::int64_t &size,
                           std::string &reason) {
    const std::wstring name = LongPath(path);
    // CreateFileW without FILE_FLAG_BACKUP_SEMANTICS refuses a folder as access denied, so folders
    // are recognised first. INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, and
    // must be ruled out before that bit is tested.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        reason = "not a regular file";
        errno = EISDIR;
        return NoFile;
    }
    ScopedHandle file(CreateFileW(name.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        reason = LastWindowsWords();
        return NoFile;
    }
    LARGE_INTEGER length{};
    // CreateFileW also opens devices and pipes, which have no fixed size to report.
    if (GetFileType(file.Get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.Get(), &length)) {
        reason = "not a regular file";
        errno = EINVAL;
        return NoFile;
    }
    size = length.QuadPart;
    // Release hands the handle to the caller; otherwise `file` would close it on return.
    return reinterpret_cast<FileHandle>(file.Release());
}

FileHandle OpenFileToRead(const std::filesystem::path &path, std::string &reason) {
    // No type check here, unlike OpenRegularFile: pipes and devices can be read too.
    HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = LastWindowsWords();
        return NoFile;
    }
    return reinterpret_cast<FileHandle>(file);
}

FileHandle StandardInput() {
    return reinterpret_cast<FileHandle>(GetStdHandle(STD_INPUT_HANDLE));
}

std::int64_t ReadFileAt(FileHandle file, void *buffer, std::size_t length, std::uint64_t offset) {
    // The offset goes in two halves: 0x140000000 gives Offset 0x40000000 and OffsetHigh 1. On a
    // synchronous handle this read also moves the file position, which pread does not.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // ReadFile counts in 32 bits. Without the cap, a length of 4 GiB would become 0 and look like
    // the end of the file. A longer request comes back short, so callers go on from the count they
    // get.
    const DWORD want = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
    if (!ReadFile(reinterpret_cast<HANDLE>(file), buffer, want, &got, &at)) {
        // A read at an offset past the end fails with this error instead of giving 0 bytes.
        if (GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        LastWindowsWords();
        return -1;
    }
    return got;
}

std::int64_t ReadFileSome(FileHandle file, void *buffer, std::size_t length) {
    DWORD got = 0;
    const DWORD want = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
    if (!ReadFile(reinterpret_cast<HANDLE>(file), buffer, want, &got, nullptr)) {
        // A broken pipe means that the writer has closed its end, which is the normal end of piped
        // input.
        if (GetLastError() == ERROR_HANDLE_EOF || GetLastError() == ERROR_BROKEN_PIPE)
            return 0;
        LastWindowsWords();
        return -1;
    }
    return got;
}

void CloseFile(FileHandle file) {
    // GetStdHandle gives null when the process has no standard input, and StandardInput passes
    // that on as 0.
    if (file != NoFile && file != 0)
        CloseHandle(reinterpret_cast<HANDLE>(file));
}

bool PathEntryExists(const std::filesystem::path &path) {
    // The attributes are those of a link itself, so a dangling link counts as existing. On false,
    // errno tells a missing entry from one that access rights hide.
    if (GetFileAttributesW(LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    LastWindowsWords();
    return false;
}

std::string FolderIdentity(const std::filesystem::path &folder) {
    // mingw's stat gives every file the inode 0: the identity is the file index.
    ScopedHandle handle(CreateFileW(LongPath(folder.empty() ? "." : folder).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // The handle was opened with access 0, enough for metadata, and with
    // FILE_FLAG_BACKUP_SEMANTICS, without which a folder cannot be opened.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle.Valid() || !GetFileInformationByHandle(handle.Get(), &info))
        return {};
    return std::to_string(info.dwVolumeSerialNumber) + ":" +
           std::to_string((std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
}

// "C:\a" and "\a" count as absolute; "C:a" does not, since it starts from the current folder of
// drive C.
bool IsAbsoluteUtf8Path(std::string_view path) {
    if (!path.empty() && (path.front() == '/' || path.front() == '\\'))
        return true;
    return path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

// Uses FullPath, not LongPath, so the result gains no "\\?\" prefix.
std::string AbsoluteUtf8Path(const std::string &path) {
    return Utf8FromPath(std::filesystem::path(FullPath(PathFromUtf8(path))));
}

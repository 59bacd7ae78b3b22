// SPDX-License-Identifier: MIT
// The crash-safe replace on Windows. The new bytes are written beside the file under its
// hidden replacement name, flushed (FlushFileBuffers) and put in its place with ReplaceFileW,
// which keeps what Windows keeps of the old file (its security descriptor, attributes and
// named streams); where ReplaceFileW cannot, MoveFileExW replaces it, written through. A file
// with more than one name is rewritten in place behind a flushed backup of its old bytes,
// with the same hidden names as on other systems.
#include "safe_file.h"

#include "windows_error.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr int MaxOpenAttempts = 8;
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The system's words for the last error.
Failure WindowsFailure() {
    return MakeFailure(FailureCode::SystemError, LastWindowsWords());
}

HANDLE AsHandle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

// The volume serial number and file index: what names one file (mingw's stat gives every
// file the inode 0). Empty when the handle cannot say.
std::string IdentityOf(HANDLE file, BY_HANDLE_FILE_INFORMATION *out = nullptr) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return {};
    if (out != nullptr)
        *out = info;
    return std::to_string(info.dwVolumeSerialNumber) + ":" +
           std::to_string((std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
}

// The identity of what the path names now, or empty.
std::string IdentityAt(const std::wstring &path) {
    ScopedHandle file(CreateFileW(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.Valid() ? IdentityOf(file.Get()) : std::string();
}

bool IsFolder(const std::wstring &path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether the path's own name is a symbolic link or another reparse point.
bool IsLink(const std::wstring &path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Opens a file for reading the way every reader of this program does: others may read, write,
// rename or replace it meanwhile. Folders and devices fail with NotRegularFile.
HANDLE OpenForRead(const std::wstring &path, Failure &reason) {
    if (IsFolder(path)) {
        reason = MakeFailure(FailureCode::NotRegularFile);
        errno = EISDIR;
        return INVALID_HANDLE_VALUE;
    }
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        reason = WindowsFailure();
        return INVALID_HANDLE_VALUE;
    }
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
        reason = MakeFailure(FailureCode::NotRegularFile);
        errno = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    return file.Release();
}

bool WriteAll(HANDLE file, const void *data, std::size_t size, std::uint64_t offset) {
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD wrote = 0;
        if (!WriteFile(file, bytes, want, &wrote, &at) || wrote == 0)
            return false;
        bytes += wrote;
        size -= wrote;
        offset += wrote;
    }
    return true;
}

bool ReadAll(HANDLE file, std::vector<char> &bytes) {
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(file, &length))
        return false;
    try {
        bytes.resize(static_cast<std::size_t>(length.QuadPart));
    } catch (const std::bad_alloc &) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::int64_t got = ReadFileAt(reinterpret_cast<FileHandle>(file), bytes.data() + done,
                                            bytes.size() - done, done);
        if (got <= 0) {
            if (got == 0)
                SetLastError(ERROR_HANDLE_EOF);
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Writes a whole new file (which must not exist) and flushes it; false with the reason, the
// file removed.
bool WriteNewFile(const std::wstring &path, const void *data, std::size_t size, Failure &reason) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!file.Valid()) {
        reason = WindowsFailure();
        return false;
    }
    if (!WriteAll(file.Get(), data, size, 0) || !FlushFileBuffers(file.Get())) {
        reason = WindowsFailure();
        file.Reset();
        DeleteFileW(path.c_str());
        return false;
    }
    return true;
}

// Gives the file `path` names the bytes, in place: truncated to them, flushed.
bool WriteInPlace(const std::wstring &path, const void *data, std::size_t size, Failure &reason) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    if (!file.Valid() || !WriteAll(file.Get(), data, size, 0) ||
        !SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get()) ||
        !FlushFileBuffers(file.Get())) {
        reason = WindowsFailure();
        return false;
    }
    return true;
}

// The folder and the name in it of a path.
struct Parts {
    std::filesystem::path folder;
    std::string name;  // UTF-8
};

Parts Split(const std::filesystem::path &path) {
    const std::filesystem::path absolute = std::filesystem::path(LongPath(path));
    return {absolute.parent_path(), Utf8FromPath(absolute.filename())};
}

std::wstring Beside(const Parts &parts, const std::string &name) {
    return (parts.folder / PathFromUtf8(name)).native();
}

// Whether the folder holds another name that differs from the file's only in case, as a folder
// that tells case apart can (wine's folders on Linux, or one set so on Windows).
bool HasCaseTwin(const Parts &parts) {
    const std::wstring name = PathFromUtf8(parts.name).native();
    WIN32_FIND_DATAW found;
    // The wildcard makes the search compare names without case.
    const HANDLE search =
        FindFirstFileExW(((parts.folder / name).native() + L"*").c_str(), FindExInfoBasic, &found,
                         FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool twin = false;
    do {
        const std::wstring other = found.cFileName;
        twin = other != name &&
               CompareStringOrdinal(other.c_str(), static_cast<int>(other.size()), name.c_str(),
                                    static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
    } while (!twin && FindNextFileW(search, &found));
    FindClose(search);
    return twin;
}

// A backup left by an interrupted write is trusted when it is a regular file with one name.
// (Windows has no owner to compare here as on other systems; who may make files in the folder
// is the folder's own security descriptor.)
HANDLE OpenTrustedBackup(const std::wstring &path, Failure &reason, bool &untrusted) {
    untrusted = false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        LastWindowsWords();
        return INVALID_HANDLE_VALUE;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        untrusted = true;
        return INVALID_HANDLE_VALUE;
    }
    ScopedHandle backup(OpenForRead(path, reason));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!backup.Valid() || IdentityOf(backup.Get(), &info).empty() || info.nNumberOfLinks != 1) {
        untrusted = backup.Valid();
        return INVALID_HANDLE_VALUE;
    }
    return backup.Release();
}

}  // namespace

FileHandle OpenForReading(const std::filesystem::path &path, bool &fromBackup, int64_t &size,
                          Failure &reason, bool lookForBackup, bool *throughLink) {
    fromBackup = false;
    if (throughLink != nullptr)
        *throughLink = IsLink(LongPath(path));
    ScopedHandle file(OpenForRead(LongPath(path), reason));
    LARGE_INTEGER length{};
    if (!file.Valid())
        return NoFile;
    if (!GetFileSizeEx(file.Get(), &length)) {
        reason = WindowsFailure();
        return NoFile;
    }
    size = length.QuadPart;
    if (lookForBackup) {
        const Parts parts = Split(path);
        Failure ignored;
        bool untrusted = false;
        ScopedHandle backup(
            OpenTrustedBackup(Beside(parts, BackupName(parts.name)), ignored, untrusted));
        if (backup.Valid() && GetFileSizeEx(backup.Get(), &length)) {
            fromBackup = true;
            size = length.QuadPart;
            return reinterpret_cast<FileHandle>(backup.Release());
        }
    }
    return reinterpret_cast<FileHandle>(file.Release());
}

bool LockedFile::Open(const std::filesystem::path &path, Failure &reason, const PathOrigin &origin,
                      bool *refused) {
    Close();
    if (refused != nullptr)
        *refused = false;
    const std::wstring name = LongPath(path);
    // Windows says little of who made a link, so a link (or other reparse point) at the name of
    // a file met in a folder is never followed for a save here; a named path is followed.
    if (origin.named != std::string::npos || !origin.mayBeLink) {
        if (IsLink(name)) {
            if (refused != nullptr)
                *refused = true;
            reason = MakeFailure(origin.mayBeLink ? FailureCode::OtherOwnersLink
                                                  : FailureCode::ChangedSinceLoad);
            if (origin.mayBeLink)
                reason.path = path.string();
            return false;
        }
    }
    for (int attempt = 0; attempt < MaxOpenAttempts; ++attempt) {
        ScopedHandle file(OpenForRead(name, reason));
        if (!file.Valid())
            return false;
        // The lock is on a byte far past the end, so that readers still read the file: only
        // this program's writers take it, and they take it before they read.
        OVERLAPPED at{};
        at.Offset = 0xFFFFFFFE;
        at.OffsetHigh = 0x7FFFFFFF;
        if (!LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
            reason = WindowsFailure();
            return false;
        }
        // While this waited, another writer may have replaced the file.
        const std::string identity = IdentityOf(file.Get());
        if (identity.empty() || IdentityAt(name) != identity)
            continue;
        LARGE_INTEGER length{};
        if (!GetFileSizeEx(file.Get(), &length)) {
            reason = WindowsFailure();
            return false;
        }
        fd_ = reinterpret_cast<FileHandle>(file.Release());
        identity_ = identity;
        size_ = length.QuadPart;
        return true;
    }
    reason = MakeFailure(FailureCode::KeepsBeingReplaced);
    return false;
}

bool LockedFile::RecoverInterruptedWrite(const std::filesystem::path &path, Failure &reason,
                                         bool lookForLeftovers) {
    if (!IsOpen()) {
        reason = MakeFailure(FailureCode::SystemError, std::strerror(EBADF));
        return false;
    }
    const Parts parts = Split(path);
    if (lookForLeftovers)
        for (const std::string &left : {ReplacementName(parts.name), PartialName(parts.name)})
            if (!IsFolder(Beside(parts, left)))
                DeleteFileW(Beside(parts, left).c_str());
    const std::wstring backupPath = Beside(parts, BackupName(parts.name));
    bool untrusted = false;
    ScopedHandle backup(OpenTrustedBackup(backupPath, reason, untrusted));
    if (!backup.Valid()) {
        if (untrusted) {
            reason = MakeFailure(FailureCode::UntrustedBackup);
            reason.path = Utf8FromPath(backupPath);
            return false;
        }
        if (errno == ENOENT) {
            reason = {};
            return true;
        }
        return false;
    }
    std::vector<char> bytes;
    if (!ReadAll(backup.Get(), bytes)) {
        reason = WindowsFailure();
        return false;
    }
    backup.Reset();
    if (!WriteInPlace(LongPath(path), bytes.data(), bytes.size(), reason))
        return false;
    if (!DeleteFileW(backupPath.c_str())) {
        reason = WindowsFailure();
        return false;
    }
    size_ = static_cast<int64_t>(bytes.size());
    return true;
}

void LockedFile::Close() {
    if (fd_ != NoFile)
        CloseHandle(AsHandle(fd_));  // closing the handle releases the lock
    fd_ = NoFile;
    size_ = 0;
    identity_.clear();
}

bool ReplaceLockedFile(const LockedFile &file, const std::filesystem::path &path, const void *data,
                       std::size_t size, Failure &reason) {
    if (!file.IsOpen()) {
        reason = MakeFailure(FailureCode::SystemError, std::strerror(EBADF));
        return false;
    }
    const std::wstring target = LongPath(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (IdentityOf(AsHandle(file.fd_), &info).empty()) {
        reason = WindowsFailure();
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        reason = MakeFailure(FailureCode::ReadOnlyFile);
        return false;
    }
    if (IdentityAt(target) != file.identity_) {
        reason = MakeFailure(FailureCode::ChangedWhileWriting);
        return false;
    }
    const Parts parts = Split(path);
    // Beside another name that differs from the file's only in case, no new file can take the
    // file's name under wine (its ReplaceFileW moves the old file aside, finds the other name
    // for the new one's, fails, and deletes the old file), and the hidden names of the two
    // files are one name to it: such a file is refused, and both stay as they are.
    if (HasCaseTwin(parts)) {
        reason = MakeFailure(FailureCode::NameDiffersOnlyInCase);
        return false;
    }
    if (info.nNumberOfLinks > 1) {
        // Every name of the file must show the new bytes: rewritten in place, behind a
        // flushed backup of the old bytes that the next reader or writer puts back if this
        // is interrupted.
        std::vector<char> old;
        if (!ReadAll(AsHandle(file.fd_), old)) {
            reason = WindowsFailure();
            return false;
        }
        const std::wstring partial = Beside(parts, PartialName(parts.name));
        const std::wstring backup = Beside(parts, BackupName(parts.name));
        DeleteFileW(partial.c_str());
        if (!WriteNewFile(partial, old.data(), old.size(), reason))
            return false;
        if (!MoveFileExW(partial.c_str(), backup.c_str(), MOVEFILE_WRITE_THROUGH)) {
            reason = WindowsFailure();
            DeleteFileW(partial.c_str());
            return false;
        }
        if (!WriteInPlace(target, data, size, reason)) {
            Failure ignored;
            if (WriteInPlace(target, old.data(), old.size(), ignored))
                DeleteFileW(backup.c_str());
            return false;
        }
        DeleteFileW(backup.c_str());
        return true;
    }

    const std::wstring replacement = Beside(parts, ReplacementName(parts.name));
    DeleteFileW(replacement.c_str());
    if (!WriteNewFile(replacement, data, size, reason))
        return false;
    // Just before the replace, the path must still name the locked file.
    if (IdentityAt(target) != file.identity_) {
        DeleteFileW(replacement.c_str());
        reason = MakeFailure(FailureCode::ChangedWhileWriting);
        return false;
    }
    // Without a name for the old file, ReplaceFileW puts the new one in its place in one step.
    // Wine's ReplaceFileW then builds a name of its own in a buffer of MAX_PATH characters and,
    // for a folder deeper than that, reads past its end: the save fails or not by what lies on
    // the stack. Deep paths therefore give it a name of ours, a partial backup that the next
    // save removes should a crash leave it there, and that this removes at once; a crash
    // between its two renames can leave the old file under that name and the new one under
    // its replacement name, with neither under the file's own.
    const bool deep = target.size() >= MAX_PATH - 20;
    const std::wstring aside = deep ? Beside(parts, PartialName(parts.name)) : std::wstring();
    if (deep)
        DeleteFileW(aside.c_str());
    bool replaced =
        ReplaceFileW(target.c_str(), replacement.c_str(), deep ? aside.c_str() : nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    if (!replaced && GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file went aside but the new one did not take its name: the new one now,
        // else the old one back.
        replaced = MoveFileExW(replacement.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
        if (!replaced) {
            reason = WindowsFailure();
            if (deep)
                MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
            DeleteFileW(replacement.c_str());
            return false;
        }
    } else if (!replaced && !MoveFileExW(replacement.c_str(), target.c_str(),
                                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        reason = WindowsFailure();
        DeleteFileW(replacement.c_str());
        return false;
    }
    // The old file, still open here, goes when the lock is let go.
    if (deep)
        DeleteFileW(aside.c_str());
    // ReplaceFileW gives the new file the old one's attributes; the hidden mark it was made
    // with is not the file's own.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) &&
        !(info.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
        SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_HIDDEN);
    return true;
}

// Windows has no signal for the file size limit.
void IgnoreFileSizeLimitSignal() {}

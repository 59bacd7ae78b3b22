// SPDX-License-Identifier: MIT
#pragma once
// Windows only: the platform layer's own helpers for wide paths and the system's errors.

#include <windows.h>

#include <filesystem>
#include <string>

// The errno value that says what a Windows error says (EIO for the rest).
int ErrnoFromWindows(DWORD error);
// Sets errno from GetLastError() and returns the system's words for it ("Permission denied").
std::string LastWindowsWords();

// The path as Windows's wide functions take it: absolute, with backslashes, and with the
// "\\?\" prefix that lifts the 260-character limit.
std::wstring LongPath(const std::filesystem::path &path);

// A handle closed at the end of its scope.
class ScopedHandle {
  public:
    explicit ScopedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(const ScopedHandle &) = delete;
    ScopedHandle &operator=(const ScopedHandle &) = delete;
    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE Release() {
        HANDLE h = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return h;
    }
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (Valid())
            CloseHandle(handle_);
        handle_ = handle;
    }

  private:
    HANDLE handle_;
};

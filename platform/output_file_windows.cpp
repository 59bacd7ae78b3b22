// SPDX-License-Identifier: MIT
// Written output on Windows: a file is written whole beside the target, flushed and moved over
// it; standard output and standard error are binary (the same bytes as on other systems) and,
// where they are a console, shown through WriteConsoleW so that any text reads right whatever
// the console's code page.
#include "output_file.h"

#include "codepage.h"
#include "hidden_names.h"
#include "windows_error.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

namespace {

Failure CannotWrite(const std::string &words) {
    return MakeFailure(FailureCode::CannotWrite, words);
}

// A hidden name beside `name` that nobody can guess ahead (see OutputTemporaryName).
std::string RandomHiddenName(const std::string &name) {
    std::random_device random;
    char bytes[8];
    for (int i = 0; i < 8; i += 2) {
        const unsigned value = random();
        bytes[i] = char(value & 0xFF);
        bytes[i + 1] = char((value >> 8) & 0xFF);
    }
    return OutputTemporaryName(name, std::string_view(bytes, sizeof bytes));
}

// Shows what the program writes to one of its streams on the console it had: the stream's
// descriptor is turned into a pipe, and a thread reads the UTF-8 bytes from it and writes
// them as UTF-16 with WriteConsoleW.
class ConsoleStream {
  public:
    // Keeps a handle of its own to the console the stream shows on, if it is one: turning the
    // descriptor into the pipe closes the handle it had. Both streams take theirs before
    // either starts, since they may be one console.
    bool Take(DWORD which) {
        const HANDLE standard = GetStdHandle(which);
        DWORD mode = 0;
        return standard != INVALID_HANDLE_VALUE && standard != nullptr &&
               GetConsoleMode(standard, &mode) &&
               DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &console_, 0,
                               FALSE, DUPLICATE_SAME_ACCESS);
    }

    bool Start(int descriptor) {
        if (console_ == INVALID_HANDLE_VALUE)
            return false;
        int ends[2];
        if (_pipe(ends, 1 << 16, _O_BINARY) != 0) {
            CloseConsole();
            return false;
        }
        if (_dup2(ends[1], descriptor) != 0) {
            _close(ends[0]);
            _close(ends[1]);
            CloseConsole();
            return false;
        }
        _close(ends[1]);
        descriptor_ = descriptor;
        reader_ = std::thread([this, in = ends[0]] { Relay(in); });
        return true;
    }

    // Closes the stream's end of the pipe and waits until all was shown.
    void Finish() {
        if (!reader_.joinable())
            return;
        _close(descriptor_);
        reader_.join();
    }

  private:
    void Relay(int in) {
        std::string pending;
        char buffer[4096];
        int got;
        while ((got = _read(in, buffer, sizeof buffer)) > 0) {
            pending.append(buffer, static_cast<std::size_t>(got));
            // Shown up to the last whole character; a character cut by the pipe waits for
            // the rest of its bytes.
            std::size_t whole = pending.size();
            for (std::size_t back = 1; back <= 3 && back <= pending.size(); ++back) {
                const unsigned char c = static_cast<unsigned char>(pending[pending.size() - back]);
                if ((c & 0xC0) == 0x80)
                    continue;
                const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                if (length > back)
                    whole = pending.size() - back;
                break;
            }
            Show(std::string_view(pending).substr(0, whole));
            pending.erase(0, whole);
        }
        Show(pending);
        _close(in);
        CloseConsole();
    }

    void CloseConsole() {
        if (console_ != INVALID_HANDLE_VALUE)
            CloseHandle(console_);
        console_ = INVALID_HANDLE_VALUE;
    }

    void Show(std::string_view bytes) {
        if (bytes.empty())
            return;
        const std::u16string text = Utf8ToUtf16(bytes);
        DWORD wrote = 0;
        WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
    }

    HANDLE console_ = INVALID_HANDLE_VALUE;
    int descriptor_ = -1;
    std::thread reader_;
};

ConsoleStream consoleOutput;
ConsoleStream consoleError;

}  // namespace

OutputFile::~OutputFile() {
    if (fd_ != NoFile && way_ != Way::StandardOutput)
        CloseFile(fd_);
    if (!tempName_.empty())
        DeleteFileW(PathFromUtf8(tempName_).c_str());
}

bool OutputFile::Open(const std::string &path, Failure &reason) {
    if (path == "-") {
        way_ = Way::StandardOutput;
        return true;
    }
    const std::wstring target = LongPath(PathFromUtf8(path));
    // A device ("NUL", "CON", any "\\.\" path: the system names them so) has no attributes.
    const bool device = target.rfind(L"\\\\.\\", 0) == 0;
    const DWORD attributes = device ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(target.c_str());
    if (!device && attributes == INVALID_FILE_ATTRIBUTES &&
        GetLastError() != ERROR_FILE_NOT_FOUND) {
        reason = CannotWrite(LastWindowsWords());
        return false;
    }
    if (device || (attributes != INVALID_FILE_ATTRIBUTES &&
                   (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))) {
        // Not a file of its own to replace: written to as it is.
        way_ = Way::Direct;
        HANDLE file = CreateFileW(PathFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            reason = CannotWrite(LastWindowsWords());
            return false;
        }
        fd_ = reinterpret_cast<FileHandle>(file);
        return true;
    }
    way_ = Way::Replace;
    const std::filesystem::path whole(target);
    folder_ = Utf8FromPath(whole.parent_path());
    name_ = Utf8FromPath(whole.filename());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp =
            Utf8FromPath(whole.parent_path() / PathFromUtf8(RandomHiddenName(name_)));
        HANDLE file = CreateFileW(PathFromUtf8(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            fd_ = reinterpret_cast<FileHandle>(file);
            tempName_ = temp;
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    reason = CannotWrite(LastWindowsWords());
    return false;
}

void OutputFile::Write(const std::string &text) {
    if (way_ == Way::StandardOutput) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    const char *data = text.data();
    std::size_t size = text.size();
    while (writeError_ == 0 && size > 0) {
        DWORD wrote = 0;
        const DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        if (!WriteFile(reinterpret_cast<HANDLE>(fd_), data, want, &wrote, nullptr) || wrote == 0) {
            LastWindowsWords();
            writeError_ = errno;
            break;
        }
        data += wrote;
        size -= wrote;
    }
}

bool OutputFile::Commit(Failure &reason) {
    if (way_ == Way::StandardOutput)
        return true;
    if (writeError_ != 0) {
        reason = CannotWrite(std::strerror(writeError_));
        return false;
    }
    HANDLE file = reinterpret_cast<HANDLE>(fd_);
    const bool flushed = way_ == Way::Direct || FlushFileBuffers(file);
    std::string words = flushed ? std::string() : LastWindowsWords();
    CloseHandle(file);
    fd_ = NoFile;
    if (!flushed) {
        reason = CannotWrite(words);
        return false;
    }
    if (way_ == Way::Direct)
        return true;
    const std::wstring target =
        (std::filesystem::path(PathFromUtf8(folder_)) / PathFromUtf8(name_)).native();
    const std::wstring temp = PathFromUtf8(tempName_).native();
    if (!MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        reason = CannotWrite(LastWindowsWords());
        return false;
    }
    SetFileAttributesW(target.c_str(), GetFileAttributesW(target.c_str()) & ~FILE_ATTRIBUTE_HIDDEN);
    tempName_.clear();  // it is the file now
    return true;
}

void CheckStandardOutput() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    consoleOutput.Take(STD_OUTPUT_HANDLE);
    consoleError.Take(STD_ERROR_HANDLE);
    if (consoleOutput.Start(_fileno(stdout)))
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    consoleError.Start(_fileno(stderr));
}

bool FinishStandardOutput() {
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    std::fflush(stderr);
    if (!flushed) {
        std::fprintf(stderr, "s98tag: write error: %s\n", std::strerror(errno));
        std::fflush(stderr);
    }
    return flushed;
}

void EndConsoleOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    consoleOutput.Finish();
    consoleError.Finish();
}

std::vector<std::string> Utf8Arguments(int argc, wchar_t **argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        const std::wstring_view wide(argv[i]);
        arguments.push_back(Utf16ToUtf8(std::u16string(wide.begin(), wide.end())));
    }
    return arguments;
}

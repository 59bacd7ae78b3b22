// SPDX-License-Identifier: MIT
#include "trash.h"

#include "windows_error.h"

#include <QDir>
#include <QWidget>

#include <shellapi.h>

#include <string>

bool MoveToTrash(const QString &path, QWidget *owner, QString &reason) {
    // The shell takes a plain full path, not a "\\?\" one, and no longer than MAX_PATH less
    // its NUL. A longer path is refused here: the shell would fail it, or delete it for good.
    const std::wstring given = QDir::toNativeSeparators(QDir::cleanPath(path)).toStdWString();
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(given.c_str(), MAX_PATH, full, nullptr);
    if (length == 0) {
        reason = QString::fromStdString(LastWindowsWords());
        return false;
    }
    if (length >= MAX_PATH) {
        reason = QStringLiteral("path longer than the Recycle Bin takes (%1 characters)")
                     .arg(MAX_PATH - 1);
        return false;
    }
    if (GetFileAttributesW(full) == INVALID_FILE_ATTRIBUTES) {
        reason = QString::fromStdString(LastWindowsWords());
        return false;
    }
    // A list of one name: the name, its NUL and one more NUL.
    std::wstring names(full, length);
    names.push_back(L'\0');

    SHFILEOPSTRUCTW operation{};
    operation.hwnd = owner ? reinterpret_cast<HWND>(owner->window()->winId()) : nullptr;
    operation.wFunc = FO_DELETE;
    operation.pFrom = names.c_str();
    // To the Recycle Bin without a question or a progress window. Where the file cannot go
    // there (a drive without a bin, a file too big for it) the shell would delete it for good
    // without a word; the nuke warning makes it ask first, and "no" leaves the file.
    operation.fFlags =
        FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | FOF_WANTNUKEWARNING;
    const int result = SHFileOperationW(&operation);
    if (result != 0) {
        reason = QStringLiteral("the shell could not move it to the Recycle Bin (error 0x%1)")
                     .arg(unsigned(result), 0, 16);
        return false;
    }
    if (operation.fAnyOperationsAborted) {
        reason = QStringLiteral("the move to the Recycle Bin was cancelled");
        return false;
    }
    return true;
}

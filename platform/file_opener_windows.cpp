// SPDX-License-Identifier: MIT
#include "file_opener.h"

#include <QDir>
#include <QTimer>

#include <windows.h>

#include <shellapi.h>

void StartFileOpener(const QString &path, QObject *context, std::function<void()> failed) {
    // The wide path with backslashes, so Japanese names and spaces reach the shell as they
    // are; the file type's default action, in a normal window. The shell answers at once.
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, nullptr, file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32)
        return;
    // Reported after the call returns, as on Linux, where the opener is waited for.
    QTimer::singleShot(0, context, std::move(failed));
}

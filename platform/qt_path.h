// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QString>

#include <filesystem>

// The path the system's file functions take for a path the program holds as text: the
// file-name bytes on POSIX systems, UTF-16 on Windows.
inline std::filesystem::path FileSystemPath(const QString &path) {
#if defined(_WIN32)
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

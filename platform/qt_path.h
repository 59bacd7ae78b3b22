// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayList>
#include <QFile>
#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

// The path the system's file functions take for a path the program holds as text: the
// file-name bytes on POSIX systems, UTF-16 on Windows.
inline std::filesystem::path FileSystemPath(const QString &path) {
#if defined(_WIN32)
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Between file-name bytes and text as QFile::encodeName and decodeName do on POSIX systems;
// on Windows the bytes are UTF-8, as the core takes them there (Qt's own would be the ANSI
// code page).
inline QByteArray EncodeFileName(const QString &name) {
#if defined(_WIN32)
    return name.toUtf8();
#else
    return QFile::encodeName(name);
#endif
}

inline QString DecodeFileName(const QByteArray &bytes) {
#if defined(_WIN32)
    return QString::fromUtf8(bytes);
#else
    return QFile::decodeName(bytes);
#endif
}

// Path bytes with the separators the list works with: on Windows "\" becomes "/" (Windows
// takes either); elsewhere the bytes as they are.
inline QByteArray SlashedPath(QByteArray path) {
#if defined(_WIN32)
    path.replace('\\', '/');
#endif
    return path;
}

// The program's arguments as bytes (on Windows its UTF-16 command line, as UTF-8).
QByteArrayList ProgramArguments(int argc, char **argv);

// A file name or path as the bytes the core takes (see file_io.h: on Windows UTF-8, never the
// ANSI code page), and back.
inline std::string FileNameBytes(const QString &name) {
#if defined(_WIN32)
    return name.toUtf8().toStdString();
#else
    return QFile::encodeName(name).toStdString();
#endif
}

inline QString FileNameText(std::string_view bytes) {
#if defined(_WIN32)
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
#else
    return QFile::decodeName(QByteArray(bytes.data(), qsizetype(bytes.size())));
#endif
}

// The name of a path the system gave.
inline QString PathText(const std::filesystem::path &path) {
#if defined(_WIN32)
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

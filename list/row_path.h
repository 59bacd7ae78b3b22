// SPDX-License-Identifier: MIT
#pragma once

#include "filelist_model.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <filesystem>

// Between the bytes a file system knows a path by and the text the list shows for it. Names
// need not be UTF-8 (a file named on another system, or in another encoding): the text has
// U+FFFD for each byte that is not, and then only the bytes name the file. Every path of a row
// reaches the system through these functions, so a row's file is always the one it was read
// from.

// The text shown for a path's bytes: each byte that is not UTF-8 as U+FFFD.
QString ShownPath(const QByteArray &bytes);

// The bytes of the row's file.
QByteArray RowPathBytes(const FileRow &row);
// Gives the row the path (see ListPath, made from a path's bytes): a row of a UTF-8 name holds
// only its text, shared with `path`.
void SetRowPath(FileRow &row, ListPath path);

// The file-system path of path bytes, of a row's file, and of a path given as text (typed,
// chosen in a dialog).
std::filesystem::path LocalPath(const QByteArray &bytes);
std::filesystem::path LocalPath(const FileRow &row);
std::filesystem::path LocalPath(const QString &path);
// A file URL of the row's file for the desktop's programs, its bytes percent-encoded.
QUrl LocalFileUrl(const FileRow &row);
// The path bytes of a local file URL (as a drop gives it), percent-encoded bytes that are not
// UTF-8 included.
QByteArray LocalFilePath(const QUrl &url);
// The bytes of paths given as text.
QByteArrayList PathBytes(const QStringList &paths);

// SPDX-License-Identifier: MIT
#include "row_path.h"

#include "file_io.h"
#include "qt_path.h"

#include <QFile>

QString ShownPath(const QByteArray &bytes) {
    return DecodeFileName(bytes);
}

QByteArray RowPathBytes(const FileRow &row) {
    return row.pathBytes.isEmpty() ? EncodeFileName(row.path) : row.pathBytes;
}

void SetRowPath(FileRow &row, ListPath path) {
    row.path = std::move(path.text);
    row.pathBytes = std::move(path.bytes);
}

std::filesystem::path LocalPath(const QByteArray &bytes) {
    return PathFromUtf8(bytes.toStdString());
}

std::filesystem::path LocalPath(const FileRow &row) {
    return LocalPath(RowPathBytes(row));
}

std::filesystem::path LocalPath(const QString &path) {
    return LocalPath(EncodeFileName(path));
}

QUrl LocalFileUrl(const FileRow &row) {
#if defined(_WIN32)
    // Windows names files in UTF-16, so the text is the whole name ("file:///C:/...").
    return QUrl::fromLocalFile(DecodeFileName(RowPathBytes(row)));
#else
    if (row.pathBytes.isEmpty())
        return QUrl::fromLocalFile(row.path);
    // Escapes that are no UTF-8 stay escaped in the URL, so the bytes come through.
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + row.pathBytes.toPercentEncoding("/"));
#endif
}

QByteArray LocalFilePath(const QUrl &url) {
#if defined(_WIN32)
    // Explorer's "file:///C:/..." names "C:/..."; every name there is text.
    return EncodeFileName(url.toLocalFile());
#else
    // A URL naming another host (a share) is left to Qt.
    if (!url.host().isEmpty())
        return EncodeFileName(url.toLocalFile());
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
#endif
}

QByteArrayList PathBytes(const QStringList &paths) {
    QByteArrayList bytes;
    bytes.reserve(paths.size());
    for (const QString &path : paths)
        bytes.push_back(EncodeFileName(path));
    return bytes;
}

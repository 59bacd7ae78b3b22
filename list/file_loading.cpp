// SPDX-License-Identifier: MIT
#include "file_loading.h"

#include "file_search.h"
#include "row_io.h"
#include "s98v3.h"

#include <QFileInfo>

#include <cstdio>

PathKind ClassifyPath(const QString &path) {
    const QFileInfo info(path);
    if (info.isDir())
        return PathKind::Folder;
    // Only a regular file is opened: a pipe or a device could block the program.
    if (info.exists() && !info.isFile())
        return PathKind::Other;
    std::FILE *file = std::fopen(LocalPath(path).c_str(), "rb");
    if (!file)
        return PathKind::Unreadable;
    char magic[3] = {};
    const std::size_t read = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);
    return read == 3 && magic[0] == 'S' && magic[1] == '9' && magic[2] == '8' ? PathKind::S98
                                                                              : PathKind::Other;
}

std::optional<FileRow> LoadFileRow(const QString &path) {
    CS98V3 s98;
    if (!s98.Load(LocalPath(path)))
        return std::nullopt;
    return BuildFileRow(path, s98);
}

QStringList FolderFiles(const QString &folder, bool recursive,
                        const std::function<void()> &progress) {
    QStringList list;
    CFileSearch search;
    search.Progress = progress;
    search.Search(folder, QStringLiteral("*.*"), list, recursive);
    // Only names ending in ".s98", in any case, as s98tag takes them; other files are no
    // business of the list's.
    list.removeIf([](const QString &path) {
        return !path.endsWith(QLatin1String(".s98"), Qt::CaseInsensitive);
    });
    return list;
}

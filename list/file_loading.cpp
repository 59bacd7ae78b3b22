// SPDX-License-Identifier: MIT
#include "file_loading.h"

#include "file_search.h"
#include "play_length.h"
#include "row_io.h"
#include "s98v3.h"
#include "safe_file.h"

#include <QFile>
#include <QFileInfo>

RowLength RowLengthOf(const PlayLength &walked, const CS98V3 &s98) {
    RowLength unknown;
    unknown.state = RowLength::Unknown;
    if (!walked.known)
        return unknown;
    const std::optional<uint64_t> ms =
        TicksToMilliseconds(walked.ticks, s98.TimerNumerator, s98.TimerDenominator);
    std::optional<uint64_t> loopMs;
    if (walked.hasLoop)
        loopMs = TicksToMilliseconds(walked.loopTicks, s98.TimerNumerator, s98.TimerDenominator);
    if (!ms || (walked.hasLoop && !loopMs))
        return unknown;
    RowLength length;
    length.state = RowLength::Known;
    length.ms = *ms;
    length.hasLoop = walked.hasLoop;
    length.loopMs = loopMs.value_or(0);
    return length;
}

std::optional<FileRow> LoadFileRow(const QString &path, bool lookForBackup, std::string *reason) {
    CS98V3 s98;
    PlayLength walked;
    if (!s98.Load(
            LocalPath(path), &walked,
            lookForBackup ? CS98V3::BackupCheck::Look : CS98V3::BackupCheck::ListingHasNone)) {
        if (reason)
            *reason = s98.LastErrorText();
        return std::nullopt;
    }
    FileRow row = BuildFileRow(path, s98);
    row.length = RowLengthOf(walked, s98);
    return row;
}

QStringList FolderFiles(const QString &folder, bool recursive,
                        const std::function<void()> &progress, QSet<QString> *foldersWithBackups) {
    QStringList list;
    CFileSearch search;
    search.Progress = progress;
    search.Search(folder, QStringLiteral("*.*"), list, recursive);
    if (foldersWithBackups)
        for (const QString &path : list) {
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            if (IsBackupName(QFile::encodeName(path.mid(slash + 1)).toStdString()))
                foldersWithBackups->insert(path.left(slash + 1));
        }
    // Only names ending in ".s98", in any case, as s98tag takes them; other files are no
    // business of the list's.
    list.removeIf([](const QString &path) {
        return !path.endsWith(QLatin1String(".s98"), Qt::CaseInsensitive);
    });
    return list;
}

std::vector<LoadItem> ExpandPaths(const QStringList &paths, bool recursive) {
    std::vector<LoadItem> items;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            items.push_back({path, !info.exists() || info.isFile(), true, {}});
            continue;
        }
        const QString folder = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        QSet<QString> withBackups;
        for (QString &entry : FolderFiles(folder, recursive, {}, &withBackups)) {
            const bool look =
                withBackups.contains(entry.left(entry.lastIndexOf(QLatin1Char('/')) + 1));
            items.push_back({std::move(entry), true, look, folder});
        }
    }
    return items;
}

// SPDX-License-Identifier: MIT
#include "file_loading.h"

#include "file_search.h"
#include "play_length.h"
#include "row_io.h"
#include "s98v3.h"
#include "safe_file.h"

#include <filesystem>
#include <system_error>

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

std::optional<FileRow> LoadFileRow(const ListPath &path, bool lookForBackup, std::string *reason) {
    CS98V3 s98;
    PlayLength walked;
    MusicPrint music;
    if (!s98.Load(LocalPath(path.Bytes()), &walked,
                  lookForBackup ? CS98V3::BackupCheck::Look : CS98V3::BackupCheck::ListingHasNone,
                  &music)) {
        if (reason)
            *reason = s98.LastErrorText();
        return std::nullopt;
    }
    FileRow row = BuildFileRow(path, s98, &music);
    row.length = RowLengthOf(walked, s98);
    return row;
}

QByteArrayList FolderFiles(const QByteArray &folder, bool recursive,
                           const std::function<void()> &progress,
                           QSet<QByteArray> *foldersWithBackups) {
    QByteArrayList list;
    CFileSearch search;
    search.Progress = progress;
    search.Search(folder, QStringLiteral("*.*"), list, recursive);
    if (foldersWithBackups)
        for (const QByteArray &path : list) {
            const qsizetype slash = path.lastIndexOf('/');
            if (IsBackupName(path.mid(slash + 1).toStdString()))
                foldersWithBackups->insert(path.left(slash + 1));
        }
    // Only names ending in ".s98", in any case, as s98tag takes them; other files are no
    // business of the list's.
    list.removeIf([](const QByteArray &path) {
        return path.size() < 4 || path.right(4).toLower() != ".s98";
    });
    return list;
}

std::vector<LoadItem> ExpandPaths(const QByteArrayList &paths, bool recursive) {
    namespace fs = std::filesystem;
    std::vector<LoadItem> items;
    for (int source = 0; source < paths.size(); ++source) {
        const QByteArray &path = paths[source];
        std::error_code error;
        const fs::file_status status = fs::status(LocalPath(path), error);
        if (!fs::is_directory(status)) {
            items.push_back(
                {ListPath(path), !fs::exists(status) || fs::is_regular_file(status), true, source});
            continue;
        }
        QByteArray folder = path;
        if (!folder.endsWith('/'))
            folder += '/';
        QSet<QByteArray> withBackups;
        for (QByteArray &entry : FolderFiles(folder, recursive, {}, &withBackups)) {
            const bool look = withBackups.contains(entry.left(entry.lastIndexOf('/') + 1));
            items.push_back({ListPath(entry), true, look, source});
        }
    }
    return items;
}

QByteArrayList FoldersWithSubfolders(const QByteArrayList &paths) {
    namespace fs = std::filesystem;
    QByteArrayList folders;
    for (const QByteArray &path : paths) {
        // Only a folder is opened, never a file (a pipe, a device) named on its own.
        std::error_code error;
        if (!fs::is_directory(fs::status(LocalPath(path), error)))
            continue;
        for (fs::directory_iterator it(LocalPath(path), error);
             !error && it != fs::directory_iterator(); it.increment(error)) {
            std::error_code kindError;
            if (!it->is_symlink(kindError) && !kindError && it->is_directory(kindError)) {
                folders.push_back(path);
                break;
            }
        }
    }
    return folders;
}

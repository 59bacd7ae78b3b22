// SPDX-License-Identifier: MIT
#include "file_loading.h"

#include "folder_walk.h"
#include "play_length.h"
#include "row_io.h"
#include "row_loader.h"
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

namespace {
// The files a folder (ending in "/") gives the list, as the folder walker hands them over, with
// whether a backup of an interrupted write was listed beside each. Pipes, sockets and devices
// are left out: they are no files to read, and opening a pipe would block.
// With `typesToReader`, the walk asks no type the listing leaves out (the rows' loader, which
// opens every file on its own threads, finds out; see WalkFolder).
template <typename Visit>
void WalkListFolder(const QString &folder, bool recursive, bool typesToReader, Visit visit) {
    WalkFolder(
        QFile::encodeName(folder).toStdString(), recursive, RowLoader::ThreadCount,
        [&](const WalkedFile &file) {
            if (!file.unlisted && !file.special)
                visit(QFile::decodeName(QByteArray::fromStdString(file.path)), !file.noBackupListed,
                      file.typeUnknown);
        },
        typesToReader);
}
}  // namespace

QStringList FolderFiles(const QString &folder, bool recursive) {
    QStringList list;
    WalkListFolder(folder, recursive, false,
                   [&](QString path, bool, bool) { list.push_back(std::move(path)); });
    return list;
}

std::vector<LoadItem> ExpandPaths(const QStringList &paths, bool recursive) {
    std::vector<LoadItem> items;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            items.push_back({path, !info.exists() || info.isFile(), true, {}, false});
            continue;
        }
        const QString folder = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        WalkListFolder(
            folder, recursive, true, [&](QString entry, bool lookForBackup, bool typeUnknown) {
                items.push_back({std::move(entry), true, lookForBackup, folder, typeUnknown});
            });
    }
    return items;
}

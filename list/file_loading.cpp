// SPDX-License-Identifier: MIT
#include "file_loading.h"

#include "folder_walk.h"
#include "play_length.h"
#include "row_io.h"
#include "row_loader.h"
#include "s98v3.h"
#include "safe_file.h"
#include "worker_pool.h"

#include <filesystem>
#include <system_error>

// Converts the walk's ticks with the file's own timer fraction. The result is either complete or
// Unknown, never a partly filled length.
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
    // A loop whose time cannot be converted makes the whole length unknown, since the row would
    // otherwise pass for one without a loop.
    if (!ms || (walked.hasLoop && !loopMs))
        return unknown;
    RowLength length;
    length.state = RowLength::Known;
    length.ms = *ms;
    length.hasLoop = walked.hasLoop;
    // Without a loop this is 0, so hasLoop has to be read first.
    length.loopMs = loopMs.value_or(0);
    return length;
}

std::optional<FileRow> LoadFileRow(const ListPath &path, bool lookForBackup, Failure *failure) {
    CS98V3 s98;
    PlayLength walked;
    MusicPrint music;
    if (!s98.Load(LocalPath(path.Bytes()), &walked,
                  lookForBackup ? CS98V3::BackupCheck::Look : CS98V3::BackupCheck::ListingHasNone,
                  &music)) {
        if (failure)
            *failure = s98.LastFailure();
        return std::nullopt;
    }
    FileRow row = BuildFileRow(path, s98, &music);
    row.length = RowLengthOf(walked, s98);
    return row;
}

namespace {
// The files a folder (ending in "/") gives the list, as the folder walker hands them over (as
// path bytes), with whether a backup of an interrupted write was listed beside each. Pipes,
// sockets and devices are left out: they are no files to read, and opening a pipe would block.
// With `typesToReader`, the walk asks no type the listing leaves out (the rows' loader, which
// opens every file on its own threads, finds out; see WalkFolder).
template <typename Visit>
void WalkListFolder(const QByteArray &folder, bool recursive, bool typesToReader, Visit visit) {
    WalkFolder(
        folder.toStdString(), recursive, DefaultWorkerThreads,
        [&](const WalkedFile &file) {
            if (!file.unlisted && !file.special)
                visit(QByteArray::fromStdString(file.path), !file.noBackupListed, file.typeUnknown);
        },
        typesToReader);
}
}  // namespace

QByteArrayList FolderFiles(const QByteArray &folder, bool recursive) {
    QByteArrayList list;
    WalkListFolder(folder, recursive, false,
                   [&](QByteArray path, bool, bool) { list.push_back(std::move(path)); });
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
            items.push_back({ListPath(path),
                             !fs::exists(status) || fs::is_regular_file(status),
                             true,
                             source,
                             {},
                             false});
            continue;
        }
        QByteArray folder = path;
        if (!folder.endsWith('/'))
            folder += '/';
        WalkListFolder(folder, recursive, true,
                       [&](QByteArray entry, bool lookForBackup, bool typeUnknown) {
                           items.push_back(
                               {ListPath(entry), true, lookForBackup, source, folder, typeUnknown});
                       });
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

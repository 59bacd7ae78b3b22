// SPDX-License-Identifier: MIT
#include "shoperation.h"

#include "qt_path.h"
#include "rename_noreplace.h"
#include "shell.h"
#include "trash.h"

#include <QDir>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

enum class FileOp { Move, Copy, Rename };

// Why the last move or rename on this thread failed, in the system's words; empty when it
// did not fail for a reason the system gave.
thread_local std::string moveFailure;

// Reads a name list back the way the shell does: entry after entry up to the first empty
// one, so whatever follows an empty entry is never touched.
QStringList ReadNameList(const std::u16string &names) {
    QStringList list;
    std::size_t start = 0;
    while (start < names.size()) {
        const std::size_t end = names.find(u'\0', start);
        if (end == std::u16string::npos || end == start)
            break;
        list << QDir::cleanPath(QString::fromUtf16(names.data() + start, qsizetype(end - start)));
        start = end + 1;
    }
    return list;
}

QStringList AsShellReadsIt(const QStringList &list) {
    return ReadNameList(TSHOperation::CreateNameList(list));
}

fs::path ToPath(const QString &text) {
    return FileSystemPath(text);
}

bool Exists(const fs::path &path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool IsFolder(const fs::path &path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

// True when `target` is `folder` itself or lies somewhere below it; copying or moving a folder
// there would never end.
bool IsWithin(const fs::path &target, const fs::path &folder) {
    std::error_code ec;
    const fs::path inner = fs::weakly_canonical(target, ec);
    if (ec)
        return true;
    const fs::path outer = fs::weakly_canonical(folder, ec);
    if (ec)
        return true;
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first ==
           outer.end();
}

bool CopyOne(const fs::path &source, const fs::path &target) {
    if (!Exists(source) || Exists(target))
        return false;
    if (IsFolder(source) && IsWithin(target, source))
        return false;
    std::error_code ec;
    fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        // The target did not exist before, so whatever is there now is our partial copy.
        std::error_code ignored;
        fs::remove_all(target, ignored);
        return false;
    }
    return true;
}

bool MoveOne(const fs::path &source, const fs::path &target) {
    if (!Exists(source) || Exists(target))
        return false;
    if (IsFolder(source) && IsWithin(target, source))
        return false;
    // The rename that never replaces: a file that appears at the target meanwhile stays. A
    // file system that cannot rename so (EINVAL) fails the move with the system's words, as
    // the file naming refuses it, rather than renamed with the risk of replacing.
    const int error = RenameNoReplace(source, target);
    if (error == 0)
        return true;
    if (error != EXDEV) {
        moveFailure = std::strerror(error);
        return false;
    }
    // Another file system: copy, and remove the source only once the copy is whole.
    if (!CopyOne(source, target))
        return false;
    std::error_code ec;
    fs::remove_all(source, ec);
    return !ec;
}

bool RunOne(FileOp op, const fs::path &source, const fs::path &target) {
    return op == FileOp::Copy ? CopyOne(source, target) : MoveOne(source, target);
}

// Pairs sources with destinations as the shell does: several destinations one to one, or a
// single destination for all sources. Stops at the first failure, like the shell after its
// error box; what was done before stays done.
bool RunPaired(FileOp op, const QStringList &destinationList, const QStringList &sourceList) {
    const QStringList destinations = AsShellReadsIt(destinationList);
    const QStringList sources = AsShellReadsIt(sourceList);
    if (destinations.isEmpty() || sources.isEmpty())
        return false;

    if (destinations.size() > 1) {
        if (destinations.size() != sources.size())
            return false;
        for (qsizetype i = 0; i < sources.size(); ++i)
            if (!RunOne(op, ToPath(sources[i]), ToPath(destinations[i])))
                return false;
        return true;
    }

    const fs::path destination = ToPath(destinations.constFirst());
    if (op == FileOp::Rename) {
        // A new name for one item; several items cannot all take the same name.
        return sources.size() == 1 && MoveOne(ToPath(sources.constFirst()), destination);
    }
    std::error_code ec;
    if (sources.size() > 1 && !fs::is_directory(destination, ec)) {
        // Several sources always go into a folder; the shell would offer to create it.
        if (Exists(destination) || !fs::create_directories(destination, ec))
            return false;
    }
    const bool intoFolder = fs::is_directory(destination, ec);
    for (const QString &text : sources) {
        const fs::path source = ToPath(text);
        if (intoFolder && source.filename().empty())
            return false;
        if (!RunOne(op, source, intoFolder ? destination / source.filename() : destination))
            return false;
    }
    return true;
}

}  // namespace

TSHOperation::TSHOperation(QWidget *owner) : QObject(owner), owner_(owner) {}

bool TSHOperation::BrowseFolder() {
    // A remembered folder that no longer exists is not preselected, so the command keeps
    // working; FolderName changes only when the user confirms a folder.
    QString start = FolderName;
    if (!start.isEmpty() && !QDir(start).exists())
        start.clear();
    const std::optional<QString> chosen = BrowseForFolder(owner_, Title, Root, start);
    if (!chosen)
        return false;
    FolderName = *chosen;
    return true;
}

std::u16string TSHOperation::CreateNameList(const QStringList &list) {
    if (list.isEmpty())
        return {};
    std::size_t total = 0;
    for (const QString &entry : list)
        total += std::size_t(entry.size()) + 1;
    std::u16string names;
    names.reserve(total + 1);
    for (const QString &entry : list) {
        names.append(reinterpret_cast<const char16_t *>(entry.utf16()), std::size_t(entry.size()));
        names.push_back(u'\0');
    }
    names.push_back(u'\0');
    return names;
}

bool TSHOperation::Delete(const QStringList &files) {
    LastError.clear();
    const QStringList paths = AsShellReadsIt(files);
    if (paths.isEmpty())
        return false;
    for (const QString &path : paths)
        if (!MoveToTrash(path, owner_, LastError))
            return false;
    return true;
}

bool TSHOperation::DeleteNoUndo(const QStringList &files) {
    const QStringList paths = AsShellReadsIt(files);
    if (paths.isEmpty())
        return false;
    for (const QString &text : paths) {
        const fs::path path = ToPath(text);
        std::error_code ec;
        // Like rm, never removes the whole file system or drive, whatever path names its root.
        if (!Exists(path) || !fs::weakly_canonical(path, ec).has_relative_path() || ec)
            return false;
        if (fs::remove_all(path, ec) == 0 || ec)
            return false;
    }
    return true;
}

bool TSHOperation::Move(const QStringList &destinations, const QStringList &sources) {
    moveFailure.clear();
    const bool done = RunPaired(FileOp::Move, destinations, sources);
    LastError = done ? QString() : QString::fromLocal8Bit(moveFailure.c_str());
    return done;
}

bool TSHOperation::Copy(const QStringList &destinations, const QStringList &sources) {
    moveFailure.clear();
    const bool done = RunPaired(FileOp::Copy, destinations, sources);
    LastError = done ? QString() : QString::fromLocal8Bit(moveFailure.c_str());
    return done;
}

bool TSHOperation::Rename(const QStringList &destinations, const QStringList &sources) {
    moveFailure.clear();
    const bool done = RunPaired(FileOp::Rename, destinations, sources);
    LastError = done ? QString() : QString::fromLocal8Bit(moveFailure.c_str());
    return done;
}

bool TSHOperation::Move(const QString &destination, const QStringList &sources) {
    return Move(QStringList{destination}, sources);
}

bool TSHOperation::Copy(const QString &destination, const QStringList &sources) {
    return Copy(QStringList{destination}, sources);
}

bool TSHOperation::Rename(const QString &newName, const QString &source) {
    // The single-text form moves, so a new name that is an existing folder takes the source in.
    return Move(QStringList{newName}, QStringList{source});
}

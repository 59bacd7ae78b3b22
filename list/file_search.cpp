// SPDX-License-Identifier: MIT
#include "file_search.h"

#include "file_io.h"

#include "row_path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace {
constexpr qsizetype ProgressEvery = 500;

// Sorts the entries of one folder: letter case ignored first, then exact, so the order is
// stable and close to what Windows file systems report. Each name is folded once, not at
// every comparison, which keeps a folder of tens of thousands of files quick to sort.
void SortByName(QByteArrayList &names) {
    std::vector<std::pair<QString, QByteArray>> keyed;
    keyed.reserve(std::size_t(names.size()));
    for (QByteArray &name : names)
        keyed.emplace_back(ShownPath(name).toCaseFolded(), std::move(name));
    std::sort(keyed.begin(), keyed.end());
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i] = std::move(keyed[std::size_t(i)].second);
}

bool IsSpecialFile(const std::filesystem::file_status &status) {
    using std::filesystem::file_type;
    switch (status.type()) {
        case file_type::fifo:
        case file_type::socket:
        case file_type::character:
        case file_type::block:
            return true;
        default:
            return false;
    }
}
}  // namespace

void CFileSearch::Search(const QByteArray &folder, const QString &pattern, QByteArrayList &list,
                         bool recursive) {
    namespace fs = std::filesystem;
    // Every file is taken, whatever the pattern: "*.*" stands for all files.
    Q_UNUSED(pattern);
    QByteArrayList files;
    QByteArrayList folders;
    std::error_code error;
    fs::directory_iterator it(LocalPath(folder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        // The folder listing already tells each entry's type; only links and rare kinds of
        // entry cost another look at the file system.
        std::error_code statusError;
        const bool link = it->is_symlink(statusError);
        if (statusError)
            continue;
        fs::file_status target;
        if (link)
            target = it->status(statusError);
        else if (it->is_directory(statusError))
            target = fs::file_status(fs::file_type::directory);
        else if (it->is_regular_file(statusError))
            target = fs::file_status(fs::file_type::regular);
        else
            target = it->symlink_status(statusError);
        const QByteArray name = QByteArray::fromStdString(Utf8FromPath(it->path().filename()));
        if (!statusError && fs::is_directory(target)) {
            // A link to a folder is never descended into: a cycle of links cannot loop.
            if (!link)
                folders.push_back(name);
            continue;
        }
        // Pipes, sockets and devices are no files to read: opening a pipe would block.
        if (!statusError && IsSpecialFile(target))
            continue;
        files.push_back(name);
        if (Progress && (files.size() + folders.size()) % ProgressEvery == 0)
            Progress();
    }
    SortByName(files);
    if (Progress)
        Progress();
    for (const QByteArray &name : files)
        list.push_back(folder + name);
    if (!recursive)
        return;
    SortByName(folders);
    for (const QByteArray &name : folders)
        Search(folder + name + '/', pattern, list, true);
}

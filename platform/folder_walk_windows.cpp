// SPDX-License-Identifier: MIT
// The folder walk on Windows: the listing gives every entry's type, so none is asked for on
// threads; links to folders (and junctions) are never entered.
#include "folder_walk.h"

#include "file_io.h"
#include "hidden_names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Join(const std::string &folder, const std::string &name) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        return folder + name;
    return folder + "/" + name;
}

bool IsSpecial(const fs::file_status &status) {
    switch (status.type()) {
        case fs::file_type::fifo:
        case fs::file_type::socket:
        case fs::file_type::character:
        case fs::file_type::block:
            return true;
        default:
            return false;
    }
}

void Walk(const std::string &folder, bool recursive,
          const std::function<void(const WalkedFile &)> &visit) {
    std::error_code error;
    fs::directory_iterator it(PathFromUtf8(folder), error);
    if (error) {
        WalkedFile unlisted;
        unlisted.path = folder;
        unlisted.unlisted = true;
        visit(unlisted);
        return;
    }
    std::vector<std::string> files;
    std::vector<std::string> specials;
    std::vector<std::string> folders;
    bool backups = false;
    bool leftovers = false;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = Utf8FromPath(it->path().filename());
        backups = backups || IsBackupName(name);
        leftovers = leftovers || IsLeftoverName(name);
        std::error_code statusError;
        const bool link = it->is_symlink(statusError);
        const fs::file_status status = it->status(statusError);
        if (fs::is_directory(status)) {
            if (recursive && !link && !statusError)
                folders.push_back(name);
            continue;
        }
        if (!HasS98Extension(name))
            continue;
        if (!statusError && IsSpecial(status))
            specials.push_back(name);
        else
            files.push_back(name);
    }
    const bool cutShort = static_cast<bool>(error);
    std::vector<std::pair<std::string, bool>> entries;
    for (std::string &name : files)
        entries.emplace_back(std::move(name), false);
    for (std::string &name : specials)
        entries.emplace_back(std::move(name), true);
    std::sort(entries.begin(), entries.end(),
              [](const auto &a, const auto &b) { return FolderNameLess(a.first, b.first); });
    WalkedFile file;
    file.noBackupListed = !backups && !cutShort;
    file.noLeftoverListed = !leftovers && !cutShort;
    for (const auto &[name, special] : entries) {
        file.path = Join(folder, name);
        file.special = special;
        visit(file);
    }
    std::sort(folders.begin(), folders.end(),
              [](const std::string &a, const std::string &b) { return FolderNameLess(a, b); });
    for (const std::string &name : folders)
        Walk(Join(folder, name), recursive, visit);
}

}  // namespace

void WalkFolder(const std::string &folder, bool recursive, int,
                const std::function<void(const WalkedFile &)> &visit, bool) {
    Walk(folder, recursive, visit);
}

// SPDX-License-Identifier: MIT
// The folder walk on Windows: the listing gives every entry's type, so none is asked for on
// threads; links to folders (and junctions) are never entered.
#include "folder_walk.h"

#include "file_io.h"
#include "hidden_names.h"
#include "windows_error.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Join(const std::string &folder, const std::string &name) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        return folder + name;
    return folder + "/" + name;
}

void Walk(const std::string &folder, bool recursive,
          const std::function<void(const WalkedFile &)> &visit) {
    // The listing goes through the long form of the folder's path, so that a folder deeper
    // than MAX_PATH is read like any other and its subfolders are entered.
    std::wstring pattern = LongPath(PathFromUtf8(folder));
    if (pattern.empty() || pattern.back() != L'\\')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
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
    do {
        const std::wstring wide = found.cFileName;
        if (wide == L"." || wide == L"..")
            continue;
        const std::string name = Utf8FromPath(fs::path(wide));
        backups = backups || IsBackupName(name);
        leftovers = leftovers || IsLeftoverName(name);
        const DWORD attributes = found.dwFileAttributes;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A link to a folder, or a junction, is never entered.
            if (recursive && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                folders.push_back(name);
            continue;
        }
        if (!HasS98Extension(name))
            continue;
        if (attributes & FILE_ATTRIBUTE_DEVICE)
            specials.push_back(name);
        else
            files.push_back(name);
    } while (FindNextFileW(search, &found));
    const bool cutShort = GetLastError() != ERROR_NO_MORE_FILES;
    FindClose(search);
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

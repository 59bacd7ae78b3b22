#include "file_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Joins without normalising, so a listed file keeps the folder exactly as it was given.
std::string Join(const std::string &folder, const std::string &name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

void AddFolder(const std::string &folder, bool recursive, std::vector<std::string> &out) {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        const bool link = it->is_symlink(ignored);
        if (it->is_directory(ignored)) {
            if (!link)
                folders.push_back(name);
        } else {
            files.push_back(name);
        }
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const std::string &name : files)
        out.push_back(Join(folder, name));
    if (recursive) {
        for (const std::string &name : folders)
            AddFolder(Join(folder, name), recursive, out);
    }
}

}  // namespace

std::vector<std::string> ExpandPaths(const std::vector<std::string> &paths, bool recursive) {
    std::vector<std::string> out;
    for (const std::string &path : paths) {
        std::error_code error;
        if (fs::is_directory(path, error))
            AddFolder(path, recursive, out);
        else
            out.push_back(path);
    }
    return out;
}

#pragma once

#include <string>
#include <vector>

// The files a command works on: each path as given, a folder replaced by the files in it in
// name order, and with recursive also those of its subfolders (each folder's files before its
// subfolders). Symbolic links to folders are not descended into, so a link cycle cannot loop.
std::vector<std::string> ExpandPaths(const std::vector<std::string> &paths, bool recursive);

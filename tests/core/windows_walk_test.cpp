// SPDX-License-Identifier: MIT
// The folder walk as Windows lists folders (FindFirstFileExW), run under wine: folders deeper
// than MAX_PATH are walked like any other. (That links to folders are not entered is tried by
// the smoke test, with a link that wine shows as one.)
#include "folder_walk.h"
#include "test_files.h"
#include "windows_error.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The names of what a recursive walk of `folder` (UTF-8) hands on.
std::vector<std::string> Walked(const std::string &folder) {
    std::vector<std::string> names;
    WalkFolder(folder, true, 1, [&](const WalkedFile &file) {
        names.push_back(file.unlisted ? "unlisted" : file.path.substr(file.path.rfind('/') + 1));
    });
    return names;
}

TEST(WindowsWalk, EntersFoldersDeeperThanMaxPath) {
    TempDir dir;
    fs::path folder = dir.Path();
    std::vector<std::string> expected;
    for (int level = 1; level <= 4; ++level) {
        folder /= PathFromUtf8(std::string(80, 'd') + "フォルダ");
        ASSERT_TRUE(CreateDirectoryW(LongPath(folder).c_str(), nullptr));
        const std::string name = "曲" + std::to_string(level) + ".s98";
        WriteBytes(LongPath(folder / PathFromUtf8(name)), FileWithTag({0}, ""));
        expected.push_back(name);
    }
    EXPECT_EQ(Walked(Utf8FromPath(dir.Path())), expected);
    // Named with a trailing separator, too.
    EXPECT_EQ(Walked(Utf8FromPath(dir.Path()) + "\\"), expected);
}

}  // namespace

// SPDX-License-Identifier: MIT
// Paths as Windows takes them, run under wine: folders deeper than MAX_PATH are walked like any
// other (that links to folders are not entered is tried by the smoke test, with a link that
// wine shows as one), the names Windows keeps for devices name the devices, and shares and
// verbatim paths keep their forms, and lists of paths are read as Windows's programs write them.
#include "file_list.h"
#include "folder_walk.h"
#include "output_file.h"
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

TEST(WindowsPaths, WalkEntersFoldersDeeperThanMaxPath) {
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

TEST(WindowsPaths, DeviceNamesAreTheDevices) {
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    // "-o NUL" throws the text away, as "> NUL" does, in any case.
    for (const char *name : {"NUL", "nul", "\\\\.\\NUL"}) {
        Failure reason;
        EXPECT_TRUE(WriteWholeFile(name, "path,title\r\n", reason))
            << name << ": " << FailureText(reason);
    }
    // A device is no file to read.
    std::int64_t size = 0;
    std::string reason;
    EXPECT_EQ(OpenRegularFile(PathFromUtf8("NUL"), size, reason), NoFile);
    EXPECT_EQ(reason, "not a regular file");
    fs::current_path(before);
    EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

TEST(WindowsPaths, SystemFormsOfPaths) {
    // A share, a verbatim path and a device keep their forms; "." and ".." go.
    const struct {
        const wchar_t *given;
        const wchar_t *longPath;
        const char *absolute;
    } cases[] = {
        {L"\\\\nas\\music\\曲.s98", L"\\\\?\\UNC\\nas\\music\\曲.s98", "\\\\nas\\music\\曲.s98"},
        {L"//nas/music/./old/../曲.s98", L"\\\\?\\UNC\\nas\\music\\曲.s98",
         "\\\\nas\\music\\曲.s98"},
        {L"\\\\?\\C:\\曲.s98", L"\\\\?\\C:\\曲.s98", "\\\\?\\C:\\曲.s98"},
        {L"C:/a/./b/../曲.s98", L"\\\\?\\C:\\a\\曲.s98", "C:\\a\\曲.s98"},
        {L"\\\\.\\NUL", L"\\\\.\\NUL", "\\\\.\\NUL"},
    };
    for (const auto &c : cases) {
        const fs::path given(c.given);
        EXPECT_EQ(LongPath(given), c.longPath) << Utf8FromPath(given);
        EXPECT_EQ(AbsoluteUtf8Path(Utf8FromPath(given)), c.absolute) << Utf8FromPath(given);
    }
    // A file named by its verbatim path opens.
    TempDir dir;
    WriteBytes(dir / "曲.s98", FileWithTag({0}, ""));
    std::int64_t size = 0;
    std::string reason;
    const FileHandle file = OpenRegularFile(fs::path(LongPath(dir / "曲.s98")), size, reason);
    EXPECT_NE(file, NoFile) << reason;
    CloseFile(file);
}

TEST(WindowsPaths, ListsAreReadAsWindowsTextFiles) {
    // A list as PowerShell, Notepad and cmd's "dir /b >" write one, with CR LF line ends.
    const std::vector<std::string> expected = {"sub\\a.s98", "sub\\曲.s98"};
    const struct {
        const char *writer;
        std::string bytes;
    } lists[] = {
        {"UTF-16", std::string("\xFF\xFEs\0u\0b\0\\\0a\0.\0s\0009\08\0\r\0\n\0"
                               "s\0u\0b\0\\\0\xF2\x66.\0s\0009\08\0\r\0\n\0",
                               46)},
        {"UTF-8 with its mark", "\xEF\xBB\xBFsub\\a.s98\r\nsub\\曲.s98\r\n"},
        {"code page 932", "sub\\a.s98\r\n\r\nsub\\\x8B\xC8.s98"},
    };
    TempDir dir;
    for (const auto &list : lists) {
        WriteBytes(dir / "list.txt", Bytes(list.bytes.begin(), list.bytes.end()));
        std::vector<std::string> paths;
        std::string reason;
        EXPECT_TRUE(ReadPathList(Utf8FromPath(dir / "list.txt"), false, paths, reason)) << reason;
        EXPECT_EQ(paths, expected) << list.writer;
    }
}

}  // namespace

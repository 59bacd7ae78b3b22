// SPDX-License-Identifier: MIT
// The crash-safe save as Windows does it (ReplaceFileW, LockFileEx, the file index), run under
// wine; the save's other tests need fork, a second user or POSIX file attributes.
#include "s98v3.h"
#include "tag_block.h"
#include "test_files.h"
#include "windows_error.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const Bytes Dump = {0x00, 0x10, 0x20, 0xFF, 0xFD};

// The names in a folder deeper than MAX_PATH, sorted (the library's folder iterator does not
// take "\\?\" paths).
std::vector<std::string> DeepFolderEntries(const fs::path &folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((LongPath(folder) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(Utf8FromPath(fs::path(name)));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

void RemoveTag(CS98V3 &s98) {
    TagEdit edit;
    edit.removeTag = true;
    ApplyTagEdit(s98.Tag, edit);
}

TEST(WindowsSave, ReplacesTheFileAndLeavesNothingBeside) {
    TempDir dir;
    // Deeper than MAX_PATH, with a Japanese name: the save goes through "\\?\" paths.
    fs::path folder = dir.Path();
    for (int i = 0; i < 3; ++i)
        folder /= PathFromUtf8(std::string(100, 'd') + "フォルダ");
    fs::create_directories(folder);
    const fs::path path = folder / PathFromUtf8("曲名.s98");
    const Bytes old = FileWithTag(Dump, "[S98]title=old\n");
    WriteBytes(LongPath(path), old);
    {
        CS98V3 s98;
        ASSERT_TRUE(s98.LoadForUpdate(path)) << FailureText(s98.LastFailure());
        RemoveTag(s98);
        ASSERT_TRUE(s98.Save(path)) << FailureText(s98.LastFailure());
    }
    EXPECT_NE(ReadBytes(LongPath(path)), old);
    // Neither the new file's hidden name nor the old file moved aside stays.
    EXPECT_EQ(DeepFolderEntries(folder), std::vector<std::string>{"曲名.s98"});
    CS98V3 again;
    EXPECT_TRUE(again.Load(path)) << FailureText(again.LastFailure());
}

TEST(WindowsSave, RefusesWhatItMustNotWrite) {
    TempDir dir;
    const auto path = dir / "song.s98";
    WriteBytes(path, FileWithTag(Dump, "[S98]title=old\n"));

    // (Another program cannot put a file in its place meanwhile: Windows refuses to rename
    // over a file that is open, as the locked file is.)
    const Bytes theirs = ReadBytes(path);
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    {
        CS98V3 readOnly;
        ASSERT_TRUE(readOnly.LoadForUpdate(path));
        RemoveTag(readOnly);
        EXPECT_FALSE(readOnly.Save(path));
        EXPECT_NE(FailureText(readOnly.LastFailure()).find("read-only file"), std::string::npos);
    }
    EXPECT_EQ(ReadBytes(path), theirs);

    CS98V3 folder;
    EXPECT_FALSE(folder.Load(dir.Path()));
    EXPECT_NE(FailureText(folder.LastFailure()).find("not a regular file"), std::string::npos);
}

TEST(WindowsSave, SecondNameSeesTheNewBytes) {
    TempDir dir;
    const auto path = dir / "song.s98";
    WriteBytes(path, FileWithTag(Dump, "[S98]title=old\n"));
    fs::create_hard_link(path, dir / "second.s98");
    {
        CS98V3 s98;
        ASSERT_TRUE(s98.LoadForUpdate(path));
        RemoveTag(s98);
        ASSERT_TRUE(s98.Save(path)) << FailureText(s98.LastFailure());
    }
    EXPECT_EQ(ReadBytes(dir / "second.s98"), ReadBytes(path));
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"second.s98", "song.s98"}));
}

TEST(WindowsSave, InterruptedWriteIsPutBack) {
    TempDir dir;
    const auto path = dir / "song.s98";
    const Bytes old = FileWithTag(Dump, "[S98]title=old\n");
    WriteBytes(path, Bytes(old.begin(), old.begin() + 20));  // torn by a crash
    WriteBytes(dir / BackupName("song.s98"), old);
    WriteBytes(dir / ReplacementName("song.s98"), {1, 2, 3});

    CS98V3 reader;
    ASSERT_TRUE(reader.Load(path)) << FailureText(reader.LastFailure());
    EXPECT_TRUE(reader.ReadFromBackup());

    {
        CS98V3 writer;
        ASSERT_TRUE(writer.LoadForUpdate(path)) << FailureText(writer.LastFailure());
    }
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"song.s98"});
}

}  // namespace

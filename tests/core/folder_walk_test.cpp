// SPDX-License-Identifier: MIT
// The one folder walker of s98tag and the window: its order, what it takes, and the names of
// interrupted saves it notes.
#include "folder_walk.h"

#include "test_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Collects the paths in the order WalkFolder calls back, made relative to `folder` by text alone,
// so no link is resolved. Entries are appended to `files`, which a caller must clear before using
// it for a second walk.
std::vector<std::string> Walked(const fs::path &folder, bool recursive, int threads,
                                std::vector<WalkedFile> *files = nullptr) {
    std::vector<std::string> paths;
    WalkFolder(folder.string(), recursive, threads, [&](const WalkedFile &file) {
        paths.push_back(fs::path(file.path).lexically_relative(folder).string());
        if (files != nullptr)
            files->push_back(file);
    });
    return paths;
}

TEST(FolderWalk, NamesWithoutAsciiCaseThenByBytes) {
    std::vector<std::string> names = {"b.s98",        "B.s98",        "a.s98",  "A.S98", "_.s98",
                                      "\xC3\xA4.s98", "\xC3\x84.s98", "a1.s98", "a.s98x"};
    // ASCII letters are folded first, so "a" and "B" sort as letters whatever their case. Only
    // names equal after that are ordered by bytes: 'A' (0x41) puts "A.S98" before "a.s98". Letters
    // beyond ASCII are not folded, so \xC3\x84 and \xC3\xA4 differ in their second byte alone.
    std::sort(names.begin(), names.end(), FolderNameLess);
    // "_" comes before the letters, as it does before the lower-case ones in bytes.
    EXPECT_EQ(names, (std::vector<std::string>{"_.s98", "A.S98", "a.s98", "a.s98x", "a1.s98",
                                               "B.s98", "b.s98", "\xC3\x84.s98", "\xC3\xA4.s98"}));
    // std::sort needs a strict order: a name must never be less than itself.
    EXPECT_FALSE(FolderNameLess("a", "a"));
    EXPECT_TRUE(HasS98Extension(".s98"));
    EXPECT_TRUE(HasS98Extension("x.S98"));
    EXPECT_FALSE(HasS98Extension("x.s98x"));
    EXPECT_FALSE(HasS98Extension("s98"));
}

TEST(FolderWalk, FilesInOrderThenSubfoldersNeverALinkToAFolder) {
    TempDir dir;
    const Bytes file = {'S'};
    fs::create_directories(dir / "top/Sub/inner");
    fs::create_directories(dir / "top/a");
    fs::create_directories(dir / "top/folder.s98");
    for (const char *name : {"top/z.s98", "top/.hidden.s98", "top/M.s98", "top/m.s98",
                             "top/notes.txt", "top/Sub/2.s98", "top/Sub/1.S98",
                             "top/Sub/inner/x.s98", "top/a/y.s98", "top/folder.s98/in.s98"})
        WriteBytes(dir / name, file);
    // Leads from top/a back to top, so a walk that followed it would meet the same files again.
    fs::create_directory_symlink("..", dir / "top/a/loop");
    // The name passes the extension check, so only the type of its target keeps it out of the
    // list.
    fs::create_directory_symlink("../Sub", dir / "top/a/sub.s98");  // a link to a folder
    fs::create_symlink("M.s98", dir / "top/link.s98");
    fs::create_symlink("missing", dir / "top/dangling.s98");
    ASSERT_EQ(::mkfifo((dir / "top/pipe.s98").c_str(), 0600), 0);

    // One thread and eight must hand on the same files in the same order.
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        std::vector<WalkedFile> files;
        EXPECT_EQ(Walked(dir / "top", false, threads, &files),
                  (std::vector<std::string>{".hidden.s98", "dangling.s98", "link.s98", "M.s98",
                                            "m.s98", "pipe.s98", "z.s98"}));
        // Index 5 is pipe.s98, listed but marked special; index 2 is link.s98, whose target M.s98
        // is a regular file.
        EXPECT_TRUE(files[5].special);
        EXPECT_FALSE(files[2].special);
        // Each folder gives its own files before its subfolders. Folders follow the same order
        // without case, so "Sub" comes after "a" and "folder.s98"; by bytes it would come first.
        EXPECT_EQ(
            Walked(dir / "top", true, threads),
            (std::vector<std::string>{".hidden.s98", "dangling.s98", "link.s98", "M.s98", "m.s98",
                                      "pipe.s98", "z.s98", "a/y.s98", "folder.s98/in.s98",
                                      "Sub/1.S98", "Sub/2.s98", "Sub/inner/x.s98"}));
    }
}

TEST(FolderWalk, NotesTheNamesThatInterruptedSavesLeave) {
    TempDir dir;
    fs::create_directories(dir / "plain");
    fs::create_directories(dir / "backup");
    fs::create_directories(dir / "leftover");
    for (const char *name : {"plain/a.s98", "backup/a.s98", "backup/.a.s98.noku-backup",
                             "leftover/a.s98", "leftover/.a.s98.noku-new"})
        WriteBytes(dir / name, Bytes{'S'});
    std::vector<WalkedFile> files;
    Walked(dir.Path(), true, 4, &files);
    // The hidden names do not end in ".s98", so they are noted on the song beside them and not
    // counted as files.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_FALSE(files[0].noBackupListed);  // backup/a.s98
    EXPECT_TRUE(files[0].noLeftoverListed);
    EXPECT_TRUE(files[1].noBackupListed);  // leftover/a.s98
    EXPECT_FALSE(files[1].noLeftoverListed);
    EXPECT_TRUE(files[2].noBackupListed);  // plain/a.s98
    EXPECT_TRUE(files[2].noLeftoverListed);

    files.clear();
    // A folder that cannot be listed still yields one entry, marked `unlisted`, so the caller can
    // tell it from an empty folder.
    Walked(dir / "missing", false, 4, &files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].unlisted);
}

// With the types left to the reader (a load that opens every file anyway), no type is asked:
// a link with an S98 name is handed on as it is, for the reader's open to tell.
TEST(FolderWalk, TypesLeftToTheReaderAreNotAsked) {
    TempDir dir;
    fs::create_directories(dir / "top/folder");
    WriteBytes(dir / "top/a.s98", Bytes{'S'});
    fs::create_directory_symlink("folder", dir / "top/link.s98");
    std::vector<std::string> paths;
    std::vector<bool> unknown;
    // Called directly because Walked does not pass the last argument, which leaves the types to
    // the reader.
    WalkFolder((dir / "top").string(), false, 4,
               [&](const WalkedFile &file) {
                   paths.push_back(fs::path(file.path).filename().string());
                   unknown.push_back(file.typeUnknown);
               },
               true);
    // link.s98 is listed here although it points to a folder, while the plain folder is not.
    EXPECT_EQ(paths, (std::vector<std::string>{"a.s98", "link.s98"}));
    EXPECT_EQ(unknown, (std::vector<bool>{false, true}));
    // With subfolders the walk needs every type, and asks.
    EXPECT_EQ(Walked(dir / "top", true, 4), (std::vector<std::string>{"a.s98"}));
}

}  // namespace

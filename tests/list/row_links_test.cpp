// SPDX-License-Identifier: MIT
// The list's write of a row met in a folder never follows a link out of that folder: rows
// loaded as the window loads them (the folder walked, the files read on the loader's pool),
// then written while a child process that dropped root's rights for the user nobody plants or
// swaps links in its own folder. No file outside the folder may change.
#include "file_loading.h"
#include "row_io.h"
#include "row_loader.h"
#include "row_path.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

void PutDword(std::string &image, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        image[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A version-3 file with one device, the dump at 128 and the tag block after it.
std::string S98Image(const std::string &title) {
    const std::string dump("\x00\x01\x02\xFD", 4);
    std::string image(128, '\0');
    image.replace(0, 4, "S983");
    PutDword(image, 4, 10);
    PutDword(image, 8, 1000);
    PutDword(image, 16, 128 + static_cast<uint32_t>(dump.size()));
    PutDword(image, 20, 128);
    PutDword(image, 28, 1);
    PutDword(image, 32, 4);
    PutDword(image, 36, 7987200);
    return image + dump + "[S98]title=" + title + "\n" + std::string(1, '\0');
}

std::string ReadAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class RowLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to drop to the user nobody";
        nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        fs::permissions(top,
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        fs::create_directory(secret);
        fs::permissions(secret, fs::perms::owner_all);
        WriteAll(secret / "song.s98", S98Image("root"));
        ASSERT_EQ(::stat((secret / "song.s98").c_str(), &before), 0);
        fs::create_directory(arena);
        Give(arena);
        WriteAll(arena / "a.s98", S98Image("user"));
        Give(arena / "a.s98");
    }
    void TearDown() override {
        if (attacker > 0) {
            ::kill(attacker, SIGKILL);
            ::waitpid(attacker, nullptr, 0);
        }
    }

    void Give(const fs::path &path) {
        ASSERT_EQ(::lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    // What the user nobody does, in a child process of that user's, until it ends; with
    // `loop`, again and again until the test ends.
    void AsNobody(const std::function<void()> &body, bool loop) {
        attacker = ::fork();
        if (attacker == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                ::setuid(nobody->pw_uid) != 0)
                ::_exit(1);
            do
                body();
            while (loop);
            ::_exit(0);
        }
        ASSERT_GT(attacker, 0);
        if (!loop) {
            int status = 0;
            ::waitpid(attacker, &status, 0);
            attacker = -1;
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }

    // The rows a load of the paths lists, read as the window reads them.
    static std::vector<FileRow> Load(const QStringList &paths, bool recursive = false) {
        RowLoader loader(ExpandPaths(PathBytes(paths), recursive));
        std::vector<FileRow> rows;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!loader.Done() && std::chrono::steady_clock::now() < deadline) {
            if (std::optional<RowLoader::Loaded> next = loader.TakeNext()) {
                EXPECT_TRUE(next->row) << next->path.text.toStdString();
                if (next->row)
                    rows.push_back(std::move(*next->row));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return rows;
    }

    static QString Q(const fs::path &path) { return QString::fromStdString(path.string()); }

    static QString Written(FileRow row) {
        row.tag.values[1] = QStringLiteral("written");
        const RowWrite result = WriteFileRow(row);
        return result.written ? QString() : result.reason;
    }

    void ExpectSecretUntouched() {
        struct stat now {};
        ASSERT_EQ(::stat((secret / "song.s98").c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, before.st_ino);
        EXPECT_EQ(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(ReadAll(secret / "song.s98"), S98Image("root"));
        EXPECT_EQ(std::distance(fs::directory_iterator(secret), fs::directory_iterator()), 1);
    }

    const passwd *nobody = nullptr;
    QTemporaryDir dir;
    const fs::path top = dir.path().toStdString();
    const fs::path secret = top / "secret";
    const fs::path arena = top / "arena";
    struct stat before {};
    pid_t attacker = -1;
};

TEST_F(RowLinks, PlantedLinkIsListedButNotWritten) {
    fs::create_symlink(secret / "song.s98", arena / "c.s98");
    Give(arena / "c.s98");
    const std::vector<FileRow> rows = Load({Q(arena)});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].path, Q(arena / "c.s98"));
    EXPECT_EQ(rows[1].tag.values[0], QStringLiteral("root"));  // read through, as before
    EXPECT_EQ(Written(rows[1]),
              QStringLiteral("書き込めません: 別の所有者のファイルへのリンクです: ") +
                  Q(secret / "song.s98"));
    EXPECT_EQ(Written(rows[0]), QString());
    ExpectSecretUntouched();

    // Loaded from above, with its subfolders: the same.
    const std::vector<FileRow> deep = Load({Q(top / "arena" / "..")}, true);
    ASSERT_EQ(deep.size(), 3u);
    EXPECT_FALSE(Written(deep[1]).isEmpty());
    ExpectSecretUntouched();

    // The link dropped on its own is followed.
    const std::vector<FileRow> named = Load({Q(arena / "c.s98")});
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(Written(named[0]), QString());
    EXPECT_NE(ReadAll(secret / "song.s98"), S98Image("root"));
}

TEST_F(RowLinks, FileSwappedForALinkAfterTheLoadIsNotWritten) {
    const std::vector<FileRow> rows = Load({Q(arena)});
    ASSERT_EQ(rows.size(), 1u);
    // A link of root's making is no better: the file was no link when it was loaded.
    fs::create_symlink(secret / "song.s98", arena / "root-link");
    const std::string a = (arena / "a.s98").string(), link = (arena / "root-link").string();
    AsNobody([&] { ::_exit(::rename(link.c_str(), a.c_str()) == 0 ? 0 : 1); }, false);
    EXPECT_EQ(Written(rows[0]),
              QStringLiteral("書き込めません: ファイルが読み込み後に変更されました"));
    ExpectSecretUntouched();

    // Swapped to and fro while the row is written again and again.
    ASSERT_EQ(::unlink(a.c_str()), 0);
    WriteAll(a, S98Image("user"));
    Give(a);
    fs::create_symlink(secret / "song.s98", arena / "other");
    Give(arena / "other");
    const std::string other = (arena / "other").string();
    AsNobody([&] { ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE); },
             true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < until)
        Written(rows[0]);
    ExpectSecretUntouched();
}

}  // namespace

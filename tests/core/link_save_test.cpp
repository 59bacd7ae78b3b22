// SPDX-License-Identifier: MIT
// A symbolic link met while walking a folder never carries a save out of that folder: the
// planted link, the link swapped in after the load and a folder swapped for a link, each
// attacked by a child process that has dropped root's rights for the user nobody, while root
// saves. No file outside the folder may change.
#include "s98v3.h"
#include "safe_file.h"

#include "test_files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

const Bytes RootDump = {0x00, 0x5E, 0xC2, 0xE7, 0xFD};
const Bytes UserDump = {0x00, 0xBA, 0xD0, 0xFD};

// A folder of root's that nobody may enter (`secret`, holding root's song) beside a folder
// that the user nobody owns (`arena`), as a user's music folder beside a system file.
class LinkSave : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to drop to the user nobody";
        nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        fs::permissions(top.Path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        fs::create_directory(secret);
        fs::permissions(secret, fs::perms::owner_all);
        rootBytes = FileWithTag(RootDump, std::string("[S98]title=root\n") + '\0');
        WriteBytes(secret / "song.s98", rootBytes);
        fs::create_directory(arena);
        GiveToNobody(arena);
        userBytes = FileWithTag(UserDump, std::string("[S98]title=user\n") + '\0');
        WriteBytes(arena / "own.s98", userBytes);
        GiveToNobody(arena / "own.s98");
        ASSERT_EQ(::stat((secret / "song.s98").c_str(), &rootBefore), 0);
    }

    void GiveToNobody(const fs::path &path) {
        ASSERT_EQ(::lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    // A link of nobody's at `path` to `target`.
    void PlantLink(const fs::path &target, const fs::path &path) {
        fs::create_symlink(target, path);
        GiveToNobody(path);
    }

    // Root's song is as it was: the same file, bytes, owner and time, nothing beside it.
    void ExpectSecretUntouched() {
        struct stat now {};
        ASSERT_EQ(::stat((secret / "song.s98").c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, rootBefore.st_ino);
        EXPECT_EQ(now.st_uid, 0u);
        EXPECT_EQ(now.st_mtim.tv_sec, rootBefore.st_mtim.tv_sec);
        EXPECT_EQ(now.st_mtim.tv_nsec, rootBefore.st_mtim.tv_nsec);
        EXPECT_EQ(ReadBytes(secret / "song.s98"), rootBytes);
        EXPECT_EQ(FolderEntries(secret), std::vector<std::string>{"song.s98"});
    }

    // Loads the file for a save as the origin says and writes a title; the reason on failure.
    static std::string Save(const fs::path &path, const PathOrigin &origin) {
        CS98V3 s98;
        if (!s98.LoadForUpdate(path, CS98V3::LeftoverCheck::Look, origin))
            return FailureText(s98.LastFailure());
        TagEdit edit;
        edit.values[0] = "saved";
        ApplyTagEdit(s98.Tag, edit);
        return s98.Save(path) ? std::string() : FailureText(s98.LastFailure());
    }

    // Runs `body` again and again in a child that is the user nobody, until StopAttacker.
    void StartAttacker(const std::function<void()> &body) {
        attacker = ::fork();
        if (attacker == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                ::setuid(nobody->pw_uid) != 0)
                ::_exit(1);
            for (;;)
                body();
        }
        ASSERT_GT(attacker, 0);
    }
    void StopAttacker() {
        if (attacker > 0) {
            ::kill(attacker, SIGKILL);
            ::waitpid(attacker, nullptr, 0);
        }
        attacker = -1;
    }
    void TearDown() override { StopAttacker(); }

    const passwd *nobody = nullptr;
    TempDir top;
    const fs::path secret = top / "secret";
    const fs::path arena = top / "arena";
    Bytes rootBytes, userBytes;
    struct stat rootBefore {};
    pid_t attacker = -1;
};

TEST_F(LinkSave, PlantedLinkToAnotherOwnersFileIsNotFollowed) {
    PlantLink(secret / "song.s98", arena / "c.s98");
    EXPECT_EQ(Save(arena / "c.s98", PathOrigin::MetIn(arena.string())),
              "cannot write: link to a file of another owner: " + (secret / "song.s98").string());
    // However the folder was spelled when it was walked.
    EXPECT_EQ(Save(arena / "." / "c.s98", PathOrigin::MetIn((arena / ".").string())),
              "cannot write: link to a file of another owner: " + (secret / "song.s98").string());
    ExpectSecretUntouched();
    EXPECT_TRUE(fs::is_symlink(arena / "c.s98"));

    // Reading through it stays as it is.
    CS98V3 shown;
    ASSERT_TRUE(shown.Load(arena / "c.s98"));
    EXPECT_TRUE(shown.ReadThroughLink());

    // Named by the user, the same link is followed to its target.
    EXPECT_EQ(Save(arena / "c.s98", PathOrigin{}), "");
    CS98V3 saved;
    ASSERT_TRUE(saved.Load(secret / "song.s98"));
    EXPECT_EQ(TagFieldText(saved.Tag, 0), "saved");
}

TEST_F(LinkSave, LinkOfTheTargetsOwnerOrOfTheSaverIsFollowed) {
    PlantLink("own.s98", arena / "mine.s98");  // nobody's link to nobody's file
    EXPECT_EQ(Save(arena / "mine.s98", PathOrigin::MetIn(arena.string())), "");
    CS98V3 saved;
    ASSERT_TRUE(saved.Load(arena / "own.s98"));
    EXPECT_EQ(TagFieldText(saved.Tag, 0), "saved");
    EXPECT_TRUE(fs::is_symlink(arena / "mine.s98"));

    // Root's own link, to root's file elsewhere: root, who saves, made it.
    fs::create_symlink(secret / "song.s98", arena / "roots.s98");
    EXPECT_EQ(Save(arena / "roots.s98", PathOrigin::MetIn(arena.string())), "");
}

TEST_F(LinkSave, FileThatBecameALinkSinceItWasLoadedIsNotWritten) {
    WriteBytes(arena / "a.s98", userBytes);
    GiveToNobody(arena / "a.s98");
    CS98V3 listed;
    ASSERT_TRUE(listed.Load(arena / "a.s98"));
    EXPECT_FALSE(listed.ReadThroughLink());
    // The user swaps the file for a link to root's song, even one of root's own making.
    fs::remove(arena / "a.s98");
    fs::create_symlink(secret / "song.s98", arena / "a.s98");
    const PathOrigin named{std::string::npos, false};
    EXPECT_EQ(Save(arena / "a.s98", named), "cannot write: file changed since it was loaded");
    PathOrigin walked = PathOrigin::MetIn(arena.string());
    walked.mayBeLink = false;
    EXPECT_EQ(Save(arena / "a.s98", walked), "cannot write: file changed since it was loaded");
    ExpectSecretUntouched();
}

TEST_F(LinkSave, FolderBelowTheWalkedOneSwappedForALinkIsNotEntered) {
    fs::create_directory(arena / "sub");
    GiveToNobody(arena / "sub");
    WriteBytes(arena / "sub" / "song.s98", userBytes);
    GiveToNobody(arena / "sub" / "song.s98");
    // The walk of arena met sub/song.s98; then sub became a link to root's folder.
    fs::rename(arena / "sub", arena / "old");
    PlantLink(secret, arena / "sub");
    EXPECT_EQ(Save(arena / "sub" / "song.s98", PathOrigin::MetIn(arena.string())),
              "cannot write: file changed since it was loaded");
    ExpectSecretUntouched();
    // A link in the folder the user named is followed, as named.
    fs::create_directory_symlink(arena / "old", top / "via");
    EXPECT_EQ(Save(top / "via" / "song.s98", PathOrigin::MetIn((top / "via").string())), "");
}

// The user swaps the link, again and again, between one to their own file and one to root's
// while root saves through it: whatever the timing, root's song never changes.
TEST_F(LinkSave, LinkSwappedAgainAndAgainNeverLetsTheSaveOut) {
    PlantLink("own.s98", arena / "c.s98");
    PlantLink(secret / "song.s98", arena / "other");
    const std::string a = (arena / "c.s98").string(), b = (arena / "other").string();
    StartAttacker([&] { ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int saved = 0, refused = 0;
    while (std::chrono::steady_clock::now() < until) {
        const std::string reason = Save(arena / "c.s98", PathOrigin::MetIn(arena.string()));
        saved += reason.empty() ? 1 : 0;
        refused += reason.starts_with("cannot write: link to a file of another owner: ") ? 1 : 0;
    }
    StopAttacker();
    EXPECT_GT(saved, 0);
    EXPECT_GT(refused, 0);
    ExpectSecretUntouched();
}

// The same with the file itself swapped for the link and back, for a row loaded when it was a
// file.
TEST_F(LinkSave, FileSwappedForALinkAgainAndAgainNeverLetsTheSaveOut) {
    WriteBytes(arena / "c.s98", userBytes);
    GiveToNobody(arena / "c.s98");
    PlantLink(secret / "song.s98", arena / "other");
    const std::string a = (arena / "c.s98").string(), b = (arena / "other").string();
    StartAttacker([&] { ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int saved = 0;
    PathOrigin origin = PathOrigin::MetIn(arena.string());
    origin.mayBeLink = false;
    while (std::chrono::steady_clock::now() < until) {
        // Whichever of the two names holds the file now.
        saved += Save(arena / "c.s98", origin).empty() ? 1 : 0;
        saved += Save(arena / "other", origin).empty() ? 1 : 0;
    }
    StopAttacker();
    EXPECT_GT(saved, 0);
    ExpectSecretUntouched();
}

}  // namespace

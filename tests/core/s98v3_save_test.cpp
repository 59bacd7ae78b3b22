// SPDX-License-Identifier: MIT
#include "music_print.h"
#include "s98v3.h"
#include "safe_file.h"
#include "tag_save.h"

#include "test_files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

const Bytes Dump = {0x00, 0x10, 0x20, 0xFF, 0xFD};

// The image Save must produce: version 3 header, device records with reserved 0, zeros up to
// the dump offset, the dump, then whatever follows (end mark, tag block).
Bytes Written(uint32_t numerator, uint32_t denominator, uint32_t tagOffset, uint32_t dumpOffset,
              uint32_t loopOffset, const std::vector<Device> &devices, const Bytes &rest) {
    Bytes bytes(32, 0);
    std::memcpy(bytes.data(), "S983", 4);
    PutDword(bytes, 4, numerator);
    PutDword(bytes, 8, denominator);
    PutDword(bytes, 16, tagOffset);
    PutDword(bytes, 20, dumpOffset);
    PutDword(bytes, 24, loopOffset);
    PutDword(bytes, 28, static_cast<uint32_t>(devices.size()));
    for (const Device &device : devices) {
        const size_t base = bytes.size();
        PutDword(bytes, base, device.type);
        PutDword(bytes, base + 4, device.clock);
        PutDword(bytes, base + 8, device.pan);
        PutDword(bytes, base + 12, 0);
    }
    bytes.resize(dumpOffset, 0);
    Append(bytes, rest);
    return bytes;
}

Bytes Concat(std::initializer_list<std::string_view> parts) {
    Bytes bytes;
    for (std::string_view part : parts)
        Append(bytes, part);
    return bytes;
}

Bytes Concat(const Bytes &first, const Bytes &second) {
    Bytes bytes = first;
    Append(bytes, second);
    return bytes;
}

const std::string Zero(1, '\0');
const std::string Bom = "\xEF\xBB\xBF";

// Applies an edit of some fields (and a character set) as every writer does.
void Edit(CS98V3 &s98, std::vector<std::pair<int, std::string>> values,
          std::optional<TagCharset> charset = std::nullopt) {
    TagEdit edit;
    edit.charset = charset;
    for (const auto &[field, value] : values)
        edit.values[field] = value;
    ApplyTagEdit(s98.Tag, edit);
}

void RemoveTag(CS98V3 &s98) {
    TagEdit edit;
    edit.removeTag = true;
    ApplyTagEdit(s98.Tag, edit);
}

struct SaveCase {
    const char *name;
    Bytes file;
    std::function<void(CS98V3 &)> change;
    Bytes expected;
};

std::vector<SaveCase> SaveCases() {
    const Device opna{4, 7987200, 0};
    std::vector<SaveCase> cases;
    cases.push_back({"removing the tag drops the block, other lines too",
                     FileWithTag(Dump, "[S98]title=A\nripper=R\n"), RemoveTag,
                     Written(10, 1000, 0, 128, 0, {opna}, Dump)});
    {
        Bytes file = Header('1', 36, 32, 0, {});
        Append(file, {0x01, 0x02, 0x03, 0xFD});
        Append(file, "[S98]title=old\n");
        cases.push_back({"version 1 with defaults becomes version 3", file, RemoveTag,
                         Written(10, 1000, 0, 128, 0, {opna}, Bytes{0x01, 0x02, 0x03, 0xFD})});
    }
    {
        // The song title of a version 1 file becomes its title line.
        Bytes file = Header('1', 36, 32, 0, {}, 0, 60);
        PutDword(file, 28, 9);  // not read in version 1
        Append(file, {0x01, 0x02, 0x03, 0xFD});
        Append(file, std::string("Old \x8B\xC8\0", 7));
        cases.push_back({"version 1 title kept as the title line", file,
                         [](CS98V3 &s) {
                             Edit(s, {{1, "A"}});
                         },
                         Written(10, 1000, 132, 128, 0, {opna},
                                 Concat({0x01, 0x02, 0x03, 0xFD},
                                        Concat({"[S98]title=Old \x8B\xC8\nartist=A\n", Zero})))});
    }
    {
        std::vector<Device> seven(7, Device{2, 3993600, 3});
        Bytes file = Header('3', 0, 32 + 7 * 16 + 4, 32 + 7 * 16 + 6, seven, 441, 44100);
        Append(file, "text");
        Append(file, Dump);
        cases.push_back({"seven devices put the dump at 144 and the loop moves with it", file,
                         [](CS98V3 &) {}, Written(441, 44100, 0, 144, 146, seven, Dump)});
    }
    {
        Bytes file = Header('3', 0, 48, 50, {opna});
        Append(file, Dump);
        cases.push_back({"loop moves with the dump", file, [](CS98V3 &) {},
                         Written(10, 1000, 0, 128, 130, {opna}, Dump)});
    }
    {
        // The block runs up to the dump without a zero byte: its last line still counts.
        Bytes file = Header('3', 48, 64, 0, {opna});
        Append(file, "[S98]game=G\nxxxx");
        Append(file, Dump);
        cases.push_back({"a tag before the dump moves behind it", file, [](CS98V3 &) {},
                         Written(10, 1000, 133, 128, 0, {opna},
                                 Concat(Dump, Concat({"[S98]game=G\nxxxx\n", Zero})))});
    }
    cases.push_back(
        {"a dump without end mark gets one, the tag after it",
         FileWithTag({0x01, 0x02}, "[S98]title=A\n"),
         [](CS98V3 &s) { Edit(s, {}, TagCharset::Utf8); },
         Written(10, 1000, 131, 128, 0, {opna},
                 Concat(Bytes{0x01, 0x02, 0xFD}, Concat({"[S98]", Bom, "title=A\n", Zero})))});
    cases.push_back({"an empty dump gets an end mark", FileWithTag({}, ""), [](CS98V3 &) {},
                     Written(10, 1000, 0, 128, 0, {opna}, Bytes{0xFD})});
    cases.push_back(
        {"untouched lines kept byte for byte, a new field appended",
         FileWithTag(Dump, "[S98]\n Year = 1990\r\nfoo=bar\nno equals\n\ntitle=T\n"),
         [](CS98V3 &s) {
             Edit(s, {{4, "Rock"}, {3, "1990"}, {0, "T"}});
         },
         Written(10, 1000, 133, 128, 0, {opna},
                 Concat(Dump, Concat({"[S98]\n Year = 1990\r\nfoo=bar\nno equals\n\ntitle=T\n"
                                      "genre=Rock\n",
                                      Zero})))});
    cases.push_back({"emptying the last line writes no block", FileWithTag(Dump, "[S98]title=A\n"),
                     [](CS98V3 &s) {
                         Edit(s, {{0, ""}});
                     },
                     Written(10, 1000, 0, 128, 0, {opna}, Dump)});
    cases.push_back(
        {"values as players read them back: quote kept, CR and end spaces dropped, cp932",
         FileWithTag(Dump, ""),
         [](CS98V3 &s) {
             Edit(s, {{0, "a\"b"}, {5, " \xE6\x97\xA5\r\n two \n\n"}, {8, "PC-98"}},
                  TagCharset::Ansi);
         },
         Written(10, 1000, 133, 128, 0, {opna},
                 Concat(Dump, Concat({"[S98]title=a\"b\ncomment=\x93\xfa\ncomment=two\n"
                                      "system=PC-98\n",
                                      Zero})))});
    return cases;
}

// Every test of the crash-safe save runs on both ways of saving: replacing the file by a
// new one (a file with one link) and rewriting it in place behind a backup (a file with a
// second hard link, kept in a folder of its own so the file's folder shows only the file).
enum class Method { Replace, InPlace };

std::string MethodName(const ::testing::TestParamInfo<Method> &info) {
    return info.param == Method::Replace ? "Replace" : "InPlace";
}

class S98SaveTest : public ::testing::TestWithParam<Method> {
  protected:
    void SetUp() override {
        fs::permissions(dir.Path(), fs::perms::all);
        fs::permissions(links.Path(), fs::perms::all);
    }
    // Writes the file and, for the in-place way, gives it its second name.
    void Put(const fs::path &path, const Bytes &bytes) {
        std::error_code ignored;
        fs::remove(LinkOf(path), ignored);
        WriteBytes(path, bytes);
        if (GetParam() == Method::InPlace)
            fs::create_hard_link(path, LinkOf(path));
    }
    fs::path LinkOf(const fs::path &path) const { return links / path.filename().string(); }
    // What both names of the file hold: they must agree.
    Bytes Contents(const fs::path &path) const {
        const Bytes bytes = ReadBytes(path);
        if (GetParam() == Method::InPlace) {
            EXPECT_EQ(ReadBytes(LinkOf(path)), bytes) << "the second name sees other bytes";
        }
        return bytes;
    }

    TempDir dir;
    TempDir links;
};

INSTANTIATE_TEST_SUITE_P(BothWays, S98SaveTest, ::testing::Values(Method::Replace, Method::InPlace),
                         MethodName);

TEST_P(S98SaveTest, WritesTheExactImage) {
    for (const SaveCase &c : SaveCases()) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "case.s98";
        Put(path, c.file);
        const auto linkCount = fs::hard_link_count(path);
        CS98V3 s98;
        ASSERT_TRUE(s98.LoadForUpdate(path));
        c.change(s98);
        EXPECT_TRUE(s98.Save(path)) << FailureText(s98.LastFailure());
        EXPECT_EQ(Contents(path), c.expected);
        EXPECT_EQ(fs::hard_link_count(path), linkCount);
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"case.s98"});
    }
}

TEST_P(S98SaveTest, RoundTripKeepsEveryValueAndTheDump) {
    const auto path = dir / "song.s98";
    Bytes dump;
    for (int i = 0; i < 3000; ++i)
        dump.push_back(static_cast<uint8_t>(i * 7));
    dump.push_back(0xFD);
    Bytes file = Header('3', 0, 80, 90, {{2, 3993600, 1}, {15, 1996800, 2}}, 1, 60);
    file.resize(80, 0);
    Append(file, dump);
    PutDword(file, 16, static_cast<uint32_t>(file.size()));
    Append(file,
           "[S98]\xEF\xBB\xBFtitle=\xE6\x9B\xB2\r\nartist=a\"b\ngame=G\nyear=\ngenre=x\n"
           "comment=c\ncopyright=(c)\ns98by=me\nsystem=PC-9801\n");
    Append(file, Zero);
    Put(path, file);

    CS98V3 before;
    ASSERT_TRUE(before.LoadForUpdate(path));
    ASSERT_TRUE(before.Save(path));
    CS98V3 after;
    ASSERT_TRUE(after.Load(path));
    EXPECT_EQ(after.TimerNumerator, 1u);
    EXPECT_EQ(after.TimerDenominator, 60u);
    EXPECT_EQ(after.LoopOffset, 138u);
    EXPECT_EQ(after.DeviceCount, 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(after.Devices[i].Type, before.Devices[i].Type);
        EXPECT_EQ(after.Devices[i].Clock, before.Devices[i].Clock);
        EXPECT_EQ(after.Devices[i].Pan, before.Devices[i].Pan);
    }
    EXPECT_EQ(after.Tag.charset, TagCharset::Utf8);
    EXPECT_TRUE(after.Tag.hasTag);
    EXPECT_EQ(after.Tag.values, before.Tag.values);
    EXPECT_EQ(after.DumpSize, dump.size());
    const Bytes written = Contents(path);
    EXPECT_EQ(Bytes(written.begin() + 128, written.begin() + 128 + dump.size()), dump);
}

// A value nobody changed keeps every byte it had, however long.
TEST_P(S98SaveTest, UntouchedValuesKeepAllTheirBytes) {
    const auto path = dir / "song.s98";
    const std::string longTitle = std::string(3000, 'a') + "\xE6\x9B\xB2" + std::string(478, 'b');
    const std::string block =
        "[S98]\xEF\xBB\xBFtitle=" + longTitle + "\ncomment=c \"q\"\xFF\r\nyear=1\n";
    Put(path, FileWithTag(Dump, block));
    CS98V3 s98;
    ASSERT_TRUE(s98.LoadForUpdate(path));
    EXPECT_EQ(TagFieldText(s98.Tag, 0), longTitle);
    Edit(s98, {{1, "Y"}, {0, longTitle}});
    ASSERT_TRUE(s98.Save(path)) << FailureText(s98.LastFailure());
    EXPECT_EQ(Contents(path), Written(10, 1000, 133, 128, 0, {{4, 7987200, 0}},
                                      Concat(Dump, Concat({block, "artist=Y\n", Zero}))));
}

// Runs the body in a child process as the user nobody and gives back its exit status.
int RunAsNobody(const std::function<int()> &body) {
    const passwd *nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
        return 100;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
            ::setuid(nobody->pw_uid) != 0)
            ::_exit(101);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 102;
}

// Runs the body in a child process with a limit on the size of the files it writes.
int RunWithFileSizeLimit(rlim_t limit, const std::function<int()> &body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        IgnoreFileSizeLimitSignal();
        rlimit size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 102;
}

// Saves without a tag; the outcome as an exit status: 0 saved, 1 refused for the reason
// expected, 2 refused for another reason (printed), 3 not loaded.
int SaveStatus(const fs::path &path, const std::string &expectedReason) {
    CS98V3 s98;
    if (!s98.LoadForUpdate(path))
        return 3;
    RemoveTag(s98);
    if (s98.Save(path))
        return 0;
    if (s98.LastError() == S98Error::CannotWrite &&
        FailureText(s98.LastFailure()) == expectedReason)
        return 1;
    std::fprintf(stderr, "refused: %s\n", FailureText(s98.LastFailure()).c_str());
    return 2;
}

class S98SaveFailure : public S98SaveTest {
  protected:
    void SetUp() override {
        S98SaveTest::SetUp();
        original = FileWithTag(Dump, "[S98]title=keep me\n");
        Put(path, original);
    }
    void ExpectUntouched() {
        EXPECT_EQ(Contents(path), original);
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"song.s98"});
    }

    fs::path path = dir / "song.s98";
    Bytes original;
};

INSTANTIATE_TEST_SUITE_P(BothWays, S98SaveFailure,
                         ::testing::Values(Method::Replace, Method::InPlace), MethodName);

TEST_P(S98SaveFailure, FileWithoutWriteBitsIsReadOnlyEvenForRoot) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(SaveStatus(path, "cannot write: read-only file"), 1);
    ExpectUntouched();
}

TEST_P(S98SaveFailure, FileThisUserCannotWrite) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    EXPECT_EQ(RunAsNobody([&] { return SaveStatus(path, "cannot write: Permission denied"); }), 1);
    ExpectUntouched();
}

TEST_P(S98SaveFailure, WritableFileInReadOnlyFolder) {
    fs::permissions(path, fs::perms::all);
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    EXPECT_EQ(RunAsNobody([&] {
                  return SaveStatus(path, "cannot write: folder not writable: Permission denied");
              }),
              1);
    ExpectUntouched();
}

TEST_P(S98SaveFailure, WriteFailingPartWayLeavesTheOldBytes) {
    // The old file (72 bytes) fits under the limit, the new image (133 bytes) does not: the
    // write stops part-way, in the temporary file or in the file itself (then the backup
    // puts the old bytes back).
    ASSERT_EQ(original.size(), 72u);
    EXPECT_EQ(
        RunWithFileSizeLimit(100, [&] { return SaveStatus(path, "cannot write: File too large"); }),
        1);
    ExpectUntouched();
}

TEST_P(S98SaveFailure, DumpRunningPastTheEnd) {
    Bytes file = Header('3', 0, 200, 0, {{4, 7987200, 0}});
    Append(file, Dump);
    original = file;
    Put(path, file);
    CS98V3 s98;
    ASSERT_TRUE(s98.LoadForUpdate(path));
    EXPECT_FALSE(s98.Save(path));
    EXPECT_EQ(s98.LastError(), S98Error::Damaged);
    ExpectUntouched();
}

// A tag block that the reader would refuse is never written: the file would be left with a
// tag that no read takes. A block of exactly the most that is read is written and read back.
TEST_P(S98SaveFailure, TagBlockLongerThanAReadTakesIsRefused) {
    // "[S98]", the byte-order mark, "title=", the value and its line feed.
    const std::size_t fixed = 5 + 3 + 6 + 1;
    CS98V3 s98;
    ASSERT_TRUE(s98.LoadForUpdate(path));
    Edit(s98, {{0, std::string(MaxTagBlockSize - fixed + 1, 'x')}}, TagCharset::Utf8);
    EXPECT_FALSE(s98.Save(path));
    EXPECT_EQ(FailureText(s98.LastFailure()), "cannot write: tag block larger than 16 MiB");
    ExpectUntouched();

    CS98V3 fits;
    ASSERT_TRUE(fits.LoadForUpdate(path));
    Edit(fits, {{0, std::string(MaxTagBlockSize - fixed, 'x')}}, TagCharset::Utf8);
    ASSERT_TRUE(fits.Save(path)) << FailureText(fits.LastFailure());
    CS98V3 back;
    ASSERT_TRUE(back.Load(path)) << FailureText(back.LastFailure());
    EXPECT_EQ(back.Tag.values[0].size(), MaxTagBlockSize - fixed);
}

TEST_P(S98SaveFailure, FileReplacedBetweenLoadAndSave) {
    // Another program that takes no lock puts a new file in its place.
    CS98V3 s98;
    ASSERT_TRUE(s98.LoadForUpdate(path));
    const Bytes theirs = FileWithTag(Dump, "[S98]title=theirs\n");
    WriteBytes(dir / "theirs.tmp", theirs);
    fs::rename(dir / "theirs.tmp", path);
    RemoveTag(s98);
    EXPECT_FALSE(s98.Save(path));
    EXPECT_EQ(FailureText(s98.LastFailure()),
              "cannot write: file changed while it was being written");
    EXPECT_EQ(ReadBytes(path), theirs);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"song.s98"});
}

TEST(S98SaveFile, SecondNameGivenBetweenLoadAndSaveSeesTheNewBytes) {
    // The lock does not keep anyone from linking the file; its second name must not go on
    // showing the old bytes, as a replacing save would leave it.
    TempDir dir;
    const auto path = dir / "song.s98";
    WriteBytes(path, FileWithTag(Dump, "[S98]title=old\n"));
    CS98V3 s98;
    ASSERT_TRUE(s98.LoadForUpdate(path));
    fs::create_hard_link(path, dir / "second.s98");
    RemoveTag(s98);
    ASSERT_TRUE(s98.Save(path)) << FailureText(s98.LastFailure());
    EXPECT_EQ(ReadBytes(dir / "second.s98"), ReadBytes(path));
    EXPECT_EQ(fs::hard_link_count(path), 2u);
}

TEST_P(S98SaveFailure, SaveNeedsALoadForUpdate) {
    CS98V3 s98;
    ASSERT_TRUE(s98.Load(path));
    RemoveTag(s98);
    EXPECT_FALSE(s98.Save(path));
    EXPECT_EQ(s98.LastError(), S98Error::CannotWrite);
    EXPECT_EQ(FailureText(s98.LastFailure()), "cannot write: the file was not loaded for writing");
    ExpectUntouched();
}

// Two writers of one file, the second starting while the first holds the file between its
// load and its save: the second waits, then reads and keeps what the first wrote.
TEST_P(S98SaveTest, SecondWriterWaitsAndSeesTheFirstsResult) {
    const auto path = dir / "song.s98";
    Bytes dump(4001, 0x11);
    dump.back() = 0xFD;
    Put(path, FileWithTag(dump, "[S98]title=old\n"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t first = ::fork();
    if (first == 0) {
        CS98V3 s98;
        if (!s98.LoadForUpdate(path))
            ::_exit(1);
        (void)!::write(ready[1], "x", 1);
        ::usleep(300 * 1000);
        Edit(s98, {{0, "AAAA"}});
        ::_exit(s98.Save(path) ? 0 : 2);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    CS98V3 second;
    ASSERT_TRUE(second.LoadForUpdate(path));  // waits for the first writer's save
    EXPECT_EQ(TagFieldText(second.Tag, 0), "AAAA");
    Edit(second, {{1, "BBBB"}});
    ASSERT_TRUE(second.Save(path)) << FailureText(second.LastFailure());
    int status = 0;
    ::waitpid(first, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(Contents(path),
              Written(10, 1000, 128 + 4001, 128, 0, {{4, 7987200, 0}},
                      Concat(dump, Concat({"[S98]title=AAAA\nartist=BBBB\n", Zero}))));
}

TEST(S98SaveFile, ImageOverTwoGigabytesIsRefused) {
    // A sparse file just under 2 GiB whose dump moves from offset 48 to 128: the new image
    // would pass 2,147,483,647 bytes. It is refused before anything is allocated or written.
    TempDir dir;
    const auto path = dir / "big.s98";
    Bytes head = Header('3', 0, 48, 0, {{4, 7987200, 0}});
    WriteBytes(path, head);
    std::error_code error;
    fs::resize_file(path, 2147483600, error);
    if (error)
        GTEST_SKIP() << "no sparse file of 2 GiB here: " << error.message();
    CS98V3 s98;
    ASSERT_TRUE(s98.LoadForUpdate(path));
    EXPECT_FALSE(s98.Save(path));
    EXPECT_EQ(FailureText(s98.LastFailure()), "cannot write: file too large");
    EXPECT_EQ(fs::file_size(path), 2147483600u);
}

TEST_P(S98SaveTest, FollowsSymlinkAndKeepsPermissions) {
    const auto real = dir / "real.s98";
    const auto link = dir / "link.s98";
    Put(real, FileWithTag(Dump, "[S98]title=A\n"));
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.s98", link);

    CS98V3 s98;
    ASSERT_TRUE(s98.LoadForUpdate(link));
    RemoveTag(s98);
    ASSERT_TRUE(s98.Save(link)) << FailureText(s98.LastFailure());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Contents(real), Written(10, 1000, 0, 128, 0, {{4, 7987200, 0}}, Dump));
    EXPECT_EQ(fs::status(real).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"link.s98", "real.s98"}));
}

TEST_P(S98SaveTest, FileNameOfTheLongestLengthIsWritten) {
    const auto path = dir / std::string(255, 'n');
    Put(path, FileWithTag(Dump, "[S98]title=A\n"));
    CS98V3 s98;
    ASSERT_TRUE(s98.LoadForUpdate(path));
    RemoveTag(s98);
    ASSERT_TRUE(s98.Save(path)) << FailureText(s98.LastFailure());
    EXPECT_EQ(Contents(path), Written(10, 1000, 0, 128, 0, {{4, 7987200, 0}}, Dump));
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 1u);
}

// A POSIX access ACL as the kernel stores it: owner rw, the user nobody r, group r, mask r,
// others nothing.
std::string AccessAcl(uid_t user) {
    std::string acl;
    auto put = [&acl](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(2, 4);  // version
    const uint32_t undefined = 0xFFFFFFFF;
    const uint32_t entries[][3] = {{0x01, 6, undefined},
                                   {0x02, 4, user},
                                   {0x04, 4, undefined},
                                   {0x10, 4, undefined},
                                   {0x20, 0, undefined}};
    for (const auto &entry : entries) {
        put(entry[0], 2);
        put(entry[1], 2);
        put(entry[2], 4);
    }
    return acl;
}

std::string Attribute(const fs::path &path, const char *name) {
    char value[256];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::string("(none)") : std::string(value, static_cast<size_t>(size));
}

TEST(S98SaveFile, ReplacementKeepsOwnerModeAclAndAttributes) {
    TempDir dir;
    const auto path = dir / "song.s98";
    WriteBytes(path, FileWithTag(Dump, "[S98]title=A\n"));
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string acl = AccessAcl(nobody->pw_uid);
    if (::setxattr(path.c_str(), "user.origin", "pc98", 4, 0) != 0 ||
        ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no extended attributes or ACLs here: " << std::strerror(errno);
    ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), 06640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    CS98V3 s98;
    ASSERT_TRUE(s98.LoadForUpdate(path));
    RemoveTag(s98);
    ASSERT_TRUE(s98.Save(path)) << FailureText(s98.LastFailure());

    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not rewritten
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(Attribute(path, "user.origin"), "pc98");
    EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl);
    EXPECT_EQ(ReadBytes(path), Written(10, 1000, 0, 128, 0, {{4, 7987200, 0}}, Dump));
}

TEST(S98SaveFile, GroupMemberWritesInPlaceAndTheOwnerStays) {
    // A group-writable file of root's, written by nobody through the group: nobody cannot
    // give a new file to root, so the file is rewritten in place and stays root's.
    TempDir dir;
    fs::permissions(dir.Path(), fs::perms::all);
    const auto path = dir / "song.s98";
    WriteBytes(path, FileWithTag(Dump, "[S98]title=A\n"));
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(path.c_str(), 0, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    EXPECT_EQ(RunAsNobody([&] { return SaveStatus(path, ""); }), 0);

    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, nobody->pw_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(ReadBytes(path), Written(10, 1000, 0, 128, 0, {{4, 7987200, 0}}, Dump));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"song.s98"});
}

// A user who owns a folder swaps it, again and again, for a link to a folder of root's while
// root saves a file in it. Whatever the timing, the save stays in the folder it checked: the
// file of that name in root's folder never gets the user's bytes or owner. (A save that
// checks by path and writes through a folder opened by path loses this race within a few
// thousand saves, about two runs in three within the time given here.)
TEST(S98SaveFile, FolderSwappedForALinkNeverLetsTheSaveOut) {
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    TempDir top;
    fs::permissions(top.Path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    const fs::path secret = top / "secret", arena = top / "arena";
    fs::create_directory(secret);
    fs::permissions(secret, fs::perms::owner_all);
    const Bytes secretDump = {0x00, 0x5E, 0xC2, 0xE7, 0xFD};
    const Bytes userDump = {0x00, 0xBA, 0xD0, 0xFD};
    WriteBytes(secret / "song.s98", FileWithTag(secretDump, "[S98]title=root\n"));
    fs::create_directory(arena);
    fs::create_directory(arena / "user");
    fs::create_directory_symlink(secret, arena / "swap");
    for (const fs::path &p : {arena, arena / "user", arena / "swap"})
        ASSERT_EQ(::lchown(p.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    for (const Method method : {Method::Replace, Method::InPlace}) {
        SCOPED_TRACE(method == Method::Replace ? "replace" : "in place");
        const fs::path file = arena / "user" / "song.s98";
        std::error_code ignored;
        fs::remove(arena / "user" / "second", ignored);
        WriteBytes(file, FileWithTag(userDump, "[S98]title=user\n"));
        ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        if (method == Method::InPlace)
            fs::create_hard_link(file, arena / "user" / "second");

        const pid_t attacker = ::fork();
        if (attacker == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                ::setuid(nobody->pw_uid) != 0)
                ::_exit(1);
            const std::string a = (arena / "user").string(), b = (arena / "swap").string();
            for (;;)
                ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        int saves = 0;
        while (std::chrono::steady_clock::now() < until) {
            CS98V3 s98;
            if (!s98.LoadForUpdate(file))
                continue;
            Edit(s98, {{0, "saved"}});
            saves += s98.Save(file) ? 1 : 0;
        }
        ::kill(attacker, SIGKILL);
        ::waitpid(attacker, nullptr, 0);
        EXPECT_GT(saves, 0);  // the loop did not just fail every save

        // Root's file is root's, holds root's dump, and nothing was left beside it.
        struct stat info {};
        ASSERT_EQ(::stat((secret / "song.s98").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
        CS98V3 check;
        ASSERT_TRUE(check.Load(secret / "song.s98"));
        const Bytes bytes = ReadBytes(secret / "song.s98");
        ASSERT_EQ(check.DumpSize, secretDump.size());
        EXPECT_EQ(Bytes(bytes.begin() + check.DumpOffset,
                        bytes.begin() + check.DumpOffset + check.DumpSize),
                  secretDump);
        EXPECT_EQ(FolderEntries(secret), std::vector<std::string>{"song.s98"});
        // Put the folders back the way round they started.
        if (fs::is_symlink(arena / "user")) {
            ASSERT_EQ(::renameat2(AT_FDCWD, (arena / "user").c_str(), AT_FDCWD,
                                  (arena / "swap").c_str(), RENAME_EXCHANGE),
                      0);
        }
    }
}

// What a write killed in place leaves beside the file: a backup of its old bytes. A backup
// this program can trust is read instead of the (maybe torn) file and put back before the
// next save; anything else at that name stops the save and changes nothing.
TEST(S98SaveFile, BackupLeftByAnInterruptedWrite) {
    TempDir dir;
    const fs::path path = dir / "song.s98";
    const fs::path backup = dir / ".song.s98.noku-backup";
    const Bytes old = FileWithTag(Dump, "[S98]title=old\n");
    const Bytes torn = FileWithTag(Dump, "[S98]title=new and longer\n");

    // Trusted: shown, then restored and saved over; a left-over new image goes too.
    WriteBytes(path, torn);
    WriteBytes(backup, old);
    WriteBytes(dir / ".song.s98.noku-new", torn);
    CS98V3 shown;
    ASSERT_TRUE(shown.Load(path));
    EXPECT_TRUE(shown.ReadFromBackup());
    EXPECT_EQ(shown.Tag.values[0], "old");
    CS98V3 s98;
    ASSERT_TRUE(s98.LoadForUpdate(path)) << FailureText(s98.LastFailure());
    EXPECT_EQ(s98.Tag.values[0], "old");
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"song.s98"});
    Edit(s98, {{3, "1990"}});
    ASSERT_TRUE(s98.Save(path)) << FailureText(s98.LastFailure());
    EXPECT_EQ(ReadBytes(path),
              Written(10, 1000, 133, 128, 0, {{4, 7987200, 0}},
                      Concat(Dump, Concat({"[S98]title=old\nyear=1990\n", Zero}))));

    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::pair<const char *, std::function<void()>> untrusted[] = {
        {"a link", [&] { fs::create_symlink(dir / "elsewhere", backup); }},
        {"a second name",
         [&] {
             fs::remove(dir / "elsewhere");
             WriteBytes(backup, old);
             fs::create_hard_link(backup, dir / "elsewhere");
         }},
        {"another owner",
         [&] {
             WriteBytes(backup, old);
             ASSERT_EQ(::chown(backup.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
         }},
        {"a folder", [&] { fs::create_directory(backup); }},
    };
    for (const auto &[what, plant] : untrusted) {
        SCOPED_TRACE(what);
        fs::remove_all(dir.Path());
        fs::create_directory(dir.Path());
        WriteBytes(path, torn);
        WriteBytes(dir / "elsewhere", old);
        plant();
        const std::vector<std::string> entries = FolderEntries(dir.Path());
        CS98V3 reader;
        ASSERT_TRUE(reader.Load(path));
        EXPECT_FALSE(reader.ReadFromBackup());
        EXPECT_EQ(reader.Tag.values[0], "new and longer");
        CS98V3 writer;
        EXPECT_FALSE(writer.LoadForUpdate(path));
        EXPECT_EQ(FailureText(writer.LastFailure()),
                  "cannot write: an untrusted file has the backup name: " + backup.string());
        EXPECT_EQ(ReadBytes(path), torn);
        EXPECT_EQ(ReadBytes(dir / "elsewhere"), old);
        EXPECT_EQ(FolderEntries(dir.Path()), entries);
    }
}

TEST(S98SaveFile, ChattrFlagsKeepTheFileInPlace) {
    TempDir dir;
    const fs::path path = dir / "song.s98";
    WriteBytes(path, FileWithTag(Dump, "[S98]title=A\n"));
    auto flags = [&path] {
        const int fd = ::open(path.c_str(), O_RDONLY);
        int value = -1;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &value) != 0)
            value = -1;
        ::close(fd);
        return value;
    };
    const int fd = ::open(path.c_str(), O_RDONLY);
    int value = flags();
    const bool set =
        value >= 0 && (value |= FS_NODUMP_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &value) == 0);
    ::close(fd);
    if (!set)
        GTEST_SKIP() << "no chattr flags here";
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    CS98V3 s98;
    ASSERT_TRUE(s98.LoadForUpdate(path));
    RemoveTag(s98);
    ASSERT_TRUE(s98.Save(path)) << FailureText(s98.LastFailure());
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_NE(flags() & FS_NODUMP_FL, 0);
    EXPECT_EQ(ReadBytes(path), Written(10, 1000, 0, 128, 0, {{4, 7987200, 0}}, Dump));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"song.s98"});
}

// ---- The print of a file's music, and the one save of a tag change ----

MusicPrint PrintOf(const fs::path &path) {
    CS98V3 s98;
    MusicPrint print;
    EXPECT_TRUE(s98.Load(path, nullptr, CS98V3::BackupCheck::Look, &print));
    return print;
}

// Every save keeps the print of the music, however it moves the dump or normalises the
// header; the print taken under the lock is the one a load for showing takes.
TEST_P(S98SaveTest, SavesKeepTheMusicPrint) {
    for (const SaveCase &c : SaveCases()) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "case.s98";
        Put(path, c.file);
        const MusicPrint before = PrintOf(path);
        CS98V3 s98;
        ASSERT_TRUE(s98.LoadForUpdate(path));
        MusicPrint locked;
        ASSERT_TRUE(s98.LockedMusicPrint(locked));
        EXPECT_EQ(locked, before);
        c.change(s98);
        ASSERT_TRUE(s98.Save(path)) << FailureText(s98.LastFailure());
        EXPECT_EQ(PrintOf(path), before);
    }
}

TEST(MusicPrint, OtherMusicHasAnotherPrint) {
    TempDir dir;
    const fs::path path = dir / "song.s98";
    const Device opna{4, 7987200, 0};
    Bytes base = Header('3', 0, 48, 50, {opna});
    Append(base, Dump);
    WriteBytes(path, base);
    const MusicPrint original = PrintOf(path);
    struct Case {
        const char *name;
        std::function<void(Bytes &)> change;
    } cases[] = {
        {"a register write", [](Bytes &b) { b[49] ^= 1; }},
        {"a longer dump", [](Bytes &b) { b.insert(b.end() - 1, 0x00); }},
        {"the timer", [](Bytes &b) { PutDword(b, 4, 20); }},
        {"a device's clock", [](Bytes &b) { PutDword(b, 36, 3993600); }},
        {"the loop point", [](Bytes &b) { PutDword(b, 24, 51); }},
        {"no loop", [](Bytes &b) { PutDword(b, 24, 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes other = base;
        c.change(other);
        WriteBytes(path, other);
        EXPECT_NE(PrintOf(path), original);
    }
    // A tag is no part of the music.
    Bytes tagged = base;
    PutDword(tagged, 16, static_cast<uint32_t>(tagged.size()));
    Append(tagged, "[S98]title=T\n");
    WriteBytes(path, tagged);
    EXPECT_EQ(PrintOf(path), original);
}

TEST(MusicPrint, PiecesOfAnyLengthHashAlike) {
    Bytes bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    PrintHasher whole;
    whole.Add(bytes.data(), bytes.size());
    const uint64_t expected = whole.Finish();
    for (std::size_t piece : {1u, 3u, 7u, 8u, 13u, 999u}) {
        PrintHasher pieces;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            pieces.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(pieces.Finish(), expected) << piece;
    }
    PrintHasher shorter;
    shorter.Add(bytes.data(), bytes.size() - 1);
    EXPECT_NE(shorter.Finish(), expected);
}

// A file larger than a whole read is printed from pieces of the locked file.
TEST(MusicPrint, LargeFileIsPrintedInPieces) {
    TempDir dir;
    const fs::path path = dir / "long.s98";
    Bytes dump(CS98V3::WholeReadLimit + 100000);
    for (std::size_t i = 0; i < dump.size(); ++i)
        dump[i] = static_cast<uint8_t>(i % 251);
    WriteBytes(path, FileWithTag(dump, "[S98]title=A\n"));
    const MusicPrint before = PrintOf(path);
    EXPECT_EQ(before.dumpSize, dump.size() + 1);  // the end mark a save adds
    CS98V3 s98;
    ASSERT_TRUE(s98.LoadForUpdate(path));
    Edit(s98, {{0, "B"}});
    ASSERT_TRUE(s98.Save(path)) << FailureText(s98.LastFailure());
    EXPECT_EQ(PrintOf(path), before);
}

// The words of failures that no save here can be made to meet: a file replaced again on every
// attempt to lock it, and an in-place write that could not put the old bytes back.
TEST(SaveFailureText, FailuresNoTestCanProvokeAreWordedAsSaid) {
    Failure kept = Because(FailureCode::CannotWrite,
                           MakeFailure(FailureCode::SystemError, "No space left on device"));
    kept.keptIn = "/music/.song.s98.noku-backup";
    EXPECT_EQ(FailureText(kept),
              "cannot write: No space left on device (the old contents are "
              "kept in /music/.song.s98.noku-backup)");
    EXPECT_EQ(
        FailureText(Because(FailureCode::CannotOpen, MakeFailure(FailureCode::KeepsBeingReplaced))),
        "cannot open: file keeps being replaced");
}

TEST(SaveTagChange, WritesLeavesOrRefusesAsThePlanSays) {
    TempDir dir;
    const fs::path path = dir / "song.s98";
    const Bytes file = FileWithTag(Dump, "[S98]title=A\n");
    WriteBytes(path, file);
    auto plan = [](TagSavePlan planned) {
        return [planned](const CS98V3 &present) {
            EXPECT_EQ(TagFieldText(present.Tag, 0), "A");
            return planned;
        };
    };
    CS98V3 s98;
    TagSaveResult result = SaveTagChange(path, plan(TagSavePlan::Leaving()), s98);
    EXPECT_FALSE(result.written);
    EXPECT_FALSE(result.failure.Failed());
    EXPECT_EQ(ReadBytes(path), file);
    result = SaveTagChange(path, plan(TagSavePlan::Refusing(FailureCode::Damaged)), s98);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(FailureText(result.failure), "damaged S98 file");
    EXPECT_EQ(ReadBytes(path), file);

    // A removal, then values in code page 932: the characters it cannot hold are counted by
    // field, over all the edits.
    TagEdit remove;
    remove.removeTag = true;
    TagEdit set;
    set.charset = TagCharset::Ansi;
    set.values[0] = "\xF0\x9F\x8E\xB5 \xE6\x9B\xB2\xF0\x9F\x8E\xB5";  // two emoji and 曲
    set.values[2] = "G";
    result = SaveTagChange(path, plan(TagSavePlan{TagSavePlan::Write, {remove, set}, {}}), s98);
    EXPECT_TRUE(result.written);
    EXPECT_FALSE(result.failure.Failed());
    ASSERT_EQ(result.unmappable.size(), 1u);
    EXPECT_EQ(result.unmappable[0].key, "title");
    EXPECT_EQ(result.unmappable[0].count, 2u);
    EXPECT_EQ(ReadBytes(path),
              Written(10, 1000, 133, 128, 0, {{4, 7987200, 0}},
                      Concat(Dump, Concat({"[S98]title=? \x8B\xC8?\ngame=G\n", Zero}))));
    // The lock is gone: another writer gets the file at once.
    CS98V3 next;
    EXPECT_TRUE(next.LoadForUpdate(path));

    result = SaveTagChange(dir / "gone.s98", plan(TagSavePlan::Leaving()), s98);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(FailureText(result.failure), "cannot open: No such file or directory");
}

}  // namespace

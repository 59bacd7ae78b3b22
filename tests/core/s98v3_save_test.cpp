#include "s98v3.h"

#include "test_files.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// What the list writes back: the old tag forgotten, then the new one set.
void SetTag(CS98V3 &s98, bool exists, uint32_t utf8,
            std::vector<std::pair<int, std::string>> values) {
    s98.ClearTag();
    s98.TagExists = exists;
    s98.Utf8 = utf8;
    for (const auto &[field, value] : values)
        std::memcpy(s98.TagValue(field), value.data(), value.size());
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
    cases.push_back({"removing the tag drops the block", FileWithTag(Dump, "[S98]title=A\n"),
                     [](CS98V3 &s) { SetTag(s, false, 0, {}); },
                     Written(10, 1000, 0, 128, 0, {opna}, Dump)});
    {
        Bytes file = Header('1', 36, 32, 0, {});
        Append(file, {0x01, 0x02, 0x03, 0xFD});
        Append(file, "[S98]title=old\n");
        cases.push_back({"version 1 with defaults becomes version 3", file,
                         [](CS98V3 &s) { SetTag(s, false, 0, {}); },
                         Written(10, 1000, 0, 128, 0, {opna}, Bytes{0x01, 0x02, 0x03, 0xFD})});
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
        Bytes file = Header('3', 48, 64, 0, {opna});
        Append(file, "[S98]game=G\nxxxx");
        Append(file, Dump);
        cases.push_back({"a tag before the dump moves behind it", file,
                         [](CS98V3 &s) {
                             SetTag(s, true, 0, {{2, "G"}});
                         },
                         Written(10, 1000, 133, 128, 0, {opna},
                                 Concat(Dump, Concat({"[S98]game=G\n", Zero})))});
    }
    cases.push_back(
        {"a dump without end mark gets one, the tag after it",
         FileWithTag({0x01, 0x02}, "[S98]title=A\n"),
         [](CS98V3 &s) {
             SetTag(s, true, 1, {{0, "A"}});
         },
         Written(10, 1000, 131, 128, 0, {opna},
                 Concat(Bytes{0x01, 0x02, 0xFD}, Concat({"[S98]", Bom, "title=A\n", Zero})))});
    cases.push_back({"an empty dump gets an end mark", FileWithTag({}, ""),
                     [](CS98V3 &s) { SetTag(s, false, 0, {}); },
                     Written(10, 1000, 0, 128, 0, {opna}, Bytes{0xFD})});
    cases.push_back({"values in field order, other keys and text dropped",
                     FileWithTag(Dump, "[S98]year=1990\nfoo=bar\ntitle=T\n"),
                     [](CS98V3 &s) {
                         SetTag(s, true, 0, {{3, "1990"}, {0, "T"}});
                     },
                     Written(10, 1000, 133, 128, 0, {opna},
                             Concat(Dump, Concat({"[S98]title=T\nyear=1990\n", Zero})))});
    cases.push_back(
        {"all values empty leaves signature, mark and zero", FileWithTag(Dump, ""),
         [](CS98V3 &s) { SetTag(s, true, 1, {}); },
         Written(10, 1000, 133, 128, 0, {opna}, Concat(Dump, Concat({"[S98]", Bom, Zero})))});
    cases.push_back(
        {"values written as held: quote, CR, cp932", FileWithTag(Dump, ""),
         [](CS98V3 &s) {
             SetTag(s, true, 0, {{0, "a\"b"}, {5, "\x93\xfa\r"}, {8, "PC-98"}});
         },
         Written(
             10, 1000, 133, 128, 0, {opna},
             Concat(Dump, Concat({"[S98]title=a\"b\ncomment=\x93\xfa\r\nsystem=PC-98\n", Zero})))});
    return cases;
}

TEST(S98Save, WritesTheExactImage) {
    TempDir dir;
    for (const SaveCase &c : SaveCases()) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "case.s98";
        WriteBytes(path, c.file);
        CS98V3 s98;
        ASSERT_TRUE(s98.Load(path));
        c.change(s98);
        EXPECT_TRUE(s98.Save(path));
        EXPECT_EQ(ReadBytes(path), c.expected);
    }
}

TEST(S98Save, RoundTripKeepsEveryValueAndTheDump) {
    TempDir dir;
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
    WriteBytes(path, file);

    CS98V3 before;
    ASSERT_TRUE(before.Load(path));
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
    EXPECT_EQ(after.Utf8, 1u);
    EXPECT_TRUE(after.TagExists);
    for (int field = 0; field < CS98V3::TagFieldCount; ++field)
        EXPECT_STREQ(after.TagValue(field), before.TagValue(field)) << field;
    EXPECT_EQ(after.DumpSize, dump.size());
    const Bytes written = ReadBytes(path);
    EXPECT_EQ(Bytes(written.begin() + 128, written.begin() + 128 + dump.size()), dump);
}

std::vector<std::string> FolderEntries(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Runs the body in a child process as the user nobody and gives back its exit status.
int RunAsNobody(const std::function<int()> &body) {
    const passwd *nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
        return 100;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            ::_exit(101);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 102;
}

// Save result as exit status: 0 saved, 1 refused with CannotWrite, 2 other.
int SaveStatus(const fs::path &path) {
    CS98V3 s98;
    if (!s98.Load(path))
        return 3;
    s98.ClearTag();
    if (s98.Save(path))
        return 0;
    return s98.LastError() == S98Error::CannotWrite ? 1 : 2;
}

class S98SaveFailure : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::permissions(dir.Path(), fs::perms::all);
        original = FileWithTag(Dump, "[S98]title=keep me\n");
        WriteBytes(path, original);
    }
    void ExpectUntouched() {
        EXPECT_EQ(ReadBytes(path), original);
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"song.s98"});
    }

    TempDir dir;
    fs::path path = dir / "song.s98";
    Bytes original;
};

TEST_F(S98SaveFailure, ReadOnlyFileInWritableFolder) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(RunAsNobody([&] { return SaveStatus(path); }), 1);
    ExpectUntouched();
}

TEST_F(S98SaveFailure, WritableFileInReadOnlyFolder) {
    fs::permissions(path, fs::perms::all);
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    EXPECT_EQ(RunAsNobody([&] { return SaveStatus(path); }), 1);
    ExpectUntouched();
}

TEST_F(S98SaveFailure, WriteFailingPartWay) {
    // A file size limit below the new image's size makes the write stop part-way.
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{60, 60};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(SaveStatus(path));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    ExpectUntouched();
}

TEST_F(S98SaveFailure, DumpRunningPastTheEnd) {
    Bytes file = Header('3', 0, 200, 0, {{4, 7987200, 0}});
    Append(file, Dump);
    original = file;
    WriteBytes(path, file);
    CS98V3 s98;
    ASSERT_TRUE(s98.Load(path));
    EXPECT_FALSE(s98.Save(path));
    EXPECT_EQ(s98.LastError(), S98Error::Damaged);
    ExpectUntouched();
}

TEST(S98SaveFile, FollowsSymlinkAndKeepsPermissions) {
    TempDir dir;
    const auto real = dir / "real.s98";
    const auto link = dir / "link.s98";
    WriteBytes(real, FileWithTag(Dump, "[S98]title=A\n"));
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.s98", link);

    CS98V3 s98;
    ASSERT_TRUE(s98.Load(link));
    s98.ClearTag();
    ASSERT_TRUE(s98.Save(link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), Written(10, 1000, 0, 128, 0, {{4, 7987200, 0}}, Dump));
    EXPECT_EQ(fs::status(real).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 2u);
}

TEST(S98SaveFile, FileNameOfTheLongestLengthIsReplaced) {
    TempDir dir;
    const auto path = dir / std::string(255, 'n');
    WriteBytes(path, FileWithTag(Dump, "[S98]title=A\n"));
    CS98V3 s98;
    ASSERT_TRUE(s98.Load(path));
    s98.ClearTag();
    ASSERT_TRUE(s98.Save(path));
    EXPECT_EQ(ReadBytes(path), Written(10, 1000, 0, 128, 0, {{4, 7987200, 0}}, Dump));
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 1u);
}

}  // namespace

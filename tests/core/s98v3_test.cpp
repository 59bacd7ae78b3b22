// SPDX-License-Identifier: MIT
#include "s98v3.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Loads files that the tests build themselves and checks what CS98V3 reports: header fields, dump
// size, tag texts, or the failure. LoadCases builds a table with one entry per file. The EdgeCases
// test writes each entry to a temporary folder, loads it into a new object and, if the load
// succeeds, passes that object to the entry's check. The remaining tests cover paths that cannot
// be opened, a very long path, and the limits on reading the tag block. Where a file uses the five
// dump bytes below, a DumpSize of 5 means the dump ended exactly at the tag or at the end of the
// file.
const Bytes SmallDump = {0x00, 0x10, 0x20, 0xFF, 0xFD};

// Fields are addressed by number: here 0 is the title, 1 the artist, 2 the game and 3 the year. A
// field without a value gives an empty string, so only hasTag tells a missing tag from an empty
// field.
std::string Value(const CS98V3 &s98, int field) {
    return TagFieldText(s98.Tag, field);
}

struct LoadCase {
    const char *name;
    Bytes file;
    S98Error error;  // None: the load succeeds
    // Called only after a successful load, so entries that must fail leave it null.
    std::function<void(const CS98V3 &)> check;
};

std::vector<LoadCase> LoadCases() {
    std::vector<LoadCase> cases;
    cases.push_back(
        {"version 2 is refused", Header('2', 0, 32, 0, {}), S98Error::UnsupportedVersion, nullptr});
    cases.push_back({"not S98", Bytes{'S', '9', '7', '3'}, S98Error::NotS98, nullptr});
    cases.push_back({"empty file", Bytes{}, S98Error::NotS98, nullptr});
    cases.push_back(
        {"shorter than the header", Bytes{'S', '9', '8', '3', 0, 0}, S98Error::Damaged, nullptr});
    {
        // Two device records of 16 bytes after the 32-byte header make 64 bytes. Cutting the file
        // at 40 keeps the header whole and leaves 8 bytes of the first record, so the failure
        // comes from the records.
        Bytes file = Header('3', 0, 64, 0, {{1, 1, 1}, {2, 2, 2}});
        file.resize(40);
        cases.push_back({"device records cut short", file, S98Error::Damaged, nullptr});
    }
    {
        Bytes file = Header('3', 0, 32, 0, {}, 0, 0, 65);
        // Room for all 65 records and 10 bytes more, so it is the count that fails the load and
        // not the length of the file.
        file.resize(32 + 16 * 65 + 10);
        cases.push_back({"more than 64 devices", file, S98Error::Damaged, nullptr});
    }
    {
        // The dump starts at 64, behind two device records, and nothing follows it, which gives
        // the file size of 64 + 5 = 69.
        Bytes file = Header('1', 0, 64, 0x50, {{2, 3993600, 1}, {15, 1996800, 2}}, 1, 60);
        Append(file, SmallDump);
        cases.push_back({"version 1 as players read it", file, S98Error::None, [](const CS98V3 &s) {
                             // Offsets 8 and 28 do not count: denominator 1000, the one default
                             // device.
                             EXPECT_EQ(s.Version, '1');
                             EXPECT_EQ(s.TimerNumerator, 1u);
                             EXPECT_EQ(s.TimerDenominator, 1000u);
                             EXPECT_EQ(s.LoopOffset, 0x50u);
                             // A failed ASSERT returns from this lambda only: Devices[0] is not
                             // read when the count is wrong, and the cases after this one still
                             // run.
                             ASSERT_EQ(s.DeviceCount, 1u);
                             EXPECT_EQ(s.Devices[0].Type, 4u);
                             EXPECT_EQ(s.Devices[0].Clock, 7987200u);
                             EXPECT_EQ(s.DumpSize, 5u);
                             EXPECT_EQ(s.FileSize, 69);
                             EXPECT_FALSE(s.Tag.hasTag);
                         }});
    }
    {
        // The length is given because the literal ends in a zero byte that must reach the file.
        // The bytes 83 5C are a single code page 932 character whose second byte is also the ASCII
        // backslash, so they have to be decoded as a pair.
        Bytes file = FileWithTag(SmallDump, std::string(" Song\x83\x5C title \r\n\0", 17));
        // Byte 3 is the version digit that follows "S98"; nothing else in the file changes.
        file[3] = '1';
        cases.push_back({"version 1 song title", file, S98Error::None, [](const CS98V3 &s) {
                             EXPECT_TRUE(s.Tag.hasTag);
                             EXPECT_EQ(s.Tag.charset, TagCharset::Ansi);
                             EXPECT_EQ(Value(s, 0), "Song\u30BD title");
                         }});
    }
    {
        // With the signature, even a version 1 block is read as key=value lines and not as one
        // plain title.
        Bytes file = FileWithTag(SmallDump, "[S98]title=T\n");
        file[3] = '1';
        cases.push_back({"version 1 block with the signature", file, S98Error::None,
                         [](const CS98V3 &s) { EXPECT_EQ(Value(s, 0), "T"); }});
    }
    {
        Bytes file = Header('3', 0, 32, 0, {});
        cases.push_back(
            {"defaults for timer and devices", file, S98Error::None, [](const CS98V3 &s) {
                 EXPECT_EQ(s.TimerNumerator, 10u);
                 EXPECT_EQ(s.TimerDenominator, 1000u);
                 ASSERT_EQ(s.DeviceCount, 1u);
                 EXPECT_EQ(s.Devices[0].Type, 4u);
                 EXPECT_EQ(s.Devices[0].Clock, 7987200u);
                 EXPECT_EQ(s.Devices[0].Pan, 0u);
                 // The dump offset, 32, is also the length of the file, so no dump bytes are left.
                 EXPECT_EQ(s.DumpSize, 0u);
                 EXPECT_STREQ(s.DeviceName[s.Devices[0].Type], "OPNA(YM2608)");
             }});
    }
    cases.push_back({"tag after the dump",
                     FileWithTag(SmallDump, std::string("[S98]title=A\nyear=1990\n\0", 24)),
                     S98Error::None, [](const CS98V3 &s) {
                         // 48 bytes of header and one device record, then 5 bytes of dump.
                         EXPECT_EQ(s.TagOffset, 53u);
                         EXPECT_EQ(s.DumpSize, 5u);
                         EXPECT_TRUE(s.Tag.hasTag);
                         EXPECT_EQ(s.Tag.charset, TagCharset::Ansi);
                         EXPECT_EQ(Value(s, 0), "A");
                         EXPECT_EQ(Value(s, 3), "1990");
                         EXPECT_EQ(Value(s, 1), "");
                     }});
    {
        // The tag before the dump: the block ends at the dump, whose bytes hold another key.
        Bytes file = Header('3', 48, 64, 0, {{4, 7987200, 0}});
        // The four x bring the block to 16 bytes, so it fills the space from offset 48 to the dump
        // at 64 exactly.
        Append(file, "[S98]game=G\nxxxx");
        Append(file, "title=T\n\xFD");
        cases.push_back({"tag before the dump", file, S98Error::None, [](const CS98V3 &s) {
                             EXPECT_EQ(s.DumpSize, 9u);
                             EXPECT_EQ(Value(s, 2), "G");
                             EXPECT_EQ(Value(s, 0), "");
                         }});
    }
    {
        Bytes file = Header('3', 0, 48, 0, {{4, 7987200, 0}});
        Append(file, SmallDump);
        Append(file, "[S98]title=T\n");
        cases.push_back({"no tag offset", file, S98Error::None, [](const CS98V3 &s) {
                             // Without a tag offset the dump runs to the end of the file: 5 bytes
                             // and the 13 of the text behind them, which is not searched for a
                             // tag.
                             EXPECT_EQ(s.DumpSize, 18u);
                             EXPECT_FALSE(s.Tag.hasTag);
                             EXPECT_EQ(Value(s, 0), "");
                         }});
    }
    // For cases that differ only in their tag block. The block is a std::string, so it can hold
    // zero bytes.
    auto tag = [&cases](const char *name, std::string block,
                        std::function<void(const CS98V3 &)> check) {
        cases.push_back({name, FileWithTag(SmallDump, block), S98Error::None, std::move(check)});
    };
    // The block ends at its first zero byte, or at the end of the file without one.
    tag("block ends at its zero byte", std::string("[S98]title=A\0artist=B\n", 22),
        [](const CS98V3 &s) {
            EXPECT_EQ(Value(s, 0), "A");
            EXPECT_EQ(Value(s, 1), "");
        });
    tag("block without a zero byte", "[S98]title=A\ngame=G",
        [](const CS98V3 &s) { EXPECT_EQ(Value(s, 2), "G"); });
    tag("lower-case signature is no tag", "[s98]title=A\n",
        [](const CS98V3 &s) { EXPECT_FALSE(s.Tag.hasTag); });
    {
        Bytes file = FileWithTag(SmallDump, "");
        // The tag offset is stored at byte 16 of the header. The dump size comes from the two
        // offsets alone, 5000 - 48 = 4952, though the file has just 53 bytes.
        PutDword(file, 16, 5000);
        cases.push_back({"tag offset past the end", file, S98Error::None, [](const CS98V3 &s) {
                             EXPECT_FALSE(s.Tag.hasTag);
                             EXPECT_EQ(s.DumpSize, 5000u - 48u);
                         }});
    }
    {
        // Tag and dump both start at 32, so the block between them has no bytes. The text there
        // belongs to the dump, which is 13 bytes long.
        Bytes file = Header('3', 32, 32, 0, {});
        Append(file, "[S98]title=A\n");
        cases.push_back(
            {"empty block: tag offset at the dump", file, S98Error::None, [](const CS98V3 &s) {
                 EXPECT_FALSE(s.Tag.hasTag);
                 EXPECT_EQ(s.DumpSize, 13u);
             }});
    }
    {
        // The block starts at 40, inside the text and behind its signature, and would end at a
        // dump offset far beyond the 45 bytes of the file. The load must still succeed, just
        // without a tag.
        Bytes file = Header('3', 40, 0xFFFFFF00u, 0, {});
        Append(file, "[S98]title=A\n");
        cases.push_back({"block running past the end", file, S98Error::None,
                         [](const CS98V3 &s) { EXPECT_FALSE(s.Tag.hasTag); }});
    }
    return cases;
}

TEST(S98Load, EdgeCases) {
    TempDir dir;
    for (const LoadCase &c : LoadCases()) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "case.s98";
        WriteBytes(path, c.file);
        // A new object for each case, so that nothing left by one file can satisfy the checks of
        // the next.
        CS98V3 s98;
        const bool loaded = s98.Load(path);
        EXPECT_EQ(loaded, c.error == S98Error::None);
        EXPECT_EQ(s98.LastError(), c.error);
        if (loaded) {
            EXPECT_EQ(s98.FilePath, path);
            if (c.check)
                c.check(s98);
        }
    }
}

TEST(S98Load, MissingFileFolderAndLongPath) {
    TempDir dir;
    // The same object takes every load below, so the last one also shows that a load works after
    // several failures.
    CS98V3 s98;
    EXPECT_FALSE(s98.Load(dir / "missing.s98"));
    EXPECT_EQ(s98.LastError(), S98Error::CannotOpen);
    EXPECT_EQ(FailureText(s98.LastFailure()), "cannot open: No such file or directory");
    EXPECT_FALSE(s98.Load(dir.Path()));
    EXPECT_EQ(s98.LastError(), S98Error::CannotOpen);
    EXPECT_EQ(FailureText(s98.LastFailure()), "cannot open: not a regular file");
    EXPECT_FALSE(s98.LoadForUpdate(dir.Path()));
    EXPECT_EQ(FailureText(s98.LastFailure()), "cannot open: not a regular file");

    auto path = dir.Path();
    for (int i = 0; i < 3; ++i) {
        // Each folder name stays below the usual limit of 255 for a single name; only the whole
        // path is long, 3 * 121 + 9 = 372 characters behind the temporary folder.
        path /= std::string(120, 'd');
        std::filesystem::create_directory(path);
    }
    path /= "song.s98";
    ASSERT_GT(path.native().size(), 300u);
    WriteBytes(path, FileWithTag(SmallDump, "[S98]title=A\n"));
    EXPECT_TRUE(s98.LoadForUpdate(path));
    EXPECT_EQ(s98.FilePath, path);
    EXPECT_TRUE(s98.Save(path));
}

}  // namespace

namespace {

// The tag block is read up to its zero byte: a file of nearly 2 GiB whose block is a hole of
// zeros loads without reading it; a block with no zero byte in its first 16 MiB fails.
TEST(S98Load, TagBlockEndsAtItsZeroByteAndAt16MiB) {
    TempDir dir;
    const auto sparse = dir / "sparse.s98";
    WriteBytes(sparse, FileWithTag(SmallDump, "[S98]"));
    std::error_code error;
    // Growing the file fills it with zeros, so the first zero byte comes right after the signature
    // and the block has no lines. A file system that refuses this size skips the test.
    std::filesystem::resize_file(sparse, 2147483647, error);
    if (error)
        GTEST_SKIP() << "no sparse file of 2 GiB here: " << error.message();
    CS98V3 s98;
    ASSERT_TRUE(s98.Load(sparse)) << FailureText(s98.LastFailure());
    EXPECT_FALSE(s98.Tag.hasTag);
    EXPECT_TRUE(s98.Tag.lines.empty());

    const auto large = dir / "large.s98";
    // The key and signature add 11 bytes to the 16 MiB of text, so no zero byte can turn up within
    // the limit.
    WriteBytes(large, FileWithTag(SmallDump, "[S98]title=" + std::string(16 << 20, 'x')));
    EXPECT_FALSE(s98.Load(large));
    EXPECT_EQ(s98.LastError(), S98Error::TagTooLarge);
    EXPECT_EQ(FailureText(s98.LastFailure()), "cannot read: tag block larger than 16 MiB");
    EXPECT_FALSE(s98.LoadForUpdate(large));
    EXPECT_EQ(FailureText(s98.LastFailure()), "cannot read: tag block larger than 16 MiB");
}

}  // namespace

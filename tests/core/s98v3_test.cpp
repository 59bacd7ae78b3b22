#include "s98v3.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

const Bytes SmallDump = {0x00, 0x10, 0x20, 0xFF, 0xFD};

std::string Value(const CS98V3 &s98, int field) {
    return s98.TagValue(field);
}

struct LoadCase {
    const char *name;
    Bytes file;
    S98Error error;  // None: the load succeeds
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
        Bytes file = Header('3', 0, 64, 0, {{1, 1, 1}, {2, 2, 2}});
        file.resize(40);
        cases.push_back({"device records cut short", file, S98Error::Damaged, nullptr});
    }
    {
        Bytes file = Header('3', 0, 32, 0, {}, 0, 0, 65);
        file.resize(32 + 16 * 65 + 10);
        cases.push_back({"more than 64 devices", file, S98Error::Damaged, nullptr});
    }
    {
        Bytes file = Header('1', 0, 64, 0x50, {{2, 3993600, 1}, {15, 1996800, 2}}, 1, 60);
        Append(file, SmallDump);
        cases.push_back(
            {"version 1 with the same layout", file, S98Error::None, [](const CS98V3 &s) {
                 EXPECT_EQ(s.Version, '1');
                 EXPECT_EQ(s.TimerNumerator, 1u);
                 EXPECT_EQ(s.TimerDenominator, 60u);
                 EXPECT_EQ(s.Compression, 0u);
                 EXPECT_EQ(s.LoopOffset, 0x50u);
                 ASSERT_EQ(s.DeviceCount, 2u);
                 EXPECT_EQ(s.Devices[1].Type, 15u);
                 EXPECT_EQ(s.Devices[1].Clock, 1996800u);
                 EXPECT_EQ(s.Devices[1].Pan, 2u);
                 EXPECT_EQ(s.Devices[1].Reserved, 0u);
                 EXPECT_EQ(s.DumpSize, 5u);
                 EXPECT_EQ(s.FileSize, 69);
                 EXPECT_FALSE(s.TagExists);
             }});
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
                 EXPECT_EQ(s.DumpSize, 0u);
                 EXPECT_STREQ(s.DeviceName[s.Devices[0].Type], "OPNA(YM2608)");
             }});
    }
    cases.push_back({"tag after the dump",
                     FileWithTag(SmallDump, std::string("[S98]title=A\nyear=1990\n\0", 24)),
                     S98Error::None, [](const CS98V3 &s) {
                         EXPECT_EQ(s.TagOffset, 53u);
                         EXPECT_EQ(s.DumpSize, 5u);
                         EXPECT_TRUE(s.TagExists);
                         EXPECT_EQ(s.Utf8, 0u);
                         EXPECT_EQ(Value(s, 0), "A");
                         EXPECT_EQ(Value(s, 3), "1990");
                         EXPECT_EQ(Value(s, 1), "");
                     }});
    {
        // The tag before the dump: the block ends at the dump, whose bytes hold another key.
        Bytes file = Header('3', 48, 64, 0, {{4, 7987200, 0}});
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
                             EXPECT_EQ(s.DumpSize, 18u);
                             EXPECT_FALSE(s.TagExists);
                             EXPECT_EQ(Value(s, 0), "");
                         }});
    }
    auto tag = [&cases](const char *name, std::string block,
                        std::function<void(const CS98V3 &)> check) {
        cases.push_back({name, FileWithTag(SmallDump, block), S98Error::None, std::move(check)});
    };
    tag("lower-case signature is no tag", "[s98]title=A\n", [](const CS98V3 &s) {
        EXPECT_FALSE(s.TagExists);
        EXPECT_EQ(Value(s, 0), "");
        EXPECT_EQ(std::memcmp(s.TagHead, "[s98]\0\0\0", 8), 0);
    });
    tag("keys in capitals", "[S98]TITLE=Foo\n",
        [](const CS98V3 &s) { EXPECT_EQ(Value(s, 0), "Foo"); });
    tag("byte-order mark right after the signature", "[S98]\xEF\xBB\xBFtitle=\xE6\x97\xA5\n",
        [](const CS98V3 &s) {
            EXPECT_EQ(s.Utf8, 1u);
            EXPECT_EQ(Value(s, 0), "\xE6\x97\xA5");
        });
    tag("byte-order mark elsewhere", "[S98]title=\xEF\xBB\xBF\n", [](const CS98V3 &s) {
        EXPECT_EQ(s.Utf8, 0u);
        EXPECT_TRUE(s.TagExists);
    });
    tag("signature and mark without keys", "[S98]\xEF\xBB\xBFnothing=here\n", [](const CS98V3 &s) {
        EXPECT_FALSE(s.TagExists);
        EXPECT_EQ(s.Utf8, 1u);
    });
    tag("empty value is found", "[S98]title=\n", [](const CS98V3 &s) {
        EXPECT_TRUE(s.TagExists);
        EXPECT_EQ(Value(s, 0), "");
    });
    tag("key found inside another key", "[S98]subtitle=A\ntitle=B\n",
        [](const CS98V3 &s) { EXPECT_EQ(Value(s, 0), "A"); });
    tag("double quote ends a value", "[S98]title=ab\"cd\n",
        [](const CS98V3 &s) { EXPECT_EQ(Value(s, 0), "ab"); });
    tag("CR LF keeps the CR", "[S98]title=A\r\nartist=B\r\n", [](const CS98V3 &s) {
        EXPECT_EQ(Value(s, 0), "A\r");
        EXPECT_EQ(Value(s, 1), "B\r");
    });
    tag("last value without line feed is absent", std::string("[S98]title=A\ngenre=Rock\0", 24),
        [](const CS98V3 &s) {
            EXPECT_EQ(Value(s, 0), "A");
            EXPECT_EQ(Value(s, 4), "");
        });
    tag("zero byte does not end a value", std::string("[S98]title=a\0b\n", 15),
        [](const CS98V3 &s) { EXPECT_EQ(std::memcmp(s.TagTitle, "a\0b\0", 4), 0); });
    tag("first of two occurrences", "[S98]title=1\ntitle=2\n",
        [](const CS98V3 &s) { EXPECT_EQ(Value(s, 0), "1"); });
    tag("600-byte value keeps 512 bytes", "[S98]title=" + std::string(600, 'x') + "\n",
        [](const CS98V3 &s) { EXPECT_EQ(Value(s, 0), std::string(512, 'x')); });
    // The last candidate position is one short of the block's end: a key that ends the block
    // exactly is never found, and one byte more is still not enough without a line feed.
    tag("key at the very end", "[S98]year=", [](const CS98V3 &s) { EXPECT_FALSE(s.TagExists); });
    tag("key at the last candidate position", "[S98]year=\n", [](const CS98V3 &s) {
        EXPECT_TRUE(s.TagExists);
        EXPECT_EQ(Value(s, 3), "");
    });
    tag("block of the signature only", "[S98]", [](const CS98V3 &s) { EXPECT_FALSE(s.TagExists); });
    tag("block shorter than the signature", "[S9", [](const CS98V3 &s) {
        EXPECT_FALSE(s.TagExists);
        EXPECT_EQ(std::memcmp(s.TagHead, "[S9\0\0", 5), 0);
    });
    {
        Bytes file = FileWithTag(SmallDump, "");
        PutDword(file, 16, 5000);
        cases.push_back({"tag offset past the end", file, S98Error::None, [](const CS98V3 &s) {
                             EXPECT_FALSE(s.TagExists);
                             EXPECT_EQ(s.DumpSize, 5000u - 48u);
                         }});
    }
    {
        Bytes file = Header('3', 32, 32, 0, {});
        Append(file, "[S98]title=A\n");
        cases.push_back(
            {"empty block: tag offset at the dump", file, S98Error::None, [](const CS98V3 &s) {
                 EXPECT_FALSE(s.TagExists);
                 EXPECT_EQ(s.DumpSize, 13u);
             }});
    }
    {
        Bytes file = Header('3', 40, 0xFFFFFF00u, 0, {});
        Append(file, "[S98]title=A\n");
        cases.push_back({"block running past the end", file, S98Error::None,
                         [](const CS98V3 &s) { EXPECT_FALSE(s.TagExists); }});
    }
    return cases;
}

TEST(S98Load, EdgeCases) {
    TempDir dir;
    for (const LoadCase &c : LoadCases()) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "case.s98";
        WriteBytes(path, c.file);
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
    CS98V3 s98;
    EXPECT_FALSE(s98.Load(dir / "missing.s98"));
    EXPECT_EQ(s98.LastError(), S98Error::CannotOpen);
    EXPECT_EQ(s98.LastErrorText(), "cannot open: No such file or directory");
    EXPECT_FALSE(s98.Load(dir.Path()));
    EXPECT_EQ(s98.LastError(), S98Error::CannotOpen);
    EXPECT_EQ(s98.LastErrorText(), "cannot open: not a regular file");
    EXPECT_FALSE(s98.LoadForUpdate(dir.Path()));
    EXPECT_EQ(s98.LastErrorText(), "cannot open: not a regular file");

    auto path = dir.Path();
    for (int i = 0; i < 3; ++i) {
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

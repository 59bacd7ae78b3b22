// Runs the built s98tag on hand-made files and checks its output, exit status and the bytes
// it writes.
#include "test_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<Json> lines;  // stdout parsed as JSON lines, when it is JSON
};

std::string ReadText(const fs::path &path) {
    const Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs s98tag with the arguments in the given folder, optionally as the user nobody.
Result RunTool(const TempDir &dir, const std::vector<std::string> &args, bool asNobody = false) {
    const fs::path outPath = dir.Path() / ".." / (dir.Path().filename().string() + ".out");
    const fs::path errPath = dir.Path() / ".." / (dir.Path().filename().string() + ".err");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(dir.Path().c_str()) != 0)
            ::_exit(120);
        if (asNobody) {
            const passwd *nobody = ::getpwnam("nobody");
            if (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                ::_exit(121);
        }
        std::vector<char *> argv{const_cast<char *>(S98TAG_PATH)};
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(S98TAG_PATH, argv.data());
        ::_exit(122);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Result result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (Json::accept(line))
            result.lines.push_back(Json::parse(line));
    }
    return result;
}

const Bytes Dump = {0x01, 0x02, 0x03, 0xFD};

// A file as s98tag writes it back: one OPNA, dump at 128, the tag block (if any) after it.
Bytes Normalised(const std::string &tagBlock) {
    Bytes bytes = Header('3', tagBlock.empty() ? 0 : 132, 128, 0, {{4, 7987200, 0}}, 10, 1000);
    PutDword(bytes, 12, 0);
    PutDword(bytes, 44, 0);
    bytes.resize(128, 0);
    Append(bytes, Dump);
    Append(bytes, tagBlock);
    return bytes;
}

const std::string Z(1, '\0');
const std::string Bom = "\xEF\xBB\xBF";

TEST(S98Tag, ShowJsonReportsEachFileInOrder) {
    TempDir dir;
    Bytes tagged = Header('1', 0, 64, 60, {{2, 3993600, 1}, {99, 5, 0}}, 1, 60);
    tagged.resize(64, 0);
    Append(tagged, Dump);
    PutDword(tagged, 16, static_cast<uint32_t>(tagged.size()));
    Append(tagged, "[S98]title=\x93\xfa\x96\x7b\ngame=G\n" + Z);
    WriteBytes(dir / "tagged.s98", tagged);
    WriteBytes(dir / "plain.s98", Header('3', 0, 32, 0, {}));
    WriteBytes(dir / "v2.s98", Header('2', 0, 32, 0, {}));
    WriteBytes(dir / "text.txt", Bytes{'h', 'i'});
    WriteBytes(dir / "short.s98", Bytes{'S', '9', '8', '3', 0});

    const Result r = RunTool(dir, {"show", "--json", "tagged.s98", "plain.s98", "v2.s98",
                                   "text.txt", "short.s98", "missing.s98"});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.lines.size(), 6u);
    const Json expected = Json::parse(R"json({"file": "tagged.s98", "ok": true, "version": "1",
        "timer": [1, 60], "tag_offset": 68, "dump_offset": 64, "dump_size": 4, "loop_offset": 60,
        "file_size": 92, "device_count": 2,
        "devices": [{"type": 2, "name": "OPN(YM2203)", "clock": 3993600, "pan": 1},
                    {"type": 99, "name": null, "clock": 5, "pan": 0}],
        "tag": {"charset": "ANSI", "title": "日本", "artist": "", "game": "G", "year": "",
                "genre": "", "comment": "", "copyright": "", "s98by": "", "system": ""}})json");
    EXPECT_EQ(r.lines[0], expected);
    EXPECT_EQ(r.out.rfind(R"({"file":"tagged.s98","ok":true,"version":"1","timer":[1,60],)", 0),
              0u);
    EXPECT_EQ(r.lines[1]["tag"], nullptr);
    EXPECT_EQ(r.lines[1]["devices"][0]["name"], "OPNA(YM2608)");
    const std::pair<const char *, const char *> failures[] = {
        {"v2.s98", "unsupported S98 version 2"},
        {"text.txt", "not an S98 file"},
        {"short.s98", "damaged S98 file"},
        {"missing.s98", "cannot open"},
    };
    std::string expectedErr;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(
            r.lines[2 + i],
            (Json{{"file", failures[i].first}, {"ok", false}, {"error", failures[i].second}}));
        expectedErr +=
            std::string("s98tag: ") + failures[i].first + ": " + failures[i].second + "\n";
    }
    EXPECT_EQ(r.err, expectedErr);

    const Result text = RunTool(dir, {"show", "tagged.s98"});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("日本"), std::string::npos);
}

TEST(S98Tag, SetKeepsUnnamedValuesByteForByte) {
    TempDir dir;
    // The title is not valid code page 932: decoding and encoding it again would damage it.
    WriteBytes(dir / "a.s98", FileWithTag(Dump, "[S98]title=\x85\x40\xA0z\nyear=1990\n" + Z));
    const Result r = RunTool(dir, {"set", "--artist=作者", "a.s98"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir / "a.s98"),
              Normalised("[S98]title=\x85\x40\xA0z\nartist=\x8d\xec\x8e\xd2\nyear=1990\n" + Z));
}

TEST(S98Tag, SetConvertsWhenTheCharacterSetChanges) {
    TempDir dir;
    WriteBytes(dir / "a.s98", FileWithTag(Dump, "[S98]title=\x93\xfa\x96\x7b\n" + Z));
    EXPECT_EQ(RunTool(dir, {"set", "--charset=UTF-8", "--game=G", "a.s98"}).status, 0);
    EXPECT_EQ(ReadBytes(dir / "a.s98"),
              Normalised("[S98]" + Bom + "title=\xE6\x97\xA5\xE6\x9C\xAC\ngame=G\n" + Z));

    EXPECT_EQ(RunTool(dir, {"set", "--charset=ANSI", "a.s98"}).status, 0);
    EXPECT_EQ(ReadBytes(dir / "a.s98"), Normalised("[S98]title=\x93\xfa\x96\x7b\ngame=G\n" + Z));
}

TEST(S98Tag, SetOnFileWithoutTagWritesUtf8AndEmptyValuesDropTheTag) {
    TempDir dir;
    WriteBytes(dir / "a.s98", FileWithTag(Dump, ""));
    EXPECT_EQ(RunTool(dir, {"set", "--title=曲", "--year=1990", "a.s98"}).status, 0);
    EXPECT_EQ(ReadBytes(dir / "a.s98"),
              Normalised("[S98]" + Bom + "title=\xE6\x9B\xB2\nyear=1990\n" + Z));

    EXPECT_EQ(RunTool(dir, {"set", "--title=", "a.s98"}).status, 0);
    EXPECT_EQ(ReadBytes(dir / "a.s98"), Normalised("[S98]" + Bom + "year=1990\n" + Z));

    EXPECT_EQ(RunTool(dir, {"set", "--year=", "a.s98"}).status, 0);
    EXPECT_EQ(ReadBytes(dir / "a.s98"), Normalised(""));
}

TEST(S98Tag, RemoveDropsTheTagBlock) {
    TempDir dir;
    WriteBytes(dir / "a.s98", FileWithTag(Dump, "[S98]title=A\n" + Z));
    EXPECT_EQ(RunTool(dir, {"remove", "a.s98"}).status, 0);
    EXPECT_EQ(ReadBytes(dir / "a.s98"), Normalised(""));
}

TEST(S98Tag, FoldersInNameOrderSubfoldersAfterFiles) {
    TempDir dir;
    const Bytes file = FileWithTag(Dump, "");
    fs::create_directories(dir / "top/b/inner");
    fs::create_directories(dir / "top/a");
    for (const char *name : {"top/z.s98", "top/.hidden.s98", "top/m.s98", "top/b/2.s98",
                             "top/b/1.s98", "top/b/inner/x.s98", "top/a/y.s98"})
        WriteBytes(dir / name, file);
    fs::create_directory_symlink("..", dir / "top/a/loop");

    auto files = [&](const std::vector<std::string> &args) {
        std::vector<std::string> names;
        for (const Json &line : RunTool(dir, args).lines)
            names.push_back(line["file"]);
        return names;
    };
    EXPECT_EQ(files({"show", "--json", "top"}),
              (std::vector<std::string>{"top/.hidden.s98", "top/m.s98", "top/z.s98"}));
    EXPECT_EQ(files({"show", "--json", "-r", "top/"}),
              (std::vector<std::string>{"top/.hidden.s98", "top/m.s98", "top/z.s98", "top/a/y.s98",
                                        "top/b/1.s98", "top/b/2.s98", "top/b/inner/x.s98"}));
    EXPECT_EQ(files({"-r", "show", "--json", "top/"}),
              (std::vector<std::string>{"top/.hidden.s98", "top/m.s98", "top/z.s98", "top/a/y.s98",
                                        "top/b/1.s98", "top/b/2.s98", "top/b/inner/x.s98"}));
}

TEST(S98Tag, UsageErrorsAndHelp) {
    TempDir dir;
    const std::vector<std::vector<std::string>> usageErrors = {
        {},
        {"show"},
        {"frobnicate", "a.s98"},
        {"set", "--charset=latin1", "a.s98"},
        {"set", "--colour=red", "a.s98"},
    };
    for (const auto &args : usageErrors) {
        const Result r = RunTool(dir, args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.err.find("Usage"), std::string::npos);
    }
    const Result help = RunTool(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char *word : {"show", "set", "remove", "--json"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

TEST(S98Tag, ReadOnlyFileCannotBeWritten) {
    TempDir dir;
    fs::permissions(dir.Path(), fs::perms::all);
    const Bytes original = FileWithTag(Dump, "[S98]title=A\n" + Z);
    WriteBytes(dir / "a.s98", original);
    fs::permissions(dir / "a.s98", fs::perms::owner_read | fs::perms::others_read);
    const Result r = RunTool(dir, {"remove", "a.s98"}, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: a.s98: cannot write\n");
    EXPECT_EQ(ReadBytes(dir / "a.s98"), original);
}

}  // namespace

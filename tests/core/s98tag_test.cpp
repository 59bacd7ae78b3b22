// SPDX-License-Identifier: MIT
// Runs the built s98tag on hand-made files and checks its output, exit status and the bytes
// it writes. On Windows the cases that need fork, a second user, symbolic links, named pipes,
// devices, names that are not UTF-8 or limits and libraries set for the run are left out; the
// rest run there against s98tag.exe beside the test, with the same expected bytes.
#include "test_files.h"

#include "commands.h"
#include "ordered_work.h"
#include "s98v3.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Runs the built s98tag as a child process on small files in a temporary folder, then compares its
// exit status, both output streams and the bytes left on disk. StartTool forks and prepares the
// child, FinishTool waits for it and gathers a Result, and RunTool does both in a row; tests that
// must act while the tool is running call the first two themselves. FileWithTag builds inputs, and
// Normalised builds the image a save is expected to leave. A few tests use library parts directly,
// such as CS98V3 as a competing writer. Status 1 stands for a failure, 2 for a usage error.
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

void WriteText(const fs::path &path, std::string_view text) {
    WriteBytes(path, Bytes(text.begin(), text.end()));
}

#if defined(_WIN32)
// The limits of a run are set on Linux only.
using rlim_t = std::uint64_t;
constexpr rlim_t RLIM_INFINITY = ~rlim_t{0};
#endif

struct RunOptions {
    bool asNobody = false;
    rlim_t fileSizeLimit = RLIM_INFINITY;
    std::string folder = {};            // the subfolder of the test folder to run in
    std::string input = {};             // standard input
    std::string stdoutPath = {};        // where standard output goes instead of a file read back
    std::vector<std::string> env = {};  // NAME=VALUE set for the run
    rlim_t addressSpaceLimit = RLIM_INFINITY;
    bool closedPipe = false;                 // standard output is a pipe nobody reads from any more
    rlim_t descriptorLimit = RLIM_INFINITY;  // ulimit -n
};

// Standard input of a run, beside the folder.
fs::path InputPath(const TempDir &dir) {
    return dir.Path() / ".." / (dir.Path().filename().string() + ".in");
}

#if defined(_WIN32)
// A started s98tag.exe whose output goes to files beside the folder.
struct Running {
    HANDLE process = nullptr;
    fs::path outPath, errPath;
};

// s98tag.exe, built beside the test.
fs::path ToolPath() {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()))) >= path.size())
        path.resize(path.size() * 2);
    path.resize(length);
    return fs::path(path).parent_path() / L"s98tag.exe";
}

// One argument of a command line, as the C runtime of the program started splits it again:
// in quotes, with the backslashes before a quote (and before the closing one) doubled.
std::wstring Quoted(std::string_view utf8) {
    std::wstring text(utf8.size(), L'\0');
    text.resize(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(),
                                      int(text.size())));
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

HANDLE OpenInherited(const fs::path &path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return ::CreateFileW(path.c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

Running StartTool(const TempDir &dir, const std::vector<std::string> &args,
                  RunOptions options = {}) {
    EXPECT_TRUE(options.env.empty() && !options.asNobody && !options.closedPipe)
        << "not on Windows";
    Running run;
    run.outPath = dir.Path() / ".." / (dir.Path().filename().string() + ".out");
    run.errPath = dir.Path() / ".." / (dir.Path().filename().string() + ".err");
    const fs::path inPath = InputPath(dir);
    WriteText(inPath, options.input);
    HANDLE in = OpenInherited(inPath, GENERIC_READ, OPEN_EXISTING);
    HANDLE out = OpenInherited(run.outPath, GENERIC_WRITE, CREATE_ALWAYS);
    if (!options.stdoutPath.empty()) {
        ::CloseHandle(out);
        out = OpenInherited(PathFromUtf8(options.stdoutPath), GENERIC_WRITE, OPEN_EXISTING);
    }
    HANDLE err = OpenInherited(run.errPath, GENERIC_WRITE, CREATE_ALWAYS);
    const fs::path tool = ToolPath();
    std::wstring command = Quoted(Utf8FromPath(tool));
    for (const std::string &arg : args)
        command += L' ' + Quoted(arg);
    const fs::path folder =
        options.folder.empty() ? dir.Path() : dir.Path() / PathFromUtf8(options.folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
        ::CreateProcessW(tool.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         folder.c_str(), &startup, &process)) {
        ::CloseHandle(process.hThread);
        run.process = process.hProcess;
    }
    for (HANDLE handle : {in, out, err})
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    return run;
}

// The exit status of a started s98tag, once it has ended; -1 when it could not be started.
int WaitForTool(const Running &run) {
    if (run.process == nullptr)
        return -1;
    DWORD status = DWORD(-1);
    ::WaitForSingleObject(run.process, INFINITE);
    ::GetExitCodeProcess(run.process, &status);
    ::CloseHandle(run.process);
    return int(status);
}
#else
// A started s98tag whose output goes to files beside the folder.
struct Running {
    pid_t pid = -1;
    fs::path outPath, errPath;
};

Running StartTool(const TempDir &dir, const std::vector<std::string> &args,
                  RunOptions options = {}) {
    Running run;
    run.outPath = dir.Path() / ".." / (dir.Path().filename().string() + ".out");
    run.errPath = dir.Path() / ".." / (dir.Path().filename().string() + ".err");
    const fs::path inPath = InputPath(dir);
    WriteText(inPath, options.input);
    run.pid = ::fork();
    if (run.pid == 0) {
        const int in = ::open(inPath.c_str(), O_RDONLY);
        int out = ::open(run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!options.stdoutPath.empty())
            out = ::open(options.stdoutPath.c_str(), O_WRONLY);
        int ends[2];
        if (options.closedPipe && ::pipe(ends) == 0) {
            ::close(ends[0]);
            out = ends[1];
        }
        for (const std::string &variable : options.env)
            ::putenv(const_cast<char *>(variable.c_str()));
        const int err = ::open(run.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The shell's $PWD: the folder as named, a link in it not resolved.
        const std::string folder =
            (options.folder.empty() ? dir.Path() : dir.Path() / options.folder).string();
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0 || ::chdir(folder.c_str()) != 0 ||
            ::setenv("PWD", folder.c_str(), 1) != 0)
            ::_exit(120);
        if (options.asNobody) {
            const passwd *nobody = ::getpwnam("nobody");
            if (nobody == nullptr || ::setgroups(0, nullptr) != 0 ||
                ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                ::_exit(121);
        }
        rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
        rlimit space{options.addressSpaceLimit, options.addressSpaceLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || ::setrlimit(RLIMIT_AS, &space) != 0)
            ::_exit(123);
        if (options.descriptorLimit != RLIM_INFINITY) {
            for (int fd = 3; fd < 1024; ++fd)  // what the test process left open
                ::close(fd);
            rlimit files{options.descriptorLimit, options.descriptorLimit};
            if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
                ::_exit(124);
        }
        std::vector<char *> argv{const_cast<char *>(S98TAG_PATH)};
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(S98TAG_PATH, argv.data());
        ::_exit(122);
    }
    return run;
}

// The exit status of a started s98tag, once it has ended; -1 when it did not exit.
int WaitForTool(const Running &run) {
    int status = 0;
    ::waitpid(run.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

Result FinishTool(const Running &run) {
    Result result;
    result.status = WaitForTool(run);
    fs::remove(run.outPath.parent_path() / (run.outPath.stem().string() + ".in"));
    result.out = ReadText(run.outPath);
    result.err = ReadText(run.errPath);
    fs::remove(run.outPath);
    fs::remove(run.errPath);
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (Json::accept(line))
            result.lines.push_back(Json::parse(line));
    }
    return result;
}

// Runs s98tag with the arguments in the given folder.
Result RunTool(const TempDir &dir, const std::vector<std::string> &args, RunOptions options = {}) {
    return FinishTool(StartTool(dir, args, options));
}

// One three-byte register write and the end mark: a valid dump that lasts no ticks.
const Bytes Dump = {0x01, 0x02, 0x03, 0xFD};

// A file as s98tag writes it back: one OPNA, dump at 128, the tag block (if any) after it.
Bytes Normalised(const std::string &tagBlock) {
    // The tag offset 132 is the dump offset 128 plus the four bytes of Dump, so this fits files
    // with that dump and no other. Without a tag the offset is 0. The timer of 10/1000 s makes a
    // tick 10 ms.
    Bytes bytes = Header('3', tagBlock.empty() ? 0 : 132, 128, 0, {{4, 7987200, 0}}, 10, 1000);
    PutDword(bytes, 12, 0);
    PutDword(bytes, 44, 0);
    bytes.resize(128, 0);
    Append(bytes, Dump);
    Append(bytes, tagBlock);
    return bytes;
}

// Kept as a std::string because a zero byte inside a literal would end it when the literal is
// converted, and the terminator would be lost from the tag block.
const std::string Z(1, '\0');
// Right after "[S98]" these bytes mark the block as UTF-8; a block without them is read and
// written as code page 932, shown as "ANSI".
const std::string Bom = "\xEF\xBB\xBF";

TEST(S98Tag, ShowJsonReportsEachFileInOrder) {
    TempDir dir;
    // One tick, then a wait of 2 + 2 ticks where the loop starts, a register write, the end.
    Bytes tagged = Header('3', 0, 64, 65, {{2, 3993600, 1}, {99, 5, 0}}, 1, 60);
    tagged.resize(64, 0);
    Append(tagged, Bytes{0xFF, 0xFE, 0x02, 0x00, 0x10, 0x20, 0xFD});
    // The tag offset is known once the dump is in place: 64 header bytes and 7 dump bytes give 71.
    // The 37 bytes of the tag block then bring the file to the 108 expected below.
    PutDword(tagged, 16, static_cast<uint32_t>(tagged.size()));
    Append(tagged, "[S98]title=\x93\xfa\x96\x7b\ngame=G\n Ripper = R \n" + Z);
    WriteBytes(dir / "tagged.s98", tagged);
    WriteBytes(dir / "plain.s98", Header('3', 0, 32, 0, {}));
    WriteBytes(dir / "v2.s98", Header('2', 0, 32, 0, {}));
    WriteBytes(dir / "text.txt", Bytes{'h', 'i'});
    WriteBytes(dir / "short.s98", Bytes{'S', '9', '8', '3', 0});

    const Result r = RunTool(dir, {"show", "--json", "tagged.s98", "plain.s98", "v2.s98",
                                   "text.txt", "short.s98", "missing.s98"});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.lines.size(), 6u);
    // The dump lasts 1 + (2 + 2) = 5 ticks, and the loop starts after the first, leaving 4. At
    // 1/60 s per tick that is 83.3 and 66.7 ms, both rounded down. The blanks around the Ripper
    // key and value are dropped, and an unknown device type has a null name.
    const Json expected = Json::parse(R"json({"file": "tagged.s98", "ok": true, "version": "3",
        "timer": [1, 60], "tag_offset": 71, "dump_offset": 64, "dump_size": 7, "loop_offset": 65,
        "file_size": 108, "device_count": 2,
        "devices": [{"type": 2, "name": "OPN(YM2203)", "clock": 3993600, "pan": 1},
                    {"type": 99, "name": null, "clock": 5, "pan": 0}],
        "ticks": 5, "length_ms": 83, "loop_ticks": 4, "loop_length_ms": 66,
        "tag": {"charset": "ANSI", "title": "日本", "artist": "", "game": "G", "year": "",
                "genre": "", "comment": "", "copyright": "", "s98by": "", "system": "",
                "other": [["Ripper", "R"]]}})json");
    EXPECT_EQ(r.lines[0], expected);
    // Comparing parsed objects ignores the order of keys, so the start of the raw text is checked
    // as well. rfind with position 0 matches at the very beginning or not at all.
    EXPECT_EQ(r.out.rfind(R"({"file":"tagged.s98","ok":true,"version":"3","timer":[1,60],)", 0),
              0u);
    EXPECT_EQ(r.lines[1]["tag"], nullptr);
    EXPECT_EQ(r.lines[1]["ticks"], 0);
    EXPECT_EQ(r.lines[1]["loop_ticks"], nullptr);
    EXPECT_EQ(r.lines[1]["loop_length_ms"], nullptr);
    // A header that lists no device is reported as having one OPNA.
    EXPECT_EQ(r.lines[1]["devices"][0]["name"], "OPNA(YM2608)");
    const std::pair<const char *, const char *> failures[] = {
        {"v2.s98", "unsupported S98 version 2"},
        {"text.txt", "not an S98 file"},
        {"short.s98", "damaged S98 file"},
        {"missing.s98", "cannot open: No such file or directory"},
    };
    std::string expectedErr;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(
            r.lines[2 + i],
            (Json{{"file", failures[i].first}, {"ok", false}, {"error", failures[i].second}}));
        expectedErr +=
            std::string("s98tag: ") + failures[i].first + ": " + failures[i].second + "\n";
    }
    // Comparing the whole stream also fixes the order of the messages and shows that the two good
    // files cause none.
    EXPECT_EQ(r.err, expectedErr);

    const Result text = RunTool(dir, {"show", "tagged.s98"});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("    title: 日本\n"), std::string::npos);
    EXPECT_NE(text.out.find("    system: \n    other: Ripper=R\n"), std::string::npos);
    EXPECT_NE(text.out.find("  length: 0:00.083\n  loop: 0:00.066\n"), std::string::npos);
}

// "bom" only for UTF-8, "undecodable" only for a tag with bytes that did not decode.
TEST(S98Tag, ShowNamesTheMarkAndTheBytesNotDecoded) {
    struct Case {
        const char *name;
        std::string block;
        Json tag;  // the members besides the values
        const char *text;
    };
    const Case cases[] = {
        {"code page 932", "[S98]title=\x93\xfa\n", {{"charset", "ANSI"}}, "  tag: ANSI\n"},
        {"UTF-8 with the mark",
         "[S98]" + Bom + "title=テスト\n",
         {{"charset", "UTF-8"}, {"bom", true}},
         "  tag: UTF-8\n"},
        {"UTF-8 without the mark",
         "[S98]title=テスト\n",
         {{"charset", "UTF-8"}, {"bom", false}},
         "  tag: UTF-8 (no byte-order mark)\n"},
        {"damaged code page 932",
         "[S98]title=\x93\xfa\xFD\n",
         {{"charset", "ANSI"}, {"undecodable", 1}},
         "  tag: ANSI (1 byte not decoded)\n"},
        {"damaged UTF-8",
         "[S98]" + Bom + "title=\x93\xfa\n",
         {{"charset", "UTF-8"}, {"bom", true}, {"undecodable", 2}},
         "  tag: UTF-8 (2 bytes not decoded)\n"},
        {"version 1 title", "Song", {{"charset", "ANSI"}}, "  tag: ANSI\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Bytes file = FileWithTag(Dump, c.block + Z);
        if (c.block == "Song")
            file[3] = '1';
        WriteBytes(dir / "a.s98", file);
        const Result json = RunTool(dir, {"show", "--json", "a.s98"});
        ASSERT_EQ(json.lines.size(), 1u) << json.err;
        Json members = json.lines[0]["tag"];
        for (std::string_view field : TagFieldNames)
            members.erase(std::string(field));
        members.erase("other");
        EXPECT_EQ(members, c.tag);
        const Result text = RunTool(dir, {"show", "a.s98"});
        EXPECT_NE(text.out.find(c.text), std::string::npos) << text.out;
    }
}

// A UTF-8 tag without the mark gets it from any write; set --charset=UTF-8 changes nothing else.
TEST(S98Tag, SetWritesTheMarkAndKeepsEveryLine) {
    TempDir dir;
    const std::string lines = "title=テスト\r\nripper = R\n# \xE2\x99\xAA\n";
    WriteBytes(dir / "a.s98", FileWithTag(Dump, "[S98]" + lines + Z));
    Result r = RunTool(dir, {"set", "-n", "--charset=UTF-8", "a.s98"});
    EXPECT_EQ(r.out, "a.s98: charset: \"UTF-8 (no byte-order mark)\" -> \"UTF-8\"\n");
    r = RunTool(dir, {"set", "--charset=UTF-8", "a.s98"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir / "a.s98"), Normalised("[S98]" + Bom + lines + Z));

    WriteBytes(dir / "b.s98", FileWithTag(Dump, "[S98]" + lines + Z));
    EXPECT_EQ(RunTool(dir, {"set", "--game=ゲーム", "b.s98"}).status, 0);
    EXPECT_EQ(ReadBytes(dir / "b.s98"), Normalised("[S98]" + Bom + lines + "game=ゲーム\n" + Z));
}

// recode reads the tag's bytes in --from whatever the mark says and writes them in --to; a
// file whose tag would not change is not written at all.
TEST(S98Tag, RecodeReadsTheBytesAgainAndWritesOnlyWhatChanges) {
    const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本 in UTF-8, valid in both
    const std::string sjis = "\x93\xfa\x96\x7b";           // 日本 in code page 932
    struct Case {
        const char *name;
        std::string block;
        std::vector<std::string> options;
        std::string written;  // empty: the file is not written
        std::string dryRun;
    };
    const Case cases[] = {
        {"valid in both, read as UTF-8",
         "[S98]title=" + nihon + "\nx=" + nihon + "\n",
         {"--from=UTF-8"},
         "[S98]" + Bom + "title=" + nihon + "\nx=" + nihon + "\n",
         "a.s98: charset: \"ANSI\" -> \"UTF-8\"\na.s98: title: \"譌･譛ｬ\" -> \"日本\"\n"},
        {"read as UTF-8, written in code page 932",
         "[S98]title=" + nihon + "\n",
         {"--from=UTF-8", "--to=ANSI"},
         "[S98]title=" + sjis + "\n",
         "a.s98: title: \"譌･譛ｬ\" -> \"日本\"\n"},
        {"UTF-8 without the mark gets it",
         "[S98]title=テスト\n",
         {"--from=utf8"},
         "[S98]" + Bom + "title=テスト\n",
         "a.s98: charset: \"UTF-8 (no byte-order mark)\" -> \"UTF-8\"\n"},
        {"the mark's bytes read as code page 932",
         "[S98]" + Bom + "title=" + nihon + "\n",
         {"--from=ANSI", "--to=UTF-8"},
         "[S98]" + Bom + "title=譌･譛ｬ\n",
         "a.s98: title: \"日本\" -> \"譌･譛ｬ\"\n"},
        {"already so: not written", "[S98]" + Bom + "title=テスト\n", {"--from=UTF-8"}, "", ""},
        {"code page 932 as code page 932: not written",
         "[S98]title=" + sjis + "\n",
         {"--from=SJIS"},
         "",
         ""},
        {"no tag block: not written", "", {"--from=UTF-8"}, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes original = FileWithTag(Dump, c.block.empty() ? "" : c.block + Z);
        WriteBytes(dir / "a.s98", original);
        std::vector<std::string> args = {"recode", "-n"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("a.s98");
        Result r = RunTool(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.dryRun);
        EXPECT_EQ(ReadBytes(dir / "a.s98"), original);
        args.erase(args.begin() + 1);
        r = RunTool(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadBytes(dir / "a.s98"),
                  c.written.empty() ? original : Normalised(c.written + Z));
    }
}

// There and back again gives the bytes and the text it started with.
TEST(S98Tag, RecodeRoundTrips) {
    TempDir dir;
    const std::string block = "[S98]title=テスト\ncomment=\xF0\x9F\x8E\xB5\n";
    WriteBytes(dir / "a.s98", FileWithTag(Dump, block + Z));
    const Result before = RunTool(dir, {"show", "--json", "a.s98"});
    EXPECT_EQ(RunTool(dir, {"recode", "--from=UTF-8", "a.s98"}).status, 0);
    EXPECT_EQ(RunTool(dir, {"recode", "--from=UTF-8", "--to=ANSI", "a.s98"}).status, 0);
    // "🎵" is not in code page 932: written as "?", with a warning.
    Result r = RunTool(dir, {"show", "--json", "a.s98"});
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0]["tag"]["charset"], "ANSI");
    EXPECT_EQ(r.lines[0]["tag"]["comment"], "?");
    r = RunTool(dir, {"recode", "--from=ANSI", "--to=UTF-8", "a.s98"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir / "a.s98"),
              Normalised("[S98]" + Bom + "title=テスト\ncomment=?\n" + Z));
    r = RunTool(dir, {"recode", "--from=UTF-8", "--to=ANSI", "a.s98"});
    EXPECT_EQ(ReadBytes(dir / "a.s98"),
              Normalised("[S98]title=\x83\x65\x83\x58\x83\x67\ncomment=?\n" + Z));
    ASSERT_EQ(before.lines.size(), 1u);
    EXPECT_EQ(before.lines[0]["tag"]["title"], "テスト");
}

TEST(S98Tag, RecodeNeedsACharacterSetItKnows) {
    TempDir dir;
    WriteBytes(dir / "a.s98", FileWithTag(Dump, "[S98]title=A\n" + Z));
    const std::pair<std::vector<std::string>, const char *> cases[] = {
        {{"recode", "a.s98"}, "s98tag: --from is required\n"},
        {{"recode", "--from=EUC-JP", "a.s98"},
         "s98tag: --from: unknown character set 'EUC-JP' (use ANSI or UTF-8)\n"},
        {{"recode", "--from=ANSI", "--to=", "a.s98"},
         "s98tag: --to: unknown character set '' (use ANSI or UTF-8)\n"},
        {{"recode", "--from=ANSI"}, "s98tag: PATH is required (or --files-from=FILE)\n"},
    };
    for (const auto &[args, message] : cases) {
        const Result r = RunTool(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string(message) + "Try 's98tag --help'.\n");
    }
}

TEST(S98Tag, PlayingTimeWithoutLoopAndUnknown) {
    TempDir dir;
    // 60,000 ticks of 10 ms: ten minutes; no loop.
    WriteBytes(dir / "long.s98", FileWithTag({0xFE, 0xDE, 0xD4, 0x03, 0xFD}, ""));
    // A wait number of more than five bytes: the length is unknown.
    WriteBytes(dir / "odd.s98", FileWithTag({0xFE, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, ""));
    const Result r = RunTool(dir, {"show", "--json", "long.s98", "odd.s98"});
    ASSERT_EQ(r.lines.size(), 2u);
    // The wait number is 94 + 84 * 128 + 3 * 16384 = 59,998, and a wait adds 2 to it.
    EXPECT_EQ(r.lines[0]["ticks"], 60000);
    EXPECT_EQ(r.lines[0]["length_ms"], 600000);
    EXPECT_EQ(r.lines[0]["loop_ticks"], nullptr);
    EXPECT_EQ(r.lines[0]["loop_length_ms"], nullptr);
    // Unknown must be null, not 0, because 0 is a real length for an empty dump. The text form
    // likewise keeps "none" and "unknown" apart.
    for (const char *key : {"ticks", "length_ms", "loop_ticks", "loop_length_ms"})
        EXPECT_EQ(r.lines[1][key], nullptr) << key;
    const Result text = RunTool(dir, {"show", "long.s98", "odd.s98"});
    EXPECT_NE(text.out.find("  length: 10:00.000\n  loop: none\n"), std::string::npos);
    EXPECT_NE(text.out.find("  length: unknown\n  loop: unknown\n"), std::string::npos);
}

TEST(S98Tag, SetKeepsUnnamedValuesByteForByte) {
    TempDir dir;
    // The title is not valid code page 932: decoding and encoding it again would damage it.
    WriteBytes(dir / "a.s98", FileWithTag(Dump, "[S98]title=\x85\x40\xA0z\nyear=1990\n" + Z));
    const Result r = RunTool(dir, {"set", "--artist=作者", "a.s98"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The argument arrives as UTF-8 but is stored in the tag's own character set. The new line
    // goes after the existing ones, and the title's bytes are copied without being decoded.
    EXPECT_EQ(ReadBytes(dir / "a.s98"),
              Normalised("[S98]title=\x85\x40\xA0z\nyear=1990\nartist=\x8d\xec\x8e\xd2\n" + Z));
}

// The set of one field keeps every other line, and a value may hold quotes and line breaks.
TEST(S98Tag, SetKeepsOtherLinesAndWritesValuesOfSeveralLines) {
    TempDir dir;
    WriteBytes(dir / "a.s98",
               FileWithTag(Dump, "[S98]comment=line one\ncomment=line two\nripper=someone\n" + Z));
    Result r = RunTool(dir, {"set", "--artist=X", "a.s98"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        ReadBytes(dir / "a.s98"),
        Normalised("[S98]comment=line one\ncomment=line two\nripper=someone\nartist=X\n" + Z));
    // CR LF and LF both count as line breaks, blanks around a line are trimmed, and empty lines at
    // the end are dropped. What is left becomes one "comment=" line per line of text, at the place
    // of the old ones.
    r = RunTool(dir, {"set", "--comment=say \"hi\"\r\n there \n\n", "a.s98"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir / "a.s98"),
              Normalised("[S98]comment=say \"hi\"\ncomment=there\nripper=someone\nartist=X\n" + Z));
    r = RunTool(dir, {"show", "a.s98"});
    EXPECT_NE(r.out.find("    comment: say \"hi\"\n             there\n"), std::string::npos);
    r = RunTool(dir, {"show", "--json", "a.s98"});
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0]["tag"]["comment"], "say \"hi\"\nthere");
    EXPECT_EQ(r.lines[0]["tag"]["other"], Json::parse(R"([["ripper", "someone"]])"));
}

TEST(S98Tag, SetConvertsWhenTheCharacterSetChanges) {
    TempDir dir;
    WriteBytes(dir / "a.s98", FileWithTag(Dump, "[S98]title=\x93\xfa\x96\x7b\n" + Z));
    EXPECT_EQ(RunTool(dir, {"set", "--charset=UTF-8", "--game=G", "a.s98"}).status, 0);
    // The title was not named in the command, yet it has to be converted too, or its bytes would
    // be read in the wrong character set. Here 4 bytes become 6, and the way back below restores
    // the original 4.
    EXPECT_EQ(ReadBytes(dir / "a.s98"),
              Normalised("[S98]" + Bom + "title=\xE6\x97\xA5\xE6\x9C\xAC\ngame=G\n" + Z));

    EXPECT_EQ(RunTool(dir, {"set", "--charset=ANSI", "a.s98"}).status, 0);
    EXPECT_EQ(ReadBytes(dir / "a.s98"), Normalised("[S98]title=\x93\xfa\x96\x7b\ngame=G\n" + Z));
}

TEST(S98Tag, SetOnFileWithoutTagWritesUtf8AndEmptyValuesDropTheTag) {
    TempDir dir;
    WriteBytes(dir / "a.s98", FileWithTag(Dump, ""));
    EXPECT_EQ(RunTool(dir, {"set", "--title=曲", "--year=1990", "a.s98"}).status, 0);
    // A new tag is UTF-8 unless the command names another character set.
    EXPECT_EQ(ReadBytes(dir / "a.s98"),
              Normalised("[S98]" + Bom + "title=\xE6\x9B\xB2\nyear=1990\n" + Z));

    EXPECT_EQ(RunTool(dir, {"set", "--title=", "a.s98"}).status, 0);
    EXPECT_EQ(ReadBytes(dir / "a.s98"), Normalised("[S98]" + Bom + "year=1990\n" + Z));

    // Taking away the last value removes the whole block and sets the tag offset to 0, instead of
    // leaving an empty tag behind.
    EXPECT_EQ(RunTool(dir, {"set", "--year=", "a.s98"}).status, 0);
    EXPECT_EQ(ReadBytes(dir / "a.s98"), Normalised(""));
}

TEST(S98Tag, RemoveDropsTheTagBlock) {
    TempDir dir;
    WriteBytes(dir / "a.s98", FileWithTag(Dump, "[S98]title=A\n" + Z));
    EXPECT_EQ(RunTool(dir, {"remove", "a.s98"}).status, 0);
    EXPECT_EQ(ReadBytes(dir / "a.s98"), Normalised(""));
}

#if !defined(_WIN32)  // a link to a folder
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
#endif

TEST(S98Tag, UsageErrorsSayWhatIsWrongInOneLine) {
    TempDir dir;
    const Bytes original = FileWithTag(Dump, "[S98]title=A\n" + Z);
    WriteBytes(dir / "a.s98", original);
    const std::string nul("--title=a\0b", 11);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "no command given"},
        {{"show"}, "PATH is required (or --files-from=FILE)"},
        {{"show", "-x", "a.s98"}, "unknown option: -x"},
        {{"rename", "--colour=red", "a.s98"}, "unknown option: --colour"},
        {{"show", "-0", "a.s98"}, "--null: only with --files-from"},
        {{"show", "--files-from=", "a.s98"}, "--files-from: empty file name"},
        {{"import", "--files-from=list", "a.csv"}, "unknown option: --files-from"},
        {{"frobnicate", "a.s98"}, "unknown command: frobnicate"},
        {{"-r", "frob", "a.s98"}, "unknown command: frob"},
        {{"set", "a.s98"}, "nothing to set"},
        {{"set", "--charset=latin1", "a.s98"},
         "--charset: unknown character set 'latin1' (use ANSI or UTF-8)"},
        {{"set", "--colour=red", "a.s98"}, "unknown option: --colour"},
#if !defined(_WIN32)  // Windows passes arguments as UTF-16: every one is valid text
        {{"set", "--game=\x93\xfa", "a.s98"}, "--game: the value is not valid UTF-8"},
#endif
        {{"set", "--from-name=", "a.s98"}, "--from-name: empty pattern"},
        {{"set", "--from-name=%title", "a.s98"}, "--from-name: \"%\" without a closing \"%\""},
        {{"set", "--from-name=50%", "a.s98"}, "--from-name: \"%\" without a closing \"%\""},
        {{"set", "--from-name=%track% %title%", "a.s98"}, "--from-name: unknown token \"%track%\""},
        {{"set", "--from-name=%title%%artist%", "a.s98"},
         "--from-name: %title% and %artist% need text between them"},
        {{"set", "--from-name=%title%/%title%", "a.s98"},
         "--from-name: %title% appears more than once"},
        {{"set", "--from-name=%game%//%title%", "a.s98"},
         "--from-name: empty part between \"/\" in the pattern"},
        {{"set", "--from-name=%*% - x", "a.s98"}, "nothing to set"},
        {{"rename", "a.s98"}, "--pattern is required"},
        {{"rename", "--pattern=%*% %title%", "a.s98"}, "--pattern: %*% cannot name a file"},
        {{"rename", "--pattern=%Title%", "a.s98"}, "--pattern: unknown token \"%Title%\""},
        {{"export", "--output=", "a.s98"}, "--output: empty file name"},
        {{"import"}, "FILE.csv is required"},
        {{"import", "a.csv", "b.csv"}, "unexpected argument: b.csv"},
        {{"show", "--jobs=0", "a.s98"}, "--jobs: '0' is not a number from 1 to 256"},
        {{"export", "--jobs=257", "a.s98"}, "--jobs: '257' is not a number from 1 to 256"},
        {{"set", "--title=x", "--jobs=two", "a.s98"},
         "--jobs: 'two' is not a number from 1 to 256"},
        {{"import", "--jobs=4x", "a.csv"}, "--jobs: '4x' is not a number from 1 to 256"},
        {{"remove", "--jobs=", "a.s98"}, "--jobs: '' is not a number from 1 to 256"},
    };
    for (const auto &[args, message] : cases) {
        const Result r = RunTool(dir, args);
        SCOPED_TRACE(args.empty() ? "(none)" : args[0] + " " + args[1 % args.size()]);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.empty());
        // One line saying what is wrong, then where to look.
        const std::string tail = "\nTry 's98tag --help'.\n";
        ASSERT_GT(r.err.size(), tail.size());
        EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
        EXPECT_EQ(r.err.find('\n'), r.err.size() - tail.size());
        if (!message.empty()) {
            EXPECT_EQ(r.err, "s98tag: " + message + tail);
        }
    }
    EXPECT_EQ(ReadBytes(dir / "a.s98"), original);

    const Result version = RunTool(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "s98tag " NOKU_VERSION "\n");
}

TEST(S98Tag, HelpStartsWithTheUsageAndEachCommandListsOnlyItsOwn) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string usage;
        std::vector<const char *> has, hasNot;
    };
    const Case cases[] = {
        {{"--help"},
         "Usage: s98tag ",
         {"show",    "set",         "remove",    "rename",        "export",       "import",
          "replace", "format",      "tidy",      "paste",         "--from-name",  "--pattern",
          "%title%", "--json",      "--dry-run", "code page 932", "--files-from", "--ignore-case",
          "%0Kn%",   "--wide-kana", "--partial"},
         {}},
        {{"tidy", "--help"},
         "Usage: s98tag tidy ",
         {"--narrow-alnum", "--case", "--dry-run", "--files-from"},
         {"--json", "--pattern", "--regex"}},
        {{"show", "--help"},
         "Usage: s98tag show ",
         {"--json", "--files-from", "--null", "--recursive", "file_bytes"},
         {"--pattern", "--charset", "--dry-run", "--output", "import", "%title%"}},
        {{"set", "-h"},
         "Usage: s98tag set ",
         {"--charset", "--from-name", "--dry-run", "%title%", "--files-from"},
         {"--json", "--pattern", "--output"}},
        {{"import", "--help"},
         "Usage: s98tag import ",
         {"FILE.csv", "--dry-run"},
         {"--files-from", "--recursive", "--json"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        const Result r = RunTool(dir, c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << r.out;
        for (const char *word : c.has)
            EXPECT_NE(r.out.find(word), std::string::npos) << word;
        for (const char *word : c.hasNot)
            EXPECT_EQ(r.out.find(word), std::string::npos) << word;
    }
}

#if !defined(_WIN32)  // a second user
TEST(S98Tag, FilesThatCannotBeWrittenSayWhy) {
    TempDir dir;
    fs::permissions(dir.Path(), fs::perms::all);
    const Bytes original = FileWithTag(Dump, "[S98]title=A\n" + Z);
    WriteBytes(dir / "a.s98", original);
    WriteBytes(dir / "b.s98", original);
    fs::permissions(dir / "a.s98", fs::perms::owner_read | fs::perms::others_read);
    fs::permissions(dir / "b.s98",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    // Even root does not write a file without write bits.
    Result r = RunTool(dir, {"remove", "a.s98"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: a.s98: cannot write: read-only file\n");
    r = RunTool(dir, {"remove", "b.s98"}, {.asNobody = true});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: b.s98: cannot write: Permission denied\n");
    fs::permissions(dir / "b.s98", fs::perms::owner_read | fs::perms::owner_write);
    r = RunTool(dir, {"show", "--json", "b.s98"}, {.asNobody = true});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: b.s98: cannot open: Permission denied\n");
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0]["error"], "cannot open: Permission denied");
    EXPECT_EQ(ReadBytes(dir / "a.s98"), original);
    EXPECT_EQ(ReadBytes(dir / "b.s98"), original);
}
#endif

TEST(S98Tag, LongUntouchedValueKeepsAllItsBytes) {
    TempDir dir;
    // 330 three-byte characters: 990 bytes, shown as its first 512 bytes.
    std::string title;
    for (int i = 0; i < 330; ++i)
        title += "\xE6\x9B\xB2";
    WriteBytes(dir / "a.s98", FileWithTag(Dump, "[S98]" + Bom + "title=" + title + "\n" + Z));
    const Result r = RunTool(dir, {"set", "--artist=Y", "a.s98"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir / "a.s98"),
              Normalised("[S98]" + Bom + "title=" + title + "\nartist=Y\n" + Z));

    // In another character set the whole value is converted, then cut at a character
    // boundary to the 1023 bytes the buffer holds: 511 two-byte characters.
    EXPECT_EQ(RunTool(dir, {"set", "--charset=ANSI", "a.s98"}).status, 0);
    // The 330 characters take two bytes each in code page 932, 660 in all, which is below the
    // limit, so this title is converted without losing anything.
    std::string ansi;
    for (int i = 0; i < 330; ++i)
        ansi += "\x8b\xc8";
    EXPECT_EQ(ReadBytes(dir / "a.s98"), Normalised("[S98]title=" + ansi + "\nartist=Y\n" + Z));
}

TEST(S98Tag, OptionValuesAreTakenWhole) {
    TempDir dir;
    WriteBytes(dir / "a.s98", FileWithTag(Dump, "[S98]title=A\nyear=1\n" + Z));
    // The first "=" ends the option's name and the rest belongs to the value. An empty value is a
    // request too: it drops the year.
    const Result r = RunTool(dir, {"set", "--title=a=b=", "--year=", "a.s98"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir / "a.s98"), Normalised("[S98]title=a=b=\n" + Z));
}

TEST(S98Tag, CharsetNamesInAnyCase) {
    TempDir dir;
    WriteBytes(dir / "a.s98", FileWithTag(Dump, "[S98]title=A\n" + Z));
    // The names alternate between the two character sets, and the file starts as ANSI, so each
    // round has to convert the tag and cannot pass by leaving it alone.
    const std::pair<const char *, const char *> names[] = {
        {"utf8", "UTF-8"},  {"ansi", "ANSI"},      {"Utf-8", "UTF-8"}, {"cp932", "ANSI"},
        {"UTF8", "UTF-8"},  {"Sjis", "ANSI"},      {"utf-8", "UTF-8"}, {"shift_jis", "ANSI"},
        {"UTF-8", "UTF-8"}, {"SHIFT-JIS", "ANSI"},
    };
    for (const auto &[name, charset] : names) {
        EXPECT_EQ(RunTool(dir, {"set", std::string("--charset=") + name, "a.s98"}).status, 0);
        const Result shown = RunTool(dir, {"show", "--json", "a.s98"});
        ASSERT_EQ(shown.lines.size(), 1u);
        EXPECT_EQ(shown.lines[0]["tag"]["charset"], charset) << name;
    }
}

TEST(S98Tag, CodePage932WarnsOfCharactersItCannotHold) {
    TempDir dir;
    WriteBytes(dir / "a.s98",
               FileWithTag(Dump, "[S98]" + Bom + "game=\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5\n" + Z));
    const Result r =
        RunTool(dir, {"set", "--charset=ANSI", "--title=A\xE2\x99\xAA\xF0\x9F\x8E\xB5", "a.s98"});
    EXPECT_EQ(r.status, 0);
    // The game was not named in the command, but changing the character set rewrites it, so it is
    // checked as well. Losses are counted in characters: four UTF-8 bytes give one "?". U+266A
    // does exist in code page 932, as 81 F4. A warning leaves the status at 0.
    EXPECT_EQ(r.err,
              "s98tag: a.s98: warning: game: 2 characters not in code page 932 written as "
              "\"?\"\n"
              "s98tag: a.s98: warning: title: 1 character not in code page 932 written as \"?\"\n");
    EXPECT_EQ(ReadBytes(dir / "a.s98"), Normalised("[S98]game=??\ntitle=A\x81\xf4?\n" + Z));
}

TEST(S98Tag, DryRunNamesChangesAndWritesNothing) {
    TempDir dir;
    const Bytes a = FileWithTag(Dump, "[S98]" + Bom + "title=Old\x7f\nyear=1990\n" + Z);
    const Bytes b = FileWithTag(Dump, "");
    WriteBytes(dir / "a.s98", a);
    WriteBytes(dir / "b.s98", b);
    Result r = RunTool(dir, {"set", "-n", "--charset=ANSI", "--title=New", "--year=1990",
                             "--comment=a\nb", "a.s98", "b.s98", "missing.s98"});
    EXPECT_EQ(r.status, 1);
    // The year given equals the one in a.s98, so no line appears for it there, while b.s98 gains
    // it. Control characters are escaped, which keeps a change on one line even if the value has
    // line breaks.
    EXPECT_EQ(r.out,
              "a.s98: charset: \"UTF-8\" -> \"ANSI\"\n"
              "a.s98: title: \"Old\\x7f\" -> \"New\"\n"
              "a.s98: comment: \"\" -> \"a\\nb\"\n"
              "b.s98: charset: \"\" -> \"ANSI\"\n"
              "b.s98: title: \"\" -> \"New\"\n"
              "b.s98: year: \"\" -> \"1990\"\n"
              "b.s98: comment: \"\" -> \"a\\nb\"\n");
    EXPECT_EQ(r.err, "s98tag: missing.s98: cannot open: No such file or directory\n");

    r = RunTool(dir, {"remove", "--dry-run", "a.s98", "b.s98"});
    EXPECT_EQ(r.status, 0);
    // b.s98 has no tag, so removing it changes nothing and prints nothing.
    EXPECT_EQ(r.out,
              "a.s98: charset: \"UTF-8\" -> \"\"\n"
              "a.s98: title: \"Old\\x7f\" -> \"\"\n"
              "a.s98: year: \"1990\" -> \"\"\n");
    EXPECT_EQ(ReadBytes(dir / "a.s98"), a);
    EXPECT_EQ(ReadBytes(dir / "b.s98"), b);
}

TEST(S98Tag, FoldersStandForTheirS98FilesNamedFilesAreAlwaysTried) {
    TempDir dir;
    fs::create_directory(dir / "top");
    const Bytes file = FileWithTag(Dump, "");
    for (const char *name : {"top/a.s98", "top/B.S98", "top/c.S98", "top/notes.txt", "top/d.s98x",
                             "top/.e.s98.1a2b3c.tmp"})
        WriteBytes(dir / name, file);
    std::vector<std::string> names;
    const Result r = RunTool(dir, {"show", "--json", "top", "top/notes.txt"});
    for (const Json &line : r.lines)
        names.push_back(line["file"]);
    // In the order of the names without the case of ASCII letters, as the window lists them.
    EXPECT_EQ(names,
              (std::vector<std::string>{"top/a.s98", "top/B.S98", "top/c.S98", "top/notes.txt"}));
    EXPECT_EQ(r.status, 0);
}

TEST(S98Tag, Base64IsStandardWithPadding) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"\xfb\xff", "+/8="},
        {"\xff\xfe\x3f", "//4/"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(Base64(bytes), text) << text;
}

#if !defined(_WIN32)  // names that are not UTF-8
TEST(S98Tag, NamesThatAreNotUtf8StayValidJsonAndKeepTheirBytesInText) {
    TempDir dir;
    const std::string name = "bad\x1b\xff\xe6\x9b\xb2\xe6\x9b.s98";
    WriteBytes(dir / name, FileWithTag(Dump, "[S98]" + Bom +
                                                 "title=a\tb\x7f\r\nartist=\xe2\x80\xae"
                                                 "evil\\\xe2\x81\xa6\n" +
                                                 Z));
    WriteBytes(dir / "\xfe.txt", Bytes{'x'});
    WriteBytes(dir / "曲.s98", FileWithTag(Dump, ""));
    const Result json = RunTool(dir, {"show", "--json", name, "\xfe.txt", "曲.s98"});
    // Every line is JSON that a strict parser takes; each invalid byte (and each byte of a
    // cut sequence) is U+FFFD, and "file_bytes" gives the name back.
    ASSERT_EQ(json.lines.size(), 3u) << json.out;
    EXPECT_EQ(json.out.rfind(R"({"file":"bad\u001b�曲��.s98","file_bytes":")", 0), 0u) << json.out;
    EXPECT_EQ(json.lines[0]["file_bytes"], Base64(name));
    EXPECT_EQ(json.lines[0]["tag"]["title"], "a\tb\x7f");
    EXPECT_EQ(json.lines[1]["file"], "�.txt");
    EXPECT_EQ(json.lines[1]["file_bytes"], "/i50eHQ=");
    EXPECT_EQ(json.lines[1]["ok"], false);
    EXPECT_EQ(json.lines[2]["file"], "曲.s98");
    EXPECT_FALSE(json.lines[2].contains("file_bytes"));
    // Python's own parser reads the same lines and gets the bytes back from "file_bytes".
    WriteText(dir / "out.json", json.out);
    const std::string script =
        "import base64, json, sys\n"
        "for line in open(sys.argv[1], encoding='utf-8'):\n"
        "    o = json.loads(line)\n"
        "    print(base64.b64decode(o['file_bytes']).hex() if 'file_bytes' in o else o['file'])\n";
    WriteText(dir / "read.py", script);
    const std::string command =
        "cd '" + dir.Path().string() + "' && /usr/bin/python3 read.py out.json > python.out";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadText(dir / "python.out"), "6261641bffe69bb2e69b2e733938\nfe2e747874\n曲.s98\n");
    const Result text = RunTool(dir, {"show", name});
    EXPECT_EQ(text.out.rfind("bad\\x1b\\xff曲\\xe6\\x9b.s98\n", 0), 0u) << text.out;
    EXPECT_NE(text.out.find("    title: a\\tb\\x7f\n"), std::string::npos);
    // Bidirectional overrides and isolates would reorder what a terminal shows.
    EXPECT_NE(text.out.find("    artist: \\u202eevil\\\\\\u2066\n"), std::string::npos) << text.out;
    const Result failed = RunTool(dir, {"show", "no\nsuch.s98"});
    EXPECT_EQ(failed.err, "s98tag: no\\nsuch.s98: cannot open: No such file or directory\n");
}
#endif

TEST(S98Tag, FilesFromTakesPathsByLineOrByZeroByte) {
    TempDir dir;
    // A name that a list of lines cannot hold; Windows names hold no line feed, and there one
    // with a semicolon stands in.
#if defined(_WIN32)
    const char *const odd = "semi;colon.s98";
#else
    const char *const odd = "line\nfeed.s98";
#endif
    const Bytes original = FileWithTag(Dump, "[S98]title=A\n" + Z);
    fs::create_directory(dir / "sub");
    for (const char *name : {"a.s98", odd, "sp ace.s98", "sub/b.s98"})
        WriteBytes(dir / name, original);
    auto files = [](const Result &r) {
        std::vector<std::string> names;
        for (const Json &line : r.lines)
            names.push_back(line["file"]);
        return names;
    };
    // As find -print0 writes them, from standard input, after the paths of the command line;
    // a folder stands for its files as on the command line.
    const std::string list = odd + Z + "sub" + Z + Z + "a.s98" + Z;
    const Result zero =
        RunTool(dir, {"show", "--json", "--files-from=-", "-0", "sp ace.s98"}, {.input = list});
    EXPECT_EQ(zero.status, 0) << zero.err;
    EXPECT_EQ(files(zero), (std::vector<std::string>{"sp ace.s98", odd, "sub/b.s98", "a.s98"}));
    // One per line, from a file, the last line without its line feed.
    WriteText(dir / "list.txt", "a.s98\n\nsp ace.s98");
    const Result lines = RunTool(dir, {"set", "--title=B", "--files-from", "list.txt"});
    EXPECT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(ReadBytes(dir / "a.s98"), Normalised("[S98]title=B\n" + Z));
    EXPECT_EQ(ReadBytes(dir / "sp ace.s98"), Normalised("[S98]title=B\n" + Z));
    EXPECT_EQ(ReadBytes(dir / odd), original);
    // An empty list is no work at all: the CSV has only its header.
    const Result empty = RunTool(dir, {"export", "--files-from=-"});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(std::count(empty.out.begin(), empty.out.end(), '\n'), 1);
    // A list that cannot be read fails the run before any file is touched.
    const Result missing = RunTool(dir, {"remove", "--files-from=missing.txt", odd});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "s98tag: missing.txt: cannot open: No such file or directory\n");
    EXPECT_EQ(ReadBytes(dir / odd), original);
}

#if !defined(_WIN32)  // a file size limit
TEST(S98Tag, SizeLimitFailsOneFileAndTheNextIsWritten) {
    TempDir dir;
    const Bytes small = FileWithTag(Dump, "[S98]title=A\n" + Z);
    const Bytes large = FileWithTag(Dump, "[S98]comment=" + std::string(6000, 'c') + "\n" + Z);
    for (const char *name : {"1.s98", "3.s98"})
        WriteBytes(dir / name, small);
    WriteBytes(dir / "2.s98", large);
    // The untouched comment is kept whole, so the second file's image passes the limit.
    const Result r = RunTool(dir, {"set", "--artist=B", "."}, {.fileSizeLimit = 4096});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: ./2.s98: cannot write: File too large\n");
    EXPECT_EQ(ReadBytes(dir / "1.s98"), Normalised("[S98]title=A\nartist=B\n" + Z));
    EXPECT_EQ(ReadBytes(dir / "2.s98"), large);
    EXPECT_EQ(ReadBytes(dir / "3.s98"), Normalised("[S98]title=A\nartist=B\n" + Z));
    std::vector<std::string> entries;
    for (const auto &entry : fs::directory_iterator(dir.Path()))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries.size(), 3u);
}
#endif

TEST(S98Tag, SecondWriterWaitsForTheFirstAndKeepsItsValue) {
    TempDir dir;
    Bytes dump(4000, 0x22);
    dump.push_back(0xFD);
    WriteBytes(dir / "c.s98", FileWithTag(dump, "[S98]title=old\n" + Z));
    // This test is the first writer: it holds the file between its load and its save while
    // s98tag starts.
    CS98V3 first;
    ASSERT_TRUE(first.LoadForUpdate(dir / "c.s98"));
    const Running second = StartTool(dir, {"set", "--artist=BBBB", "c.s98"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TagEdit edit;
    edit.values[0] = "AAAA";
    ApplyTagEdit(first.Tag, edit);
    ASSERT_TRUE(first.Save(dir / "c.s98"));
    const Result r = FinishTool(second);
    EXPECT_EQ(r.status, 0) << r.err;
    CS98V3 result;
    ASSERT_TRUE(result.Load(dir / "c.s98"));
    EXPECT_EQ(TagFieldText(result.Tag, 0), "AAAA");
    EXPECT_EQ(TagFieldText(result.Tag, 1), "BBBB");
    EXPECT_EQ(result.DumpSize, dump.size());
}

TEST(S98Tag, SetFromNameTakesValuesFromThePath) {
    TempDir dir;
    fs::create_directory(dir / "Ys II");
    const Bytes plain = FileWithTag(Dump, "");
    WriteBytes(dir / "Ys II/03 Opening.s98", plain);
    WriteBytes(dir / "Ys II/04 Field - Part - 2.s98",
               FileWithTag(Dump, "[S98]title=Old\nartist=A\n" + Z));
    // A folder token takes a folder, each token the shortest text that lets the rest match,
    // and a value given as an option wins over the name's.
    Result r =
        RunTool(dir, {"set", "--from-name=%game%/%*% %title% - %year%", "--year=1988", "Ys II"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: Ys II/03 Opening.s98: name does not match the pattern\n");
    EXPECT_EQ(ReadBytes(dir / "Ys II/03 Opening.s98"), plain);
    EXPECT_EQ(ReadBytes(dir / "Ys II/04 Field - Part - 2.s98"),
              Normalised("[S98]title=Field\nartist=A\ngame=Ys II\nyear=1988\n" + Z));

#if !defined(_WIN32)  // a link, a line feed and bytes that are not UTF-8 in names
    // Relative paths are made absolute from the current folder as the shell names it: through
    // a link, the folder token takes the link's name.
    fs::create_directory_symlink("Ys II", dir / "Link");
    r = RunTool(dir,
                {"set", "-n", "--from-name=%game%/%*% %title%", "./03 Opening.s98",
                 "../Ys II/03 Opening.s98"},
                {.folder = "Link"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "./03 Opening.s98: charset: \"\" -> \"UTF-8\"\n"
              "./03 Opening.s98: title: \"\" -> \"Opening\"\n"
              "./03 Opening.s98: game: \"\" -> \"Link\"\n"
              "../Ys II/03 Opening.s98: charset: \"\" -> \"UTF-8\"\n"
              "../Ys II/03 Opening.s98: title: \"\" -> \"Opening\"\n"
              "../Ys II/03 Opening.s98: game: \"\" -> \"Ys II\"\n");
    EXPECT_EQ(ReadBytes(dir / "Ys II/03 Opening.s98"), plain);

    // A matched value that a tag cannot hold fails the file; a line feed is a line break.
    WriteBytes(dir / "a\nb.s98", plain);
    WriteBytes(dir / "\x93\xfa.s98", plain);
    r = RunTool(dir, {"set", "--from-name=%title%", "a\nb.s98", "\x93\xfa.s98"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: \\x93\\xfa.s98: title: is not valid UTF-8\n");
    EXPECT_EQ(ReadBytes(dir / "a\nb.s98"), Normalised("[S98]" + Bom + "title=a\ntitle=b\n" + Z));
    EXPECT_EQ(ReadBytes(dir / "\x93\xfa.s98"), plain);
#endif
}

TEST(S98Tag, RenameReplacesWhatAFileNameCannotHold) {
    TempDir dir;
    const Bytes file = FileWithTag(Dump, "[S98]" + Bom +
                                             "title= .a\\b:c*d?e<f>g|h\x1bi\x7fj\xC2\x85k\tl\n"
                                             "artist= Z. \n" +
                                             Z);
    // The old name as given and as shown; Windows names hold no line feed.
#if defined(_WIN32)
    const std::string from = "x;y.s98", shown = from;
#else
    const std::string from = "x\ny.s98", shown = "x\\ny.s98";
#endif
    WriteBytes(dir / from, file);
    const Result r = RunTool(dir, {"rename", "--pattern=%title%\"/%artist%. ", from});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, shown + " -> a_b_c_d_e_f_g_h_i_j_k_l__Z.s98\n");
    EXPECT_EQ(ReadBytes(dir / "a_b_c_d_e_f_g_h_i_j_k_l__Z.s98"), file);
}

TEST(S98Tag, RenameNeverReplacesAFileAndDryRunSaysTheSame) {
    TempDir dir;
    fs::create_directory(dir / "in");
    auto titled = [](const std::string &title) {
        return FileWithTag(Dump, "[S98]" + Bom + "title=" + title + "\n" + Z);
    };
    std::string longTitle;
    for (int i = 0; i < 100; ++i)
        longTitle += "曲";
    const std::pair<const char *, Bytes> files[] = {
        {"a.s98", titled("Same")},        {"b.s98", titled("Same")},
        {"c.s98", titled("taken")},       {"taken.s98", Bytes{'x'}},
        {"d.s98", FileWithTag(Dump, "")}, {"e.s98", titled(longTitle)},
        {"Keep.s98", titled("Keep")},     {"y.s98", titled("z")},
        {"x.s98", titled("y")},
    };
    for (const auto &[name, bytes] : files)
        WriteBytes(dir / "in" / name, bytes);
    const std::vector<std::string> before = FolderEntries(dir / "in");
    // 83 characters of 3 bytes: the most that fits in 255 bytes beside ".s98".
    std::string cut;
    for (int i = 0; i < 83; ++i)
        cut += "曲";
    const std::vector<std::string> args = {
        "rename",   "--pattern=%title%", "in/a.s98",    "in/b.s98", "in/c.s98",
        "in/d.s98", "in/e.s98",          "in/Keep.s98", "in/y.s98", "in/x.s98"};
    const std::string out =
        "in/a.s98 -> in/Same.s98\n"
        "in/e.s98 -> in/" +
        cut +
        ".s98\n"
        "in/y.s98 -> in/z.s98\n"
        "in/x.s98 -> in/y.s98\n";
    const std::string err =
        "s98tag: in/b.s98: name given to another file of this run\n"
        "s98tag: in/c.s98: name already taken\n"
        "s98tag: in/d.s98: empty name\n";

    std::vector<std::string> dryArgs = args;
    dryArgs.insert(dryArgs.begin() + 1, "-n");
    Result r = RunTool(dir, dryArgs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(FolderEntries(dir / "in"), before);

    r = RunTool(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
    std::vector<std::string> after = {"Keep.s98",  "Same.s98", "b.s98", "c.s98",     "d.s98",
                                      "taken.s98", "y.s98",    "z.s98", cut + ".s98"};
    std::sort(after.begin(), after.end());
    EXPECT_EQ(FolderEntries(dir / "in"), after);
    EXPECT_EQ(ReadBytes(dir / "in/Same.s98"), titled("Same"));
    EXPECT_EQ(ReadBytes(dir / "in/taken.s98"), Bytes{'x'});
    EXPECT_EQ(ReadBytes(dir / "in/y.s98"), titled("y"));
    EXPECT_EQ(ReadBytes(dir / "in/z.s98"), titled("z"));

    // Names already right are skipped.
    r = RunTool(dir, {"rename", "--pattern=%title%", "-r", "in"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "s98tag: in/b.s98: name already taken\n"
              "s98tag: in/c.s98: name already taken\n"
              "s98tag: in/d.s98: empty name\n"
              "s98tag: in/taken.s98: not an S98 file\n");
}

#if !defined(_WIN32)  // a second user and a file size limit
TEST(S98Tag, ExportWritesTheCsvWithAbsolutePaths) {
    TempDir dir;
    const std::string quoted = "q\"uote,comma.s98";
    WriteBytes(dir / quoted, FileWithTag(Dump, "[S98]title=\x93\xfa\x96\x7b,1\nartist=a b\n" + Z));
    WriteBytes(dir / "u.s98", FileWithTag(Dump, "[S98]" + Bom + "title=日本\ncomment=x,y\n" + Z));
    WriteBytes(dir / "none.s98", FileWithTag(Dump, ""));
    WriteBytes(dir / "bad.s98", Bytes{'n', 'o'});
    const std::string folder = dir.Path().string() + "/";
    const std::string csv = Bom +
                            "path,charset,title,artist,game,year,genre,comment,copyright,"
                            "s98by,system\r\n" +
                            folder + "none.s98,,,,,,,,,,\r\n\"" + folder +
                            "q\"\"uote,comma.s98\",ANSI,\"日本,1\",a b,,,,,,,\r\n" + folder +
                            "u.s98,UTF-8,日本,,,,,\"x,y\",,,\r\n";
    Result r = RunTool(dir, {"export", "."});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, csv);
    EXPECT_EQ(r.err, "s98tag: ./bad.s98: not an S98 file\n");

    // A file is written whole or not at all, and keeps its permission bits.
    WriteBytes(dir / "out.csv", Bytes{'o', 'l', 'd'});
    fs::permissions(dir / "out.csv",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    r = RunTool(dir, {"export", "-o", "out.csv", "."}, {.fileSizeLimit = 100});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "s98tag: ./bad.s98: not an S98 file\n"
              "s98tag: out.csv: cannot write: File too large\n");
    EXPECT_EQ(ReadText(dir / "out.csv"), "old");
    r = RunTool(dir, {"export", "--output=out.csv", ".", "u.s98"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadText(dir / "out.csv"), csv + folder + "u.s98,UTF-8,日本,,,,,\"x,y\",,,\r\n");
    EXPECT_EQ(fs::status(dir / "out.csv").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FolderEntries(dir.Path()),
              (std::vector<std::string>{"bad.s98", "none.s98", "out.csv", quoted, "u.s98"}));

    // A folder this user cannot write to: nothing is read, nothing is left.
    fs::permissions(dir.Path(), fs::perms::all);
    fs::create_directory(dir / "locked");
    r = RunTool(dir, {"export", "-o", "locked/out.csv", "."}, {.asNobody = true});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: locked/out.csv: cannot write: Permission denied\n");
    EXPECT_TRUE(fs::is_empty(dir / "locked"));
}
#endif

// A time long ago, with a fraction of a second that a write would not keep (none on Windows:
// mingw's library sets and reads whole seconds only).
#if defined(_WIN32)
constexpr std::chrono::nanoseconds OldTimeFraction{0};
#else
constexpr std::chrono::nanoseconds OldTimeFraction{123};
#endif
const fs::file_time_type OldTime =
    std::chrono::time_point_cast<std::chrono::seconds>(fs::file_time_type::clock::now() -
                                                       std::chrono::hours(24 * 365 * 20)) +
    OldTimeFraction;

fs::file_time_type ModifiedTime(const fs::path &path) {
    return fs::last_write_time(path);
}

void SetOldModifiedTime(const fs::path &path) {
    fs::last_write_time(path, OldTime);
}

TEST(S98Tag, ImportSetsTheValuesThatDiffer) {
    TempDir dir;
    fs::create_directory(dir / "music");
    fs::create_directory(dir / "csv");
    const Bytes b = FileWithTag(Dump, "[S98]title=\x93\xfa\x96\x7b\n" + Z);
    const Bytes d = FileWithTag(Dump, "");
    WriteBytes(dir / "music/a.s98", FileWithTag(Dump, "[S98]" + Bom + "title=A\nartist=Art\n" + Z));
    WriteBytes(dir / "music/b.s98", b);
    WriteBytes(dir / "music/c.s98", FileWithTag(Dump, ""));
    WriteBytes(dir / "music/d.s98", d);
    for (const char *name : {"music/b.s98", "music/d.s98"})
        SetOldModifiedTime(dir / name);
    // An absolute path, with "\\" between its parts on Windows, where s98tag shows them so.
    const std::string c = Utf8FromPath(dir / "music/c.s98");
    // Columns in any case and order, an unknown one, a relative and an absolute path, a line
    // end inside a field, a missing file, a file with nothing to change, a character set for
    // a file without a tag and nothing else.
    WriteText(dir / "csv/in.csv",
              "Title,PATH,extra,Charset\r\n"
              "新しい,../music/a.s98,x,sjis\r\n"
              "t,../music/missing.s98,,\r\n"
              "\"two\nlines\",../music/c.s98,,\r\n"
              "日本,../music/b.s98,,ANSI\r\n"
              "曲," +
                  c +
                  ",,\r\n"
                  ",../music/d.s98,,ANSI\r\n");
    const std::string err = "s98tag: csv/in.csv:3: cannot open: No such file or directory\n";
    Result r = RunTool(dir, {"import", "-n", "csv/in.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "csv/../music/a.s98: charset: \"UTF-8\" -> \"ANSI\"\n"
              "csv/../music/a.s98: title: \"A\" -> \"新しい\"\n"
              "csv/../music/c.s98: charset: \"\" -> \"UTF-8\"\n"
              "csv/../music/c.s98: title: \"\" -> \"two\\nlines\"\n" +
                  c + ": charset: \"\" -> \"UTF-8\"\n" + c + ": title: \"\" -> \"曲\"\n");
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(ReadBytes(dir / "music/c.s98"), FileWithTag(Dump, ""));

    r = RunTool(dir, {"import", "csv/in.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(ReadBytes(dir / "music/a.s98"),
              Normalised("[S98]title=\x90\x56\x82\xb5\x82\xa2\nartist=Art\n" + Z));
    EXPECT_EQ(ReadBytes(dir / "music/c.s98"), Normalised("[S98]" + Bom + "title=曲\n" + Z));
    for (const auto &[name, bytes] : {std::pair{"music/b.s98", b}, std::pair{"music/d.s98", d}}) {
        EXPECT_EQ(ReadBytes(dir / name), bytes) << name;
        EXPECT_TRUE(ModifiedTime(dir / name) == OldTime) << name;
    }

    // A CSV file that cannot be used at all.
    WriteText(dir / "csv/bad.csv", "title\r\nA\r\n");
    r = RunTool(dir, {
                         "import",
                         "csv/bad.csv",
                     });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: csv/bad.csv: no \"path\" column\n");
    r = RunTool(dir, {"import", "csv/none.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: csv/none.csv: cannot open: No such file or directory\n");
}

#if !defined(_WIN32)  // a name that is not UTF-8
TEST(S98Tag, ExportThenImportWritesNothing) {
    TempDir dir;
    std::string longTitle;  // 990 bytes, once cut to 512 inside a character
    for (int i = 0; i < 330; ++i)
        longTitle += "曲";
    const std::pair<const char *, std::string> files[] = {
        {"ansi.s98", "[S98]title=\x93\xfa\x96\x7b\nartist=A,B\n" + Z},
        {"utf8.s98", "[S98]" + Bom + "title=日本\ngame=G\n" + Z},
        {"none.s98", ""},
        {"long.s98", "[S98]" + Bom + "title=" + longTitle + "\ncomment=c\n" + Z},
        // Bytes that do not decode cleanly, in both character sets.
        {"badansi.s98", "[S98]title=\x85\x40\xA0z\nyear=1990\n" + Z},
        {"badutf8.s98", "[S98]" + Bom + "title=\xff\xfe ok \xE6\x9B\n" + Z},
        {"名前\xff,\"x\".s98", "[S98]title=x\n" + Z},
        // Lines ending in CR LF, whose CR is no part of the value.
        {"crlf.s98", "[S98]title=Song\r\nartist=A\r\n" + Z},
        // Values of several lines, spaced keys, other lines: one quoted field each.
        {"multi.s98", "[S98]comment=one\r\n Comment = \"two\", 3 \nripper=R\ncomment=\n" + Z},
        // Values a spreadsheet would run as formulas.
        {"formula.s98",
         "[S98]title==1+1\nartist=@SUM(1+1)\ngame=+1\nyear=-1+1\n"
         "comment==cmd|' /C calc'!A0\ncopyright='x\n" +
             Z},
    };
    for (const auto &[name, tag] : files) {
        WriteBytes(dir / name, FileWithTag(Dump, tag));
        SetOldModifiedTime(dir / name);
    }
    Result r = RunTool(dir, {"export", "-o", "all.csv", "."});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        ReadText(dir / "all.csv")
            .find("/formula.s98,ANSI,'=1+1,'@SUM(1+1),'+1,'-1+1,,'=cmd|' /C calc'!A0,''x,,\r\n"),
        std::string::npos);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"import", "-n", "all.csv"}, {"import", "all.csv"}}) {
        r = RunTool(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    for (const auto &[name, tag] : files) {
        EXPECT_EQ(ReadBytes(dir / name), FileWithTag(Dump, tag)) << name;
        EXPECT_TRUE(ModifiedTime(dir / name) == OldTime) << name;
    }
}
#endif

#if !defined(_WIN32)  // /dev/full and a closed pipe
// Every command that prints fails when standard output cannot take it; a reader that went
// away ends the command quietly.
TEST(S98Tag, OutputThatCannotBeWrittenIsAFailure) {
    TempDir dir;
    WriteBytes(dir / "a.s98", FileWithTag(Dump, "[S98]title=A\n" + Z));
    const std::vector<std::string> commands[] = {
        {"show", "a.s98"},
        {"show", "--json", "a.s98"},
        {"set", "-n", "--title=B", "a.s98"},
        {"rename", "-n", "--pattern=%title%", "a.s98"},
        {"export", "a.s98"},
    };
    for (const std::vector<std::string> &args : commands) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        Result r = RunTool(dir, args, {.stdoutPath = "/dev/full"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "s98tag: write error: No space left on device\n");
        r = RunTool(dir, args, {.closedPipe = true});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"a.s98"});
}
#endif

#if !defined(_WIN32)  // devices, named pipes and links
// export -o replaces only a file of its own; anything else is written to as a shell's ">"
// would, and stays what it was.
TEST(S98Tag, ExportWritesThroughWhatIsNotAFileOfItsOwn) {
    TempDir dir;
    fs::create_directory(dir / "in");
    fs::create_directory(dir / "elsewhere");
    WriteBytes(dir / "in/a.s98", FileWithTag(Dump, "[S98]title=A\n" + Z));
    const std::string csv = RunTool(dir, {"export", "in"}).out;
    ASSERT_NE(csv.find("/in/a.s98,ANSI,A,"), std::string::npos);

    // A device node made for the test: still the device afterwards.
    ASSERT_EQ(::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    Result r = RunTool(dir, {"export", "-o", "null", "in"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_character_file(dir / "null"));

    // A named pipe: its reader gets the CSV.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const Running running = StartTool(dir, {"export", "-o", "pipe", "in"});
    const int pipe = ::open((dir / "pipe").c_str(), O_RDONLY);
    std::string received;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe, buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe);
    r = FinishTool(running);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received, csv);
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));

    // A planted link: the link stays, what it points at gets the text; one that points at
    // nothing yet makes the file there, as a shell would.
    WriteText(dir / "elsewhere/target.csv", "old");
    fs::create_symlink(dir / "elsewhere/target.csv", dir / "link.csv");
    fs::create_symlink(dir / "elsewhere/new.csv", dir / "dangling.csv");
    for (const char *name : {"link.csv", "dangling.csv"}) {
        r = RunTool(dir, {"export", "-o", name, "in"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
    }
    EXPECT_EQ(ReadText(dir / "elsewhere/target.csv"), csv);
    EXPECT_EQ(ReadText(dir / "elsewhere/new.csv"), csv);

    // "-" is standard output.
    r = RunTool(dir, {"export", "-o", "-", "in"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, csv);
    EXPECT_EQ(
        FolderEntries(dir.Path()),
        (std::vector<std::string>{"dangling.csv", "elsewhere", "in", "link.csv", "null", "pipe"}));
    EXPECT_EQ(FolderEntries(dir / "elsewhere"),
              (std::vector<std::string>{"new.csv", "target.csv"}));
}
#endif

#if !defined(_WIN32)  // a link as a backup
// What a write killed between writing the new bytes and cutting the file leaves: the new
// bytes followed by the old tail, and the backup. Reading shows the file as it was, with a
// warning; the next save puts the old bytes back first.
TEST(S98Tag, InterruptedWriteIsShownAsBeforeAndRolledBack) {
    TempDir dir;
    const Bytes old = Normalised("[S98]title=Old\ncomment=" + std::string(40, 'c') + "\n" + Z);
    Bytes torn = Normalised("[S98]title=New\n" + Z);
    torn.insert(torn.end(), old.begin() + static_cast<long>(torn.size()), old.end());
    WriteBytes(dir / "a.s98", torn);
    WriteBytes(dir / ".a.s98.noku-backup", old);
    const std::string warning =
        "s98tag: a.s98: warning: an interrupted write was found; showing the file as it was "
        "before it\n";

    Result r = RunTool(dir, {"show", "a.s98"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("    title: Old\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, warning);
    r = RunTool(dir, {"set", "-n", "--year=1990", "a.s98"});
    EXPECT_EQ(r.out, "a.s98: year: \"\" -> \"1990\"\n");
    EXPECT_EQ(r.err, warning);
    EXPECT_EQ(ReadBytes(dir / "a.s98"), torn);

    r = RunTool(dir, {"set", "--year=1990", "a.s98"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir / "a.s98"),
              Normalised("[S98]title=Old\ncomment=" + std::string(40, 'c') + "\nyear=1990\n" + Z));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"a.s98"});

    // Something else at the backup name: the file is read as it is and never written.
    fs::create_symlink("a.s98", dir / ".a.s98.noku-backup");
    r = RunTool(dir, {"set", "--year=2000", "a.s98"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: a.s98: cannot write: an untrusted file has the backup name: " +
                         (dir / ".a.s98.noku-backup").string() + "\n");
    EXPECT_EQ(RunTool(dir, {"show", "a.s98"}).err, "");
}
#endif

// What a killed replacing save leaves (its new image under a hidden name) goes with the next
// save, also when the file comes from a folder listing that saw it.
TEST(S98Tag, LeftOverReplacementsGoWithTheNextSave) {
    TempDir dir;
    fs::create_directories(dir / "music");
    WriteBytes(dir / "music/a.s98", Normalised("[S98]title=A\n" + Z));
    WriteBytes(dir / "music/b.s98", Normalised("[S98]title=B\n" + Z));
    WriteBytes(dir / "music/.a.s98.noku-new", Bytes{'x'});
    WriteBytes(dir / "music/.b.s98.noku-partial", Bytes{'y'});

    const Result r = RunTool(dir, {"set", "-r", "--year=1990", "music"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FolderEntries(dir / "music"), (std::vector<std::string>{"a.s98", "b.s98"}));
    EXPECT_EQ(ReadBytes(dir / "music/a.s98"), Normalised("[S98]title=A\nyear=1990\n" + Z));
}

#if !defined(_WIN32)  // a library put in front of the C library
// A flush that fails (made to fail by a library put in front of the C library) fails the
// command: the data may not be on disk.
TEST(S98Tag, FailedFlushesAreFailures) {
    TempDir dir;
    const Bytes original = FileWithTag(Dump, "[S98]title=A\n" + Z);
    WriteBytes(dir / "a.s98", original);
    const std::string preload = std::string("LD_PRELOAD=") + FSYNC_FAILS_PATH;
    const std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    const RunOptions folder{.env = {preload, asan, "NOKU_FAIL_FSYNC=folder"}};
    const RunOptions file{.env = {preload, asan, "NOKU_FAIL_FSYNC=file"}};

    Result r = RunTool(dir, {"set", "--title=B", "a.s98"}, file);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: a.s98: cannot write: Input/output error\n");
    EXPECT_EQ(ReadBytes(dir / "a.s98"), original);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"a.s98"});

    r = RunTool(dir, {"set", "--title=B", "a.s98"}, folder);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: " + dir.Path().string() + ": cannot write: Input/output error\n");
    r = RunTool(dir, {"rename", "--pattern=%title%", "a.s98"}, folder);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: a.s98: cannot write: Input/output error\n");
    r = RunTool(dir, {"export", "-o", "out.csv", "B.s98"}, folder);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: out.csv: cannot write: Input/output error\n");
}
#endif

#if !defined(_WIN32)  // an address space limit and a named pipe
// A CSV file is read record by record: a long one fits in little memory, and what is not a
// regular file is refused before it is read.
TEST(S98Tag, ImportTakesLittleMemoryAndOnlyRegularFiles) {
    TempDir dir;
    WriteBytes(dir / "a.s98", FileWithTag(Dump, "[S98]title=A\n" + Z));
    Result r = RunTool(dir, {"import", "/dev/zero"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: /dev/zero: not a regular file\n");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    r = RunTool(dir, {"import", "pipe"});
    EXPECT_EQ(r.err, "s98tag: pipe: not a regular file\n");

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address space limit";
#endif
#endif
    // 64 MiB of lines without a path, each reported, then one that sets a title, read under a
    // 32 MiB address space limit.
    {
        std::ofstream csv(dir / "big.csv", std::ios::binary);
        csv << "path,title,note\n";
        const std::string line = ",," + std::string(4000, 'x') + "\n";
        for (int i = 0; i < 16384; ++i)
            csv << line;
        csv << "a.s98,Z,\n";
    }
    r = RunTool(dir, {"import", "big.csv"}, {.addressSpaceLimit = rlim_t(32) << 20});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 16384);
    EXPECT_TRUE(r.err.ends_with("\ns98tag: big.csv:16385: empty path\n")) << r.err.substr(0, 200);
    EXPECT_EQ(ReadBytes(dir / "a.s98"), Normalised("[S98]title=Z\n" + Z));
}
#endif

// The tools for many tags at once refuse bad input in one line before any file is read.
TEST(S98Tag, ToolUsageErrorsComeBeforeAnyFileIsRead) {
    TempDir dir;
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"replace", "--find=a", "--with=b", "m.s98"}, "--field is required"},
        {{"replace", "--field=titel", "--find=a", "--with=b", "m.s98"},
         "--field: unknown field 'titel' (use title, artist, game, year, genre, comment, "
         "copyright, s98by, system or all)"},
        {{"replace", "--field=title,", "--find=a", "--with=b", "m.s98"},
         "--field: unknown field '' (use title, artist, game, year, genre, comment, "
         "copyright, s98by, system or all)"},
        {{"replace", "--field=title", "--with=b", "m.s98"}, "--find is required"},
        {{"replace", "--field=title", "--find=a", "m.s98"},
         "--with is required (--with= replaces with nothing)"},
        {{"replace", "--field=title", "--find=", "--with=b", "m.s98"},
         "--find: the text to find is empty"},
        {{"replace", "--field=all", "--regex", "--find=(a", "--with=b", "m.s98"},
         "--find: missing closing parenthesis at offset 2"},
        {{"replace", "--field=all", "--regex", "--find=(a)", "--with=$2", "m.s98"},
         "--with: $2: the expression has only 1 group"},
        {{"replace", "--field=all", "--regex", "--find=a", "--with=5$", "m.s98"},
         "--with: \"$\" must be followed by a digit or \"$\""},
        {{"format", "--field=title,game", "--pattern=%n%", "m.s98"}, "--field: one field only"},
        {{"format", "--field=all", "--pattern=%n%", "m.s98"},
         "--field: unknown field 'all' (use title, artist, game, year, genre, comment, "
         "copyright, s98by or system)"},
        {{"format", "--field=title", "m.s98"}, "--pattern is required"},
        {{"format", "--field=title", "--pattern=%track%", "m.s98"},
         "--pattern: unknown token \"%track%\""},
        {{"format", "--field=title", "--pattern=%n%", "--start=-1", "m.s98"},
         "--start: '-1' is not a number from 0 to 999999999"},
        {{"tidy", "--field=title", "m.s98"},
         "no tidy option given (--narrow-alnum, --wide-kana, --trim, --squeeze-spaces or "
         "--case)"},
        {{"tidy", "--field=title", "--case=title", "m.s98"},
         "--case: 'title' is not upper, lower or words"},
        {{"paste", "--field=title", "m.s98"}, "--from is required"},
        {{"paste", "--field=title", "--from=-", "--files-from=-"},
         "--from and --files-from cannot both read standard input"},
        {{"paste", "--field=title", "--from=list", "--partial=x", "m.s98"}, ""},
    };
    for (const auto &[args, message] : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const Result r = RunTool(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        if (!message.empty()) {
            EXPECT_EQ(r.err, "s98tag: " + message + "\nTry 's98tag --help'.\n");
        }
        // m.s98 does not exist: reading it would have been a failure of status 1.
        EXPECT_EQ(r.err.find("m.s98"), std::string::npos);
    }
}

TEST(S98Tag, ReplaceWritesOnlyTheFilesAndFieldsThatChange) {
    TempDir dir;
    WriteBytes(dir / "a.s98",
               FileWithTag(Dump, "[S98]" + Bom + "title=Stage 12-34\ngame=STAGE\nyear=1990\n" + Z));
    const Bytes b = FileWithTag(Dump, "[S98]" + Bom + "title=Ending\nother=Stage\n" + Z);
    WriteBytes(dir / "b.s98", b);
    SetOldModifiedTime(dir / "b.s98");

    Result r =
        RunTool(dir, {"replace", "-n", "--field=title,game", "--regex", "--ignore-case",
                      "--find=stage (\\d+)-(\\d+)|stage", "--with=[$2/$1]", "a.s98", "b.s98"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "a.s98: title: \"Stage 12-34\" -> \"[34/12]\"\n"
              "a.s98: game: \"STAGE\" -> \"[/]\"\n");
    r = RunTool(dir,
                {"replace", "--field=all", "--find=Stage", "--with=Area $1", "a.s98", "b.s98"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir / "a.s98"),
              Normalised("[S98]" + Bom + "title=Area $1 12-34\ngame=STAGE\nyear=1990\n" + Z));
    // Nothing in b's nine values matches (only another key's line does): it is not written.
    EXPECT_EQ(ReadBytes(dir / "b.s98"), b);
    EXPECT_TRUE(ModifiedTime(dir / "b.s98") == OldTime);

    // An expression that backtracks without end fails that file and writes nothing to it.
    WriteBytes(dir / "c.s98", FileWithTag(Dump, "[S98]title=" + std::string(40, 'a') + "b\n" + Z));
    r = RunTool(dir, {"replace", "--field=title", "--regex", "--find=(a+)+$", "--with=x", "c.s98"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: c.s98: title: match limit exceeded\n");
}

TEST(S98Tag, FormatNumbersTheFilesInTheOrderTheyAreTaken) {
    TempDir dir;
    fs::create_directory(dir / "m");
    for (const char *name : {"m/b.s98", "m/a.s98", "z.s98"})
        WriteBytes(dir / name, FileWithTag(Dump, "[S98]" + Bom + "title=T\ngame=Ys\n" + Z));
    WriteText(dir / "m/c.s98", "not S98");
    Result r = RunTool(dir, {"format", "-n", "--field=comment", "--pattern=%02n% %game% (%title%)",
                             "--start=9", "z.s98", "m"});
    EXPECT_EQ(r.status, 1);
    // The file that cannot be read still takes its number, 12.
    EXPECT_EQ(r.out,
              "z.s98: comment: \"\" -> \"09 Ys (T)\"\n"
              "m/a.s98: comment: \"\" -> \"10 Ys (T)\"\n"
              "m/b.s98: comment: \"\" -> \"11 Ys (T)\"\n");
    r = RunTool(dir, {"format", "--field=title", "--pattern=%n%", "--jobs=1", "m/a.s98", "z.s98"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir / "z.s98"), Normalised("[S98]" + Bom + "title=2\ngame=Ys\n" + Z));
}

TEST(S98Tag, TidyNarrowsWidensTrimsAndChangesCase) {
    TempDir dir;
    WriteBytes(dir / "a.s98",
               FileWithTag(Dump, "[S98]" + Bom +
                                     "title=\u3000ｿｰｻﾘｱﾝ  ＰＣ－９８\u3000\ngame=the tower\n" + Z));
    const Result r = RunTool(dir, {"tidy", "--field=title,game", "--narrow-alnum", "--wide-kana",
                                   "--trim", "--squeeze-spaces", "--case=words", "a.s98"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir / "a.s98"),
              Normalised("[S98]" + Bom + "title=ソーサリアン PC-98\ngame=The Tower\n" + Z));
}

TEST(S98Tag, PasteSetsLineKOnFileKOrNothingWhenTheCountsDiffer) {
    TempDir dir;
    const Bytes empty = FileWithTag(Dump, "[S98]" + Bom + "title=old\n" + Z);
    for (const char *name : {"a.s98", "b.s98", "c.s98"})
        WriteBytes(dir / name, empty);
    WriteText(dir / "two.txt", "\xEF\xBB\xBFOne\r\nTwo\r\n");
    Result r =
        RunTool(dir, {"paste", "--field=title", "--from=two.txt", "a.s98", "b.s98", "c.s98"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: two.txt: 2 lines for 3 files\n");
    for (const char *name : {"a.s98", "b.s98", "c.s98"})
        EXPECT_EQ(ReadBytes(dir / name), empty) << name;

    r = RunTool(
        dir, {"paste", "--field=title", "--from=two.txt", "--partial", "a.s98", "b.s98", "c.s98"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "s98tag: two.txt: warning: 2 lines for 3 files\n");
    EXPECT_EQ(ReadBytes(dir / "a.s98"), Normalised("[S98]" + Bom + "title=One\n" + Z));
    EXPECT_EQ(ReadBytes(dir / "b.s98"), Normalised("[S98]" + Bom + "title=Two\n" + Z));
    EXPECT_EQ(ReadBytes(dir / "c.s98"), empty);

    // Standard input in UTF-16 with its byte-order mark; an empty line empties the value.
    const std::string utf16("\xFF\xFE\x41\x00\x0A\x00\x0A\x00\x42\x00", 10);
    r = RunTool(dir, {"paste", "-n", "--field=game", "--from=-", "a.s98", "b.s98", "c.s98"},
                {.input = utf16});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "a.s98: game: \"\" -> \"A\"\nc.s98: game: \"\" -> \"B\"\n");

    WriteText(dir / "bad.txt", "ok\n\x82\xA0\n");
    r = RunTool(dir, {"paste", "--field=title", "--from=bad.txt", "a.s98", "b.s98"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: bad.txt: line 2 is not valid UTF-8\n");
}

}  // namespace

// A folder of many files, some with odd names, some that cannot be read, one whose write was
// interrupted: the files in it as (name, bytes), written by Fill.
struct MixedFolder {
    std::vector<std::pair<std::string, Bytes>> files;

    MixedFolder() {
        for (int i = 0; i < 40; ++i) {
            std::string name = std::string(i < 10 ? "0" : "").append(std::to_string(i));
#if defined(_WIN32)
            if (i % 7 == 1)
                name += " \xE6\x9B\xB2-odd";  // a space and a kanji
#else
            if (i % 7 == 1)
                name += " \xFF\n-odd";  // a space, a byte that is not UTF-8, a line feed
#endif
            const std::string tag =
                i % 3 == 0 ? "" : "[S98]title=T" + std::to_string(i) + "\nartist=A\n" + Z;
            files.emplace_back(name + ".s98", FileWithTag(Dump, tag));
        }
        files.emplace_back("05 junk.s98", Bytes{'n', 'o', 't'});
        files.emplace_back("17 v2.s98", Header('2', 0, 32, 0, {}));
    }
    void Fill(const fs::path &folder) const {
        fs::create_directories(folder / "sub");
        for (const auto &[name, bytes] : files)
            WriteBytes(folder / PathFromUtf8(name), bytes);
        WriteBytes(folder / "sub/z.s98", FileWithTag(Dump, "[S98]title=Z\n" + Z));
        // A trusted backup: the file is shown as it was before its interrupted write.
        WriteBytes(folder / ".21.s98.noku-backup", FileWithTag(Dump, "[S98]title=Before\n" + Z));
#if !defined(_WIN32)
        // Not a regular file: cannot be read.
        ASSERT_EQ(::mkfifo((folder / "30 pipe.s98").c_str(), 0644), 0);
#endif
    }
};

TEST(S98Tag, JobsChangeNeitherOutputNorMessagesNorStatus) {
    TempDir dir;
    const MixedFolder mixed;
    // The same files in two places, each run from its own: one by one in "serial", eight at
    // once in "parallel".
    const std::string places[] = {"serial", "parallel"};
    for (const std::string &place : places) {
        mixed.Fill(dir / place / "music");
        // A missing file, one that is no S98 file, and one file twice: the later line wins.
        WriteText(dir / place / "tags.csv",
                  "path,title\nmusic/04.s98,first\nmusic/missing.s98,M\n"
                  "music/02.s98,B\nmusic/05 junk.s98,J\n"
                  "music/04.s98,second\n");
    }
    struct Case {
        std::vector<std::string> args;
        bool writes;
    };
    const Case cases[] = {
        {{"show", "-r", "music"}, false},
        {{"show", "--json", "-r", "music", "music/00.s98", "music/missing.s98"}, false},
        {{"export", "-r", "music"}, false},
        {{"rename", "-n", "--pattern=%title%", "music"}, false},
        {{"set", "-n", "--title=New", "-r", "music"}, false},
        {{"remove", "-n", "music"}, false},
        {{"import", "-n", "tags.csv"}, false},
        // Warnings of characters code page 932 cannot hold, among the failures.
        {{"set", "--comment=\xE2\x82\xAC", "--charset=ANSI", "-r", "music"}, true},
        {{"import", "tags.csv"}, true},
        {{"rename", "--pattern=%title%", "-r", "music"}, true},
        {{"remove", "music", "music/sub/Z.s98"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> serial = c.args;
        std::vector<std::string> parallel = c.args;
        serial.insert(serial.begin() + 1, "--jobs=1");
        parallel.insert(parallel.begin() + 1, "--jobs=8");
        const Result one = RunTool(dir, serial, {.folder = "serial"});
        const Result many = RunTool(dir, parallel, {.folder = "parallel"});
        EXPECT_EQ(one.status, 1);
        EXPECT_EQ(many.status, 1);
        EXPECT_NE(one.err, "");
        EXPECT_TRUE(many.err == one.err) << "messages differ:\n" << one.err << "---\n" << many.err;
        // Export writes absolute paths, which name the place.
        std::string out = one.out;
        const std::string from = (dir / "serial").string();
        for (std::size_t at = 0; (at = out.find(from, at)) != std::string::npos;)
            out.replace(at, from.size(), (dir / "parallel").string());
        EXPECT_TRUE(many.out == out) << "output differs:\n" << out << "---\n" << many.out;
        if (!c.writes)
            continue;
        const std::vector<std::string> names = FolderEntries(dir / "serial/music");
        ASSERT_EQ(FolderEntries(dir / "parallel/music"), names);
        for (const std::string &name : names) {
            if (name == "sub" || name == "30 pipe.s98")
                continue;
            EXPECT_EQ(ReadBytes(dir / "parallel/music" / PathFromUtf8(name)),
                      ReadBytes(dir / "serial/music" / PathFromUtf8(name)))
                << name;
        }
    }
    // The later of two lines for one file was written last, in both runs.
    EXPECT_TRUE(fs::exists(dir / "serial/music/second.s98"));
    EXPECT_TRUE(fs::exists(dir / "parallel/music/second.s98"));
}

// Work that waits (as reading a slow disk does) runs on the threads and finishes out of
// order; its output and its `done` still come in the order it was added, and two pieces of
// work with one key never run at the same time.
TEST(S98Tag, OrderedWorkFinishesInTheOrderOfAdding) {
    std::vector<int> done;
    std::string expected;
    std::atomic<int> running[3] = {0, 0, 0};
    std::atomic<bool> overlapped{false};
    testing::internal::CaptureStdout();
    {
        OrderedWork work(8);
        for (int i = 0; i < 200; ++i) {
            expected += std::to_string(i) + "a " + std::to_string(i) + "b\n";
            work.Add(
                [i, &running, &overlapped] {
                    std::atomic<int> &same = running[i % 3];
                    if (i % 5 == 0 && same++ != 0)
                        overlapped = true;
                    PrintOut(std::to_string(i) + "a ");
                    std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 1500));
                    PrintOut(std::to_string(i) + "b\n");
                    if (i % 5 == 0)
                        --same;
                },
                [i, &done] { done.push_back(i); }, i % 5 == 0 ? std::to_string(i % 3) : "");
        }
        work.Finish();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    ASSERT_EQ(done.size(), 200u);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_FALSE(overlapped);

    // A failure of the work is thrown where its turn comes, after the work before it.
    done.clear();
    OrderedWork failing(4);
    auto add = [&](int i) {
        failing.Add(
            [i] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (i == 3)
                    throw std::runtime_error("three");
            },
            [i, &done] { done.push_back(i); });
    };
    EXPECT_THROW(
        {
            for (int i = 0; i < 10; ++i)
                add(i);
            failing.Finish();
        },
        std::runtime_error);
    EXPECT_EQ(done, (std::vector<int>{0, 1, 2}));
}

#if !defined(_WIN32)  // links and a second user
// A user who owns a folder plants a link in it to a file of root's; root sets a value over
// the folder (with -r too, from above it) or a list of its files. The link met in the folder
// is not followed for the write; named on its own, it is.
TEST(S98Tag, LinkMetInAFolderNeverCarriesASaveOutOfIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, for a file of another owner";
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    TempDir dir;
    fs::permissions(dir.Path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(dir / "secret");
    fs::permissions(dir / "secret", fs::perms::owner_all);
    const Bytes victim = FileWithTag(Dump, "[S98]title=root\n" + Z);
    WriteBytes(dir / "secret/victim.s98", victim);
    fs::create_directories(dir / "music/user");
    const Bytes own = FileWithTag(Dump, "[S98]title=user\n" + Z);
    WriteBytes(dir / "music/user/own.s98", own);
    fs::create_symlink(dir / "secret/victim.s98", dir / "music/user/c.s98");
    fs::create_symlink("own.s98", dir / "music/user/mine.s98");
    for (const char *p :
         {"music/user", "music/user/own.s98", "music/user/c.s98", "music/user/mine.s98"})
        ASSERT_EQ(::lchown((dir / p).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const std::string refused =
        ": cannot write: link to a file of another owner: " + (dir / "secret/victim.s98").string() +
        "\n";

    Result r = RunTool(dir, {"set", "--artist=X", "music/user"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: music/user/c.s98" + refused);
    r = RunTool(dir, {"set", "-r", "--jobs=1", "--artist=Y", "music"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: music/user/c.s98" + refused);
    r = RunTool(dir, {"remove", "-r", "music/"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "s98tag: music/user/c.s98" + refused);
    EXPECT_EQ(ReadBytes(dir / "secret/victim.s98"), victim);
    EXPECT_EQ(FolderEntries(dir / "secret"), std::vector<std::string>{"victim.s98"});
    // The link of the target's owner was followed, and the links stay links.
    EXPECT_TRUE(fs::is_symlink(dir / "music/user/c.s98"));
    EXPECT_TRUE(fs::is_symlink(dir / "music/user/mine.s98"));
    r = RunTool(dir, {"show", "--json", "music/user"});
    EXPECT_EQ(r.status, 0);  // reading through the link stays as it is
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0]["tag"]["title"], "root");

    // Named on the command line or in a list, the link is followed to its target.
    WriteText(dir / "list", "music/user/c.s98\n");
    r = RunTool(dir, {"set", "--artist=Named", "--files-from=list"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = RunTool(dir, {"show", "--json", "secret/victim.s98"});
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0]["tag"]["artist"], "Named");
}
#endif

#if !defined(_WIN32)  // a descriptor limit
// However few descriptors the process may open, every file is worked on: the files in flight
// never need more than the limit leaves room for.
TEST(S98Tag, EveryFileIsWrittenUnderATightDescriptorLimit) {
    TempDir dir;
    fs::create_directories(dir / "many/sub");
    const Bytes file = FileWithTag(Dump, "[S98]title=A\n" + Z);
    for (int i = 0; i < 300; ++i)
        WriteBytes(dir / (i % 3 == 0 ? "many/sub" : "many") / ("f" + std::to_string(i) + ".s98"),
                   file);
    // Hard links, so that some files are rewritten in place behind a backup.
    for (int i = 1; i < 300; i += 30)
        fs::create_hard_link(dir / "many" / ("f" + std::to_string(i) + ".s98"),
                             dir / ("link" + std::to_string(i)));
    struct Case {
        std::vector<std::string> args;
        rlim_t limit;
    };
    for (const Case &c : {Case{{"set", "-r", "--jobs=256", "--artist=A", "many"}, 64},
                          Case{{"set", "-r", "--artist=B", "many"}, 20},
                          Case{{"set", "-r", "--jobs=256", "--artist=C", "many"}, 12},
                          Case{{"export", "-r", "--jobs=256", "-o", "tags.csv", "many"}, 20},
                          Case{{"import", "--jobs=256", "tags.csv"}, 20},
                          Case{{"show", "-r", "--json", "--jobs=256", "many"}, 20},
                          Case{{"remove", "-r", "--jobs=64", "many"}, 20}}) {
        SCOPED_TRACE(c.args[0] + " under ulimit -n " + std::to_string(c.limit));
        const Result r = RunTool(dir, c.args, {.descriptorLimit = c.limit});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        if (c.args[0] == "show") {
            EXPECT_EQ(r.lines.size(), 300u);
        }
        if (c.args[1] == "--artist=C") {
            CS98V3 s98;
            for (int i = 0; i < 300; ++i) {
                const fs::path path =
                    dir / (i % 3 == 0 ? "many/sub" : "many") / ("f" + std::to_string(i) + ".s98");
                ASSERT_TRUE(s98.Load(path));
                EXPECT_EQ(TagFieldText(s98.Tag, 1), "C") << path;
            }
        }
    }
}
#endif

#if !defined(_WIN32)  // a library put in front of the C library
// An in-place write (the file has a second hard link) held up in its first flush while
// another program replaces the file by `mv`: the write fails, every time, and what took the
// name keeps its bytes.
TEST(S98Tag, InPlaceWriteOfAFileReplacedMeanwhileFailsEveryTime) {
    TempDir dir;
    const Bytes original = FileWithTag(Dump, "[S98]title=A\n" + Z);
    const Bytes other = FileWithTag(Dump, "[S98]title=Other\n" + Z);
    const fs::path hold = dir / "hold";
    fs::create_directory(hold);
    const RunOptions held{.env = {std::string("LD_PRELOAD=") + FSYNC_FAILS_PATH,
                                  "ASAN_OPTIONS=verify_asan_link_order=0",
                                  "NOKU_HOLD_FSYNC=" + hold.string()}};
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::error_code ignored;
        fs::remove(dir / "second", ignored);
        fs::remove(hold / "held", ignored);
        fs::remove(hold / "go", ignored);
        WriteBytes(dir / "a.s98", original);
        fs::create_hard_link(dir / "a.s98", dir / "second");
        WriteBytes(dir / "other", other);
        const Running running = StartTool(dir, {"set", "--title=B", "a.s98"}, held);
        for (int i = 0; i < 20000 && !fs::exists(hold / "held"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(fs::exists(hold / "held"));
        fs::rename(dir / "other", dir / "a.s98");  // done before the write goes on
        WriteText(hold / "go", "");
        const Result r = FinishTool(running);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "s98tag: a.s98: cannot write: file changed while it was being written\n");
        EXPECT_EQ(ReadBytes(dir / "a.s98"), other);
        EXPECT_EQ(ReadBytes(dir / "second"), original);
        EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"a.s98", "hold", "second"}));
    }
}
#endif

#if !defined(_WIN32)  // a library put in front of the C library
// An in-place write of a file that another program truncates meanwhile: held up while its
// backup is flushed, the write says that the file changed and leaves it as the other program
// made it; at any other moment it succeeds whole, or finds the file already truncated when it
// loads it. Never "Input/output error".
TEST(S98Tag, InPlaceWriteOfAFileTruncatedMeanwhileSaysItChanged) {
    TempDir dir;
    Bytes dump(64 * 1024, 0x00);
    dump.back() = 0xFD;
    const Bytes original = FileWithTag(dump, "[S98]title=A\n" + Z);
    const off_t half = static_cast<off_t>(original.size() / 2);
    const std::string changed =
        "s98tag: a.s98: cannot write: file changed while it was being written\n";
    const fs::path hold = dir / "hold";
    fs::create_directory(hold);
    const RunOptions held{.env = {std::string("LD_PRELOAD=") + FSYNC_FAILS_PATH,
                                  "ASAN_OPTIONS=verify_asan_link_order=0",
                                  "NOKU_HOLD_FSYNC=" + hold.string()}};
    for (int run = 0; run < 5; ++run) {
        std::error_code ignored;
        fs::remove(dir / "second", ignored);
        fs::remove(hold / "held", ignored);
        fs::remove(hold / "go", ignored);
        WriteBytes(dir / "a.s98", original);
        fs::create_hard_link(dir / "a.s98", dir / "second");
        const Running running = StartTool(dir, {"set", "--title=B", "a.s98"}, held);
        for (int i = 0; i < 20000 && !fs::exists(hold / "held"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(fs::exists(hold / "held"));
        ASSERT_EQ(::truncate((dir / "second").c_str(), half), 0);
        WriteText(hold / "go", "");
        const Result r = FinishTool(running);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, changed);
        EXPECT_EQ(fs::file_size(dir / "a.s98"), static_cast<std::uintmax_t>(half));
        EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"a.s98", "hold", "second"}));
    }
    for (int run = 0; run < 100; ++run) {
        std::error_code ignored;
        fs::remove(dir / "second", ignored);
        WriteBytes(dir / "a.s98", original);
        fs::create_hard_link(dir / "a.s98", dir / "second");
        const Running running = StartTool(dir, {"set", "--title=B", "a.s98"});
        std::this_thread::sleep_for(std::chrono::microseconds((run * 37) % 1500));
        ASSERT_EQ(::truncate((dir / "second").c_str(), half), 0);
        const Result r = FinishTool(running);
        if (r.status != 0) {
            EXPECT_TRUE(r.err == changed || r.err == "s98tag: a.s98: damaged S98 file\n") << r.err;
        }
    }
}
#endif

#if !defined(_WIN32)  // an address space limit
// Running out of memory on a worker thread is reported as on any other ("out of memory",
// status 1), never an abort: a CSV of many bad lines, on many threads, under an address space
// limit that the threads' own memory soon fills.
TEST(S98Tag, OutOfMemoryOnAnyThreadIsReportedNeverAnAbort) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address space limit";
#endif
#endif
    TempDir dir;
    {
        std::ofstream csv(dir / "bad.csv", std::ios::binary);
        csv << "path,charset,title\n";
        for (int i = 0; i < 200000; ++i)
            csv << "nofile" << i << ".s98,BOGUS,t\n";
    }
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const Result r = RunTool(dir, {"import", "--jobs=64", "bad.csv"},
                                 {.addressSpaceLimit = rlim_t(400000) << 10});
        EXPECT_EQ(r.status, 1);  // -1: killed by a signal
        EXPECT_TRUE(r.err.ends_with(": out of memory\n") || r.err.ends_with("BOGUS\"\n"))
            << r.err.substr(r.err.size() > 200 ? r.err.size() - 200 : 0);
    }
}
#endif

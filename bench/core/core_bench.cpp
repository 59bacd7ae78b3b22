// SPDX-License-Identifier: MIT
// Measures s98tag over many generated S98 files against the plain cost of touching the same
// bytes: `show --json` (with the playing time) against reading every file whole with cat,
// `set --title` against copying every file to a new file with a flush to disk (on plain
// files, and on files carrying an ACL and a user attribute that each save copies), `set` on
// files rewritten in place (each has a second hard link) against `set` replacing the same
// files, `replace --field=title` against `set --title` over the same files, and the peak
// memory of `show` over all files against that over a tenth of them.
//
//   core_bench [--files N] [--dir FOLDER] [--rounds R] [--s98tag PATH]
#include "bench_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
    int files = 10000;
    int rounds = 3;
    fs::path dir = fs::temp_directory_path();
    std::string s98tag = S98TAG_PATH;
};

// Gives every file a user attribute and an access ACL (owner rw, the user nobody r, group r,
// mask r, others nothing), written as the kernel stores it.
bool AddMetadata(const std::vector<std::string> &paths) {
    std::string acl;
    auto put = [&acl](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(2, 4);
    const uint32_t entries[][3] = {{0x01, 6, 0xFFFFFFFF},
                                   {0x02, 4, 65534},
                                   {0x04, 4, 0xFFFFFFFF},
                                   {0x10, 4, 0xFFFFFFFF},
                                   {0x20, 0, 0xFFFFFFFF}};
    for (const auto &entry : entries) {
        put(entry[0], 2);
        put(entry[1], 2);
        put(entry[2], 4);
    }
    for (const std::string &path : paths) {
        if (::setxattr(path.c_str(), "user.origin", "bench", 5, 0) != 0 ||
            ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
            std::perror(path.c_str());
            return false;
        }
    }
    return true;
}

// Gives every file a second name in another folder, so that a save rewrites it in place.
void AddHardLinks(const std::vector<std::string> &paths, const fs::path &folder) {
    fs::create_directories(folder);
    for (const std::string &path : paths)
        fs::create_hard_link(path, folder / fs::path(path).filename());
}

std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string> &tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// What any crash-safe writer must pay per file: read it, write a new file, flush it to disk.
double CopyWithFlush(const std::vector<std::string> &paths) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<char> buffer;
    for (const std::string &path : paths) {
        const int in = ::open(path.c_str(), O_RDONLY);
        const off_t size = ::lseek(in, 0, SEEK_END);
        buffer.resize(static_cast<size_t>(size));
        if (::pread(in, buffer.data(), buffer.size(), 0) != size)
            std::exit(1);
        ::close(in);
        const std::string copy = path + ".copy";
        const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::write(out, buffer.data(), buffer.size()) != size || ::fsync(out) != 0)
            std::exit(1);
        ::close(out);
        ::unlink(copy.c_str());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(const char *what, double measured, double baseline, double target, const char *unit) {
    const double ratio = measured / baseline;
    std::printf("%-34s %10.3f %-3s vs %10.3f %-3s  ratio %.2f (target <= %.2f) %s\n", what,
                measured, unit, baseline, unit, ratio, target, ratio <= target ? "met" : "MISSED");
}

Options ParseOptions(int argc, char **argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--files")
            options.files = std::max(10, std::atoi(argv[i + 1]));
        else if (name == "--rounds")
            options.rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (name == "--dir")
            options.dir = argv[i + 1];
        else if (name == "--s98tag")
            options.s98tag = argv[i + 1];
    }
    return options;
}

}  // namespace

int main(int argc, char **argv) {
    const Options options = ParseOptions(argc, argv);
    std::string pattern = (options.dir / "noku-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    std::printf("generating %d files in %s\n", options.files, root.c_str());
    const std::vector<std::string> all = MakeFolder(root / "all", options.files, 1);
    MakeFolder(root / "tenth", options.files / 10, 2);
    // The same files again, once with metadata to copy and once with a second hard link.
    const std::vector<std::string> meta = MakeFolder(root / "meta", options.files, 1);
    const bool withMetadata = AddMetadata(meta);
    const std::vector<std::string> linked = MakeFolder(root / "linked", options.files, 1);
    AddHardLinks(linked, root / "linked-names");

    const std::vector<std::string> show = {options.s98tag, "show", "--json"};
    const std::vector<std::string> set = {options.s98tag, "set", "--title=ベンチマーク"};
    const std::vector<std::string> cat = {"cat"};
    // After each set every title holds the word, so each replace changes every file, as each
    // set rewrites every file.
    const std::vector<std::string> replace = {options.s98tag, "replace", "--field=title",
                                              "--find=ベンチ", "--with=ベンチ2"};

    // s98tag is given the folders, as a user would; cat gets the file names.
    const std::vector<std::string> allFolder = {(root / "all").string()};
    const std::vector<std::string> tenthFolder = {(root / "tenth").string()};
    const std::vector<std::string> metaFolder = {(root / "meta").string()};
    const std::vector<std::string> linkedFolder = {(root / "linked").string()};

    // One warm-up pass each, so every measured round starts from the same cached files and
    // the set rounds all rewrite files already in their written layout.
    RunProgram(With(cat, all));
    if (RunProgram(With(show, allFolder)).status != 0 ||
        RunProgram(With(set, allFolder)).status != 0 ||
        RunProgram(With(set, metaFolder)).status != 0 ||
        RunProgram(With(set, linkedFolder)).status != 0) {
        std::fprintf(stderr, "s98tag failed on the generated files\n");
        return 1;
    }

    std::vector<double> showTimes, catTimes, setTimes, copyTimes, metaTimes, linkedTimes,
        replaceTimes;
    long peakAll = 0, peakTenth = 0;
    for (int round = 0; round < options.rounds; ++round) {
        catTimes.push_back(RunProgram(With(cat, all)).seconds);
        const ProgramRun showAll = RunProgram(With(show, allFolder));
        showTimes.push_back(showAll.seconds);
        peakAll = std::max(peakAll, showAll.peakKilobytes);
        peakTenth = std::max(peakTenth, RunProgram(With(show, tenthFolder)).peakKilobytes);
        copyTimes.push_back(CopyWithFlush(all));
        setTimes.push_back(RunProgram(With(set, allFolder)).seconds);
        // The set's written files go to the disk first, so that the replace does not pay
        // for their writing back.
        ::sync();
        replaceTimes.push_back(RunProgram(With(replace, allFolder)).seconds);
        RunProgram(With(set, allFolder));
        metaTimes.push_back(RunProgram(With(set, metaFolder)).seconds);
        linkedTimes.push_back(RunProgram(With(set, linkedFolder)).seconds);
    }

    std::printf("median of %d rounds over %d files:\n", options.rounds, options.files);
    Report("show --json vs cat", Median(showTimes), Median(catTimes), 1.2, "s");
    Report("set --title vs copy with flush", Median(setTimes), Median(copyTimes), 1.5, "s");
    Report("replace --field=title vs set", Median(replaceTimes), Median(setTimes), 1.1, "s");
    if (withMetadata)
        Report("set, ACL + attribute, vs copy", Median(metaTimes), Median(copyTimes), 1.5, "s");
    std::printf("%-34s %10.3f s   vs %10.3f s    ratio %.2f (no target)\n",
                "set in place vs set replacing", Median(linkedTimes), Median(setTimes),
                Median(linkedTimes) / Median(setTimes));
    Report("peak memory of show: all vs tenth", static_cast<double>(peakAll),
           static_cast<double>(peakTenth), 1.2, "KB");

    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}

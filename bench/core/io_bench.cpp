// SPDX-License-Identifier: MIT
// Reading many files where collections live: warm, on a cold page cache, and through a slow
// folder (the slowfs passthrough, which waits before every open, status query and read).
//
//   io_bench [--files N] [--rounds R] [--dir FOLDER] [--s98tag PATH] [--list-bench PATH]
//            [--cold] [--slow MS] [--no-types] [--slowfs PATH]
//
// The reference is a whole-file read of every file with 8 reads in flight, measured in the
// same run under the same conditions; see bench/README.md for the figures and targets.
#include "bench_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The files of a folder, in name order.
std::vector<std::string> PathsIn(const fs::path &folder) {
    std::vector<std::string> paths;
    for (const auto &entry : fs::directory_iterator(folder))
        paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Lists the folder and reads every file whole, `inFlight` at a time; returns the seconds it
// took. The listing counts, as the programs measured against it are given the folder.
double ReadWhole(const fs::path &folder, int inFlight) {
    const auto start = Clock::now();
    const std::vector<std::string> paths = PathsIn(folder);
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        std::vector<char> buffer(1 << 20);
        for (std::size_t i = next++; i < paths.size(); i = next++) {
            const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            while (::read(fd, buffer.data(), buffer.size()) > 0) {
            }
            ::close(fd);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < inFlight; ++i)
        threads.emplace_back(worker);
    for (std::thread &thread : threads)
        thread.join();
    return SecondsSince(start);
}

// The least a crash-safe save can do in a folder, for every file, `inFlight` at a time: read
// it whole, write the bytes to a new file beside it, flush that (with `flush`), and rename it
// over the file; then flush the folder once. Returns the seconds it took.
double ReplaceEach(const fs::path &folder, const std::vector<std::string> &names, int inFlight,
                   bool flush) {
    const auto start = Clock::now();
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        std::vector<char> buffer(1 << 22);
        for (std::size_t i = next++; i < names.size(); i = next++) {
            const int in = ::openat(folderFd, names[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (in < 0)
                continue;
            const ssize_t size = ::read(in, buffer.data(), buffer.size());
            ::close(in);
            const std::string temporary = "." + names[i] + ".bench-new";
            const int out = ::openat(folderFd, temporary.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (size < 0 || out < 0) {
                if (out >= 0)
                    ::close(out);
                continue;
            }
            const bool written = ::write(out, buffer.data(), size) == size;
            if (flush)
                ::fsync(out);
            ::close(out);
            if (!written ||
                ::renameat(folderFd, temporary.c_str(), folderFd, names[i].c_str()) != 0)
                ::unlinkat(folderFd, temporary.c_str(), 0);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < inFlight; ++i)
        threads.emplace_back(worker);
    for (std::thread &thread : threads)
        thread.join();
    if (flush)
        ::fsync(folderFd);
    ::close(folderFd);
    return SecondsSince(start);
}

// Empties the page cache; false when this process may not.
bool DropCaches() {
    ::sync();
    std::ofstream control("/proc/sys/vm/drop_caches");
    control << "3\n";
    control.flush();
    return control.good();
}

// A slowfs mount of `source` for one measurement; its operation counts once unmounted.
class SlowMount {
  public:
    SlowMount(const std::string &slowfs, const fs::path &source, const fs::path &mountPoint,
              double delayMs, bool types)
        : mountPoint_(mountPoint), counts_(mountPoint.string() + ".counts") {
        fs::create_directories(mountPoint);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (types)
                ::execl(slowfs.c_str(), slowfs.c_str(), source.c_str(), mountPoint.c_str(),
                        std::to_string(delayMs).c_str(), counts_.c_str(), nullptr);
            else
                ::execl(slowfs.c_str(), slowfs.c_str(), "--no-types", source.c_str(),
                        mountPoint.c_str(), std::to_string(delayMs).c_str(), counts_.c_str(),
                        nullptr);
            ::_exit(127);
        }
        const struct stat below = StatOf(mountPoint.parent_path());
        for (int i = 0; i < 500 && StatOf(mountPoint).st_dev == below.st_dev; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        mounted_ = StatOf(mountPoint).st_dev != below.st_dev;
    }
    bool mounted() const { return mounted_; }
    // Unmounts and returns the operation counts by kind.
    std::map<std::string, long> Unmount() {
        RunProgram({"fusermount3", "-u", mountPoint_.string()});
        int status = 0;
        ::waitpid(pid_, &status, 0);
        std::map<std::string, long> counts;
        std::ifstream file(counts_);
        std::string kind;
        long count = 0;
        while (file >> kind >> count)
            counts[kind] = count;
        fs::remove(counts_);
        return counts;
    }

  private:
    static struct stat StatOf(const fs::path &path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st;
    }
    fs::path mountPoint_;
    std::string counts_;
    pid_t pid_ = -1;
    bool mounted_ = false;
};

// The seconds until every row and every playing time is listed, from list_bench's child.
double ListLoad(const std::string &listBench, const fs::path &folder) {
    std::istringstream line(RunProgram({listBench, "--child-load", folder.string()}, true).output);
    double listed = 0, filled = 0;
    line >> listed >> filled;
    return filled;
}

}  // namespace

int main(int argc, char **argv) {
    int files = 10000;
    int rounds = 3;
    fs::path dir = fs::temp_directory_path();
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    std::string s98tag = S98TAG_PATH;
    std::string listBench = (here / "list_bench").string();
    std::string slowfs = (here / "slowfs").string();
    bool cold = false;
    double slowMs = -1;
    bool types = true;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--cold")
            cold = true;
        else if (option == "--files" && hasValue)
            files = std::max(1, std::atoi(argv[++i]));
        else if (option == "--rounds" && hasValue)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (option == "--dir" && hasValue)
            dir = argv[++i];
        else if (option == "--s98tag" && hasValue)
            s98tag = argv[++i];
        else if (option == "--list-bench" && hasValue)
            listBench = argv[++i];
        else if (option == "--slow" && hasValue)
            slowMs = std::atof(argv[++i]);
        else if (option == "--no-types")
            types = false;
        else if (option == "--slowfs" && hasValue)
            slowfs = argv[++i];
        else {
            std::fprintf(stderr, "io_bench: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    const bool withList = ::access(listBench.c_str(), X_OK) == 0;
    if (!withList)
        std::printf("list_bench not found at %s: NOKU's load is not measured\n", listBench.c_str());
    if (cold && !DropCaches()) {
        std::printf("cold-cache mode skipped: the page cache cannot be dropped (needs root)\n");
        return 0;
    }
    if (slowMs >= 0 && ::access(slowfs.c_str(), X_OK) != 0) {
        std::printf(
            "slow-folder mode skipped: slowfs not built (bash scripts/install-deps.sh --bench, "
            "then build again)\n");
        return 0;
    }

    const fs::path scratch = dir / ("noku_io_bench_" + std::to_string(::getpid()));
    const fs::path source = scratch / "files";
    std::printf("generating %d files in %s\n", files, source.c_str());
    std::fflush(stdout);
    MakeFolder(source, files);

    // Each measurement sees the folder the same way: through a fresh slow mount, after
    // dropping the page cache, or warm after a first read.
    std::map<std::string, long> lastCounts;
    std::unique_ptr<SlowMount> mount;
    auto begin = [&]() -> fs::path {
        if (cold)
            DropCaches();
        if (slowMs >= 0) {
            mount = std::make_unique<SlowMount>(slowfs, source, scratch / "mnt", slowMs, types);
            if (!mount->mounted()) {
                std::printf("slowfs did not mount\n");
                std::exit(1);
            }
            return scratch / "mnt";
        }
        return source;
    };
    auto end = [&] {
        if (mount) {
            lastCounts = mount->Unmount();
            mount.reset();
        }
    };
    auto perFile = [&](const char *what) {
        if (slowMs < 0)
            return;
        long total = 0;
        for (const auto &[kind, count] : lastCounts)
            total += count;
        std::printf("  %-30s %.1f operations per file (", what, double(total) / files);
        for (const auto &[kind, count] : lastCounts)
            std::printf(" %s %.1f", kind.c_str(), double(count) / files);
        std::printf(" )\n");
    };

    if (!cold && slowMs < 0)
        ReadWhole(source, 8);  // warm-up

    std::vector<double> reference8, reference1, show, showJson, exportCsv, set, list;
    std::vector<double> replace, replaceUnflushed;
    std::map<std::string, std::map<std::string, long>> counts;
    const fs::path csv = scratch / "tags.csv";
    for (int round = 0; round < rounds; ++round) {
        fs::path folder = begin();
        reference8.push_back(ReadWhole(folder, 8));
        end();
        counts["whole-file read, 8 in flight"] = lastCounts;
        if (!cold && slowMs < 0) {
            reference1.push_back(ReadWhole(source, 1));
        }
        folder = begin();
        showJson.push_back(RunProgram({s98tag, "show", "--json", "-r", folder.string()}).seconds);
        end();
        counts["s98tag show --json -r"] = lastCounts;
        if (slowMs >= 0) {
            folder = begin();
            show.push_back(RunProgram({s98tag, "show", "-r", folder.string()}).seconds);
            end();
            counts["s98tag show -r"] = lastCounts;
            folder = begin();
            exportCsv.push_back(
                RunProgram({s98tag, "export", "-r", "-o", csv.string(), folder.string()}).seconds);
            end();
            counts["s98tag export -r"] = lastCounts;
            folder = begin();
            set.push_back(RunProgram({s98tag, "set", "-r", "--title=round " + std::to_string(round),
                                      folder.string()})
                              .seconds);
            end();
            counts["s98tag set -r"] = lastCounts;
            std::vector<std::string> names;
            for (const auto &entry : fs::directory_iterator(source))
                names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            folder = begin();
            replace.push_back(ReplaceEach(folder, names, 8, true));
            end();
            counts["bare replace, 8 in flight"] = lastCounts;
            folder = begin();
            replaceUnflushed.push_back(ReplaceEach(folder, names, 8, false));
            end();
        }
        if (withList) {
            folder = begin();
            list.push_back(ListLoad(listBench, folder));
            end();
            counts["NOKU load with playing times"] = lastCounts;
        }
    }

    const char *mode = cold ? "cold cache" : slowMs >= 0 ? "slow folder" : "warm";
    std::printf("%s, %d files%s%s:\n", mode, files,
                slowMs >= 0 ? (", " + std::to_string(slowMs) + " ms per operation").c_str() : "",
                slowMs >= 0 && !types ? ", listings without types" : "");
    const double ref8 = Median(reference8);
    if (!cold && slowMs < 0) {
        Report("s98tag show --json -r", Median(showJson), "whole-file read, 1 thread",
               Median(reference1), 1.5);
    } else {
        Report("s98tag show --json -r", Median(showJson), "whole-file read, 8 in flight", ref8,
               1.5);
    }
    if (slowMs >= 0) {
        Report("s98tag show -r", Median(show), "whole-file read, 8 in flight", ref8, 1.5);
        Report("s98tag export -r", Median(exportCsv), "whole-file read, 8 in flight", ref8, 1.5);
        Report("s98tag set -r (flushes included)", Median(set), "whole-file read, 8 in flight",
               ref8, 3.0);
        // Creating and renaming names in one folder is served one at a time, so every save
        // that replaces its file costs this much whatever the program does.
        Report("bare replace, 8 in flight (flushed)", Median(replace),
               "whole-file read, 8 in flight", ref8, 0);
        Report("s98tag set -r (flushes included)", Median(set),
               "bare replace, 8 in flight (flushed)", Median(replace), 0);
        std::printf("  the flushes: %.3f s (the bare replace flushed against not flushed)\n",
                    Median(replace) - Median(replaceUnflushed));
    }
    // Warm, NOKU's load has its targets in list_bench; this line is for comparison.
    if (withList)
        Report("NOKU load with playing times", Median(list), "whole-file read, 8 in flight", ref8,
               cold || slowMs >= 0 ? 1.5 : 0);
    if (slowMs >= 0) {
        std::printf("file-system operations (last round):\n");
        for (const auto &[what, byKind] : counts) {
            lastCounts = byKind;
            perFile(what.c_str());
        }
    }
    fs::remove_all(scratch);
    return 0;
}

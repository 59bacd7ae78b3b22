// Measures the main window over many generated S98 files, each figure in a fresh process:
// loading a folder into the list against `s98tag show` over the same folder, loading twice
// as many files against the first count, the peak memory of the loaded list, and writing all
// rows ("チェックの有無を問わず全部") against `s98tag set` over the same files.
//
//   main_bench [--files N] [--rounds R] [--dir FOLDER] [--s98tag PATH]
#include "bench_files.h"
#include "filelist_model.h"
#include "main_window.h"
#include "settings_path.h"
#include "shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void MakeFolder(const fs::path &folder, int count) {
    fs::create_directories(folder);
    std::mt19937 random(1234);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%06d.s98", i);
        std::ofstream(folder / name, std::ios::binary) << MakeFile(random, i);
    }
}

struct Run {
    double seconds = 0;  // wall time of the process, or the figure it printed
    long peakKb = 0;     // its peak resident memory
    bool ok = false;
};

// Runs a program with its output to a pipe (the first line is kept) or to /dev/null.
Run RunProgram(const std::vector<std::string> &args, std::string *firstLine = nullptr) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = firstLine ? pipeFds[1] : ::open("/dev/null", O_WRONLY);
        ::dup2(out, STDOUT_FILENO);
        ::close(pipeFds[0]);
        std::vector<char *> argv;
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Run run;
    run.seconds = SecondsSince(start);
    run.peakKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) <= 1;
    if (firstLine)
        *firstLine = output.substr(0, output.find('\n'));
    return run;
}

// ---- The measured side: one window in this process ----

int ChildLoad(const QString &folder, bool write) {
    SetApplicationTitle(QStringLiteral("NOKU 110108"));
    SetSettingsFilePathOverride(QDir::tempPath() +
                                QStringLiteral("/main_bench_%1.ini").arg(getpid()));
    TNOKU_MAIN window;
    window.show();
    QApplication::processEvents();
    auto start = Clock::now();
    window.AddPath(folder);
    double seconds = SecondsSince(start);
    if (write) {
        // The confirmation is answered Yes as soon as it is up.
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Yes)->click();
        });
        timer.start(1);
        start = Clock::now();
        window.S_WriteAllClick();
        seconds = SecondsSince(start);
    }
    std::printf("%.6f %d\n", seconds, window.Rows->count());
    std::fflush(stdout);
    window.Rows->clearRows();
    QFile::remove(SettingsFilePath());
    return 0;
}

Run MeasureWindow(const std::string &self, const fs::path &folder, bool write) {
    std::string line;
    Run run = RunProgram({self, write ? "--child-write" : "--child-load", folder.string()}, &line);
    run.seconds = std::atof(line.c_str());
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Report(const char *what, double measured, const char *against, double reference,
            double target) {
    const double ratio = measured / reference;
    std::printf("%-44s %8.3f s | %-34s %8.3f s | ratio %5.2f (target <= %.1f) %s\n", what, measured,
                against, reference, ratio, target, ratio <= target ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 &&
        (std::strcmp(argv[1], "--child-load") == 0 || std::strcmp(argv[1], "--child-write") == 0)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return ChildLoad(QString::fromLocal8Bit(argv[2]),
                         std::strcmp(argv[1], "--child-write") == 0);
    }

    int files = 10000;
    int rounds = 3;
    fs::path dir = fs::temp_directory_path();
    std::string s98tag = S98TAG_PATH;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--files")
            files = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--dir")
            dir = argv[i + 1];
        else if (option == "--s98tag")
            s98tag = argv[i + 1];
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path scratch = dir / ("noku_main_bench_" + std::to_string(::getpid()));
    const fs::path single = scratch / "single";
    const fs::path twice = scratch / "double";
    std::printf("generating %d and %d files in %s\n", files, 2 * files, scratch.c_str());
    std::fflush(stdout);
    MakeFolder(single, files);
    MakeFolder(twice, 2 * files);

    // One warm-up pass so every round reads from the page cache.
    RunProgram({s98tag, "show", twice.string()});
    RunProgram({s98tag, "show", single.string()});

    std::vector<double> load, show, loadDouble, write, set;
    long peakKb = 0;
    int rowsSeen = 0;
    for (int round = 0; round < rounds; ++round) {
        std::string line;
        Run run = RunProgram({self, "--child-load", single.string()}, &line);
        load.push_back(std::atof(line.c_str()));
        rowsSeen = std::atoi(line.substr(line.find(' ') + 1).c_str());
        peakKb = std::max(peakKb, run.peakKb);
        show.push_back(RunProgram({s98tag, "show", single.string()}).seconds);
        loadDouble.push_back(MeasureWindow(self, twice, false).seconds);
    }
    for (int round = 0; round < rounds; ++round) {
        write.push_back(MeasureWindow(self, single, true).seconds);
        set.push_back(RunProgram({s98tag, "set", "--title=bench", single.string()}).seconds);
    }

    std::printf("rows loaded: %d of %d files\n", rowsSeen, files);
    Report("load folder into the list", Median(load), "s98tag show", Median(show), 2.0);
    Report(("load " + std::to_string(2 * files) + " files").c_str(), Median(loadDouble),
           ("load " + std::to_string(files) + " files").c_str(), Median(load), 2.2);
    Report("write all rows (S_WriteAllClick)", Median(write), "s98tag set --title", Median(set),
           1.3);
    std::printf("peak memory of a process holding %d rows: %.1f MB\n", rowsSeen, peakKb / 1024.0);
    fs::remove_all(scratch);
    return 0;
}

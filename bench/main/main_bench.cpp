// SPDX-License-Identifier: MIT
// Measures the main window over many generated S98 files, each figure in a fresh process:
// loading a folder into the list against `s98tag show` over the same folder, loading twice
// as many files against the first count, the peak memory of the loaded list, and writing all
// rows ("チェックの有無を問わず全部") against `s98tag set` over the same files.
//
//   main_bench [--files N] [--rounds R] [--dir FOLDER] [--s98tag PATH]
#include "bench_files.h"
#include "event_loop_gap.h"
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// ---- The measured side: one window in this process ----

int ChildLoad(const QString &folder, bool write) {
    SetApplicationTitle(QStringLiteral("NOKU 110108"));
    SetSettingsFilePathOverride(QDir::tempPath() +
                                QStringLiteral("/main_bench_%1.ini").arg(getpid()));
    TNOKU_MAIN window;
    window.show();
    QApplication::processEvents();
    EventLoopGap gap;
    gap.Start();
    auto start = Clock::now();
    window.AddPath(folder);
    double seconds = SecondsSince(start);
    double longestGapMs = gap.LongestMs();
    if (write) {
        // The confirmation is answered Yes as soon as it is up.
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Yes)->click();
        });
        timer.start(1);
        gap.Start();
        start = Clock::now();
        window.S_WriteAllClick();
        seconds = SecondsSince(start);
        longestGapMs = gap.LongestMs();
    }
    std::printf("%.6f %d %.1f\n", seconds, window.rows()->count(), longestGapMs);
    std::fflush(stdout);
    window.rows()->clearRows();
    QFile::remove(SettingsFilePath());
    return 0;
}

// The figure the child printed, in place of its wall time.
ProgramRun MeasureWindow(const std::string &self, const fs::path &folder, bool write) {
    ProgramRun run =
        RunProgram({self, write ? "--child-write" : "--child-load", folder.string()}, true);
    run.seconds = std::atof(run.output.c_str());
    return run;
}

void Report(const char *what, double measured, const char *against, double reference,
            double target) {
    const double ratio = measured / reference;
    std::printf("%-44s %8.3f s | %-34s %8.3f s | ratio %5.2f (target <= %.1f) %s\n", what, measured,
                against, reference, ratio, target, ratio <= target ? "met" : "MISSED");
}

// The longest event-loop block while a folder of 20,000 files loads and while 5,000 rows are
// written: at most 100 ms each, so the window repaints and answers throughout.
int MeasureResponsiveness(const std::string &self, const fs::path &scratch) {
    const int loadFiles = 20000, writeFiles = 5000;
    std::printf("generating %d and %d files in %s\n", loadFiles, writeFiles, scratch.c_str());
    std::fflush(stdout);
    MakeFolder(scratch / "load", loadFiles);
    MakeFolder(scratch / "write", writeFiles);
    RunProgram({self, "--child-load", (scratch / "load").string()});  // warm the page cache
    auto longestGap = [&](const char *mode, const fs::path &folder, int *rows, double *seconds) {
        const std::string line = RunProgram({self, mode, folder.string()}, true).output;
        double gapMs = -1;
        std::sscanf(line.c_str(), "%lf %d %lf", seconds, rows, &gapMs);
        return gapMs;
    };
    int rows = 0;
    double seconds = 0;
    const double loadGap = longestGap("--child-load", scratch / "load", &rows, &seconds);
    std::printf(
        "loading %d files (%d rows, %.2f s): longest event-loop block %6.1f ms "
        "(target <= 100) %s\n",
        loadFiles, rows, seconds, loadGap, loadGap <= 100 ? "met" : "MISSED");
    const double writeGap = longestGap("--child-write", scratch / "write", &rows, &seconds);
    std::printf(
        "writing %d rows (%.2f s): longest event-loop block %6.1f ms "
        "(target <= 100) %s\n",
        rows, seconds, writeGap, writeGap <= 100 ? "met" : "MISSED");
    fs::remove_all(scratch);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 &&
        (std::strcmp(argv[1], "--child-load") == 0 || std::strcmp(argv[1], "--child-write") == 0)) {
        // No display is needed; a platform given in the environment (xcb) is used instead.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return ChildLoad(QString::fromLocal8Bit(argv[2]),
                         std::strcmp(argv[1], "--child-write") == 0);
    }

    int files = 10000;
    int rounds = 3;
    bool responsiveness = false;
    fs::path dir = fs::temp_directory_path();
    std::string s98tag = S98TAG_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--responsiveness") {
            responsiveness = true;
            continue;
        }
        if (i + 1 == argc)
            break;
        const char *value = argv[++i];
        if (option == "--files")
            files = std::max(1, std::atoi(value));
        else if (option == "--rounds")
            rounds = std::max(1, std::atoi(value));
        else if (option == "--dir")
            dir = value;
        else if (option == "--s98tag")
            s98tag = value;
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path scratch = dir / ("noku_main_bench_" + std::to_string(::getpid()));
    if (responsiveness)
        return MeasureResponsiveness(self, scratch);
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
    long peakDoubleKb = 0;
    int rowsSeen = 0;
    for (int round = 0; round < rounds; ++round) {
        const ProgramRun run = RunProgram({self, "--child-load", single.string()}, true);
        const std::string &line = run.output;
        load.push_back(std::atof(line.c_str()));
        rowsSeen = std::atoi(line.substr(line.find(' ') + 1).c_str());
        peakKb = std::max(peakKb, run.peakKilobytes);
        show.push_back(RunProgram({s98tag, "show", single.string()}).seconds);
        const ProgramRun twiceRun = MeasureWindow(self, twice, false);
        loadDouble.push_back(twiceRun.seconds);
        peakDoubleKb = std::max(peakDoubleKb, twiceRun.peakKilobytes);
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
    // What one more listed row costs: the growth from N to 2N rows, so that what the process
    // holds whatever the number of rows does not count.
    std::printf("memory per listed row: %.0f bytes\n",
                (peakDoubleKb - peakKb) * 1024.0 / std::max(1, files));
    fs::remove_all(scratch);
    return 0;
}

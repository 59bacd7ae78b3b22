// SPDX-License-Identifier: MIT
// Measures the list's playing-time columns and sorting over many generated S98 files, each
// figure in a fresh process on Qt's offscreen platform:
//   - loading a folder of N files until every row is listed, against `s98tag show` over the
//     same folder and against a reference in this program that only loads each file with
//     CS98V3, in the order the folder search gives;
//   - loading the same folder until every playing-time cell is filled, against `cat` of the
//     same files;
//   - sorting 2N rows by several columns, each way;
//   - the longest time the window's event loop was kept from running during a load.
//
//   list_bench [--files N] [--rounds R] [--dir FOLDER] [--s98tag PATH]
//   list_bench --responsiveness [--files N] [--rounds R] [--dir FOLDER]
#include "bench_files.h"
#include "event_loop_gap.h"
#include "file_loading.h"
#include "filelist_model.h"
#include "main_window.h"
#include "play_length.h"
#include "row_io.h"
#include "s98v3.h"
#include "settings_path.h"
#include "shell.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QTreeView>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<double> Numbers(const std::string &text) {
    std::istringstream in(text);
    std::vector<double> numbers;
    for (double value; in >> value;)
        numbers.push_back(value);
    return numbers;
}

// ---- The measured side, in a child process ----

struct Window {
    Window() {
        SetApplicationTitle(QStringLiteral("NOKU 110108"));
        SetSettingsFilePathOverride(QDir::tempPath() +
                                    QStringLiteral("/list_bench_%1.ini").arg(getpid()));
        window.show();
        QApplication::processEvents();
    }
    ~Window() {
        window.rows()->clearRows();
        QFile::remove(SettingsFilePath());
    }
    // Runs the event loop until every row's playing time is in the list.
    void WaitForLengths() {
        QEventLoop loop;
        QObject::connect(window.rows(), &QAbstractItemModel::dataChanged, &loop, [&] {
            if (window.rows()->pendingLengthCount() == 0)
                loop.quit();
        });
        if (window.rows()->pendingLengthCount() > 0)
            loop.exec();
    }
    TNOKU_MAIN window;
};

// Prints the seconds until every row was listed and until every time cell was filled, the
// rows, and with `measureGaps` the longest block of the event loop in milliseconds (else 0).
// The gaps are measured only when asked: their zero-interval timer keeps the event loop
// spinning, which takes a core from the readers and would slow the load it measures.
int ChildLoad(const QString &folder, bool measureGaps) {
    Window w;
    std::optional<EventLoopGap> gap;
    if (measureGaps)
        gap.emplace().Start();
    const auto start = Clock::now();
    w.window.AddPath(folder);
    const double listed = SecondsSince(start);
    w.WaitForLengths();
    const double filled = SecondsSince(start);
    std::printf("%.6f %.6f %d %.1f\n", listed, filled, w.window.rows()->count(),
                gap ? gap->LongestMs() : 0.0);
    return 0;
}

// Loads a folder of N files (default 50,000), each round in a fresh process, and reports the
// longest block of the event loop: at most 50 ms, so the window repaints and answers.
int MeasureResponsiveness(const std::string &self, const fs::path &scratch, int files, int rounds) {
    std::printf("generating %d files in %s\n", files, scratch.c_str());
    std::fflush(stdout);
    MakeFolder(scratch, files);
    RunProgram({self, "--child-load-gaps", scratch.string()});  // warm the page cache
    std::vector<double> gaps, seconds;
    int rows = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<double> load =
            Numbers(RunProgram({self, "--child-load-gaps", scratch.string()}, true).output);
        if (load.size() < 4)
            continue;
        seconds.push_back(load[1]);
        rows = int(load[2]);
        gaps.push_back(load[3]);
        std::printf("round %d: %d rows in %.3f s, longest block %.1f ms\n", round + 1, rows,
                    load[1], load[3]);
    }
    fs::remove_all(scratch);
    if (gaps.empty())
        return 1;
    const double worst = *std::max_element(gaps.begin(), gaps.end());
    std::printf("longest block while loading %d files: %.1f ms (target <= 50) %s\n", files, worst,
                worst <= 50 ? "met" : "MISSED");
    return 0;
}

// Prints the seconds the folder search and a CS98V3 load of each file take, then the same
// with each file's playing time walked in the same load.
int ChildReference(const QString &folder) {
    double seconds[2] = {};
    int loaded = 0;
    for (int timed = 0; timed < 2; ++timed) {
        const auto start = Clock::now();
        const QByteArrayList list = FolderFiles(QFile::encodeName(folder) + '/', false);
        loaded = 0;
        for (const QByteArray &path : list) {
            CS98V3 s98;
            PlayLength length;
            loaded += s98.Load(LocalPath(path), timed ? &length : nullptr) ? 1 : 0;
        }
        seconds[timed] = SecondsSince(start);
    }
    std::printf("%.6f %d %.6f\n", seconds[0], loaded, seconds[1]);
    return 0;
}

// Prints, for each sort, the seconds from the header's indicator being set until the list is
// laid out again.
int ChildSort(const QString &folder) {
    Window w;
    w.window.AddPath(folder);
    w.WaitForLengths();
    auto *view = w.window.findChild<QTreeView *>(QStringLiteral("ListView"));
    view->selectAll();
    view->setCurrentIndex(w.window.rows()->index(w.window.rows()->count() / 2, 0));
    QApplication::processEvents();
    for (int column : {0, 3, 12, FileListModel::LengthColumn, FileListModel::LoopColumn}) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            const auto start = Clock::now();
            view->header()->setSortIndicator(column, order);
            view->doItemsLayout();
            QApplication::processEvents();
            std::printf("%.6f ", SecondsSince(start));
        }
    }
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strncmp(argv[1], "--child-", 8) == 0) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        if (std::strcmp(argv[1], "--child-reference") == 0)
            return ChildReference(folder);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        if (std::strcmp(argv[1], "--child-sort") == 0)
            return ChildSort(folder);
        return ChildLoad(folder, std::strcmp(argv[1], "--child-load-gaps") == 0);
    }

    int files = 0;  // 0: the mode's default
    int rounds = 3;
    fs::path dir = fs::temp_directory_path();
    std::string s98tag = S98TAG_PATH;
    bool responsiveness = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--responsiveness") {
            responsiveness = true;
            continue;
        }
        if (i + 1 >= argc)
            break;
        if (option == "--files")
            files = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--dir")
            dir = argv[i + 1];
        else if (option == "--s98tag")
            s98tag = argv[i + 1];
        ++i;
    }
    if (files == 0)
        files = responsiveness ? 50000 : 10000;
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path scratch = dir / ("noku_list_bench_" + std::to_string(::getpid()));
    if (responsiveness)
        return MeasureResponsiveness(self, scratch, files, rounds);
    const fs::path single = scratch / "single";
    const fs::path twice = scratch / "double";
    std::printf("generating %d and %d files in %s\n", files, 2 * files, scratch.c_str());
    std::fflush(stdout);
    std::vector<std::string> cat = MakeFolder(single, files);
    cat.insert(cat.begin(), "cat");
    MakeFolder(twice, 2 * files);

    // One warm-up pass so every round reads from the page cache.
    RunProgram(cat);
    RunProgram({s98tag, "show", single.string()});

    std::vector<double> listed, filled, show, reference, timedReference, catTimes, sortWorst;
    std::vector<std::vector<double>> sorts;
    int rows = 0;
    for (int round = 0; round < rounds; ++round) {
        std::string line = RunProgram({self, "--child-load", single.string()}, true).output;
        const std::vector<double> load = Numbers(line);
        if (load.size() >= 3) {
            listed.push_back(load[0]);
            filled.push_back(load[1]);
            rows = int(load[2]);
        }
        show.push_back(RunProgram({s98tag, "show", single.string()}).seconds);
        line = RunProgram({self, "--child-reference", single.string()}, true).output;
        const std::vector<double> loaded = Numbers(line);
        reference.push_back(loaded.empty() ? 0 : loaded[0]);
        timedReference.push_back(loaded.size() < 3 ? 0 : loaded[2]);
        catTimes.push_back(RunProgram(cat).seconds);
        line = RunProgram({self, "--child-sort", twice.string()}, true).output;
        const std::vector<double> times = Numbers(line);
        sorts.push_back(times);
        sortWorst.push_back(times.empty() ? 0 : *std::max_element(times.begin(), times.end()));
    }

    std::printf("rows listed: %d of %d files\n", rows, files);
    Report("load until every row is listed", Median(listed), "s98tag show (process)", Median(show),
           2.0);
    Report("load until every row is listed", Median(listed),
           "CS98V3 load of each file (in-process)", Median(reference), 2.0);
    // The rows come with their playing times: the same load with the dump walked, one thread.
    std::printf("  (CS98V3 load of each file with its playing time, in-process: %.3f s)\n",
                Median(timedReference));
    Report("load until every time cell is filled", Median(filled), "cat of the same files",
           Median(catTimes), 1.5);
    std::printf("sorting %d rows, seconds per sort (column asc/desc: 0, 3, 12, 13, 14):\n",
                2 * files);
    for (const std::vector<double> &times : sorts) {
        for (double t : times)
            std::printf(" %.3f", t);
        std::printf("\n");
    }
    std::printf("slowest sort (median of the rounds' slowest): %.3f s (target <= 0.200) %s\n",
                Median(sortWorst), Median(sortWorst) <= 0.2 ? "met" : "MISSED");
    fs::remove_all(scratch);
    return 0;
}

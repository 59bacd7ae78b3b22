// SPDX-License-Identifier: MIT
// Measures the main window over a list of many rows (built in memory, no files): the filter
// per key typed, and "登録" of the edit dialog of many selected rows.
//
// A key's answer is the time from the key until the event loop runs again: the filter's first
// run of rows and the list's repaint. The filter tests the other rows in later turns; "whole"
// is the time until every row is tested, "turn" the longest the loop waited meanwhile.
//
//   many_rows_bench [--rows N]
#include "event_loop_gap.h"
#include "filelist_model.h"
#include "list_filter.h"
#include "main_window.h"
#include "settings_path.h"
#include "shell.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The processor time this process has used, in milliseconds: on a busy machine the wall time
// of a step also holds the time other programs ran.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

const char *const Games[] = {"Ys",       "Sorcerian",     "Xanadu",
                             "Brandish", "Dragon Slayer", "ＳＯＲＣＥＲＩＡＮ",
                             "ｿｰｻﾘｱﾝ",   "Star Trader"};

// Types `text` into the box: how long until the loop ran again, until the whole list was
// filtered, and the longest turn of the loop in between.
struct Key {
    double answerMs = 0, wholeMs = 0, turnMs = 0, cpuMs = 0;
};
Key Type(QLineEdit *box, QTreeView *list, ListFilter *filter, const QString &text) {
    Key key;
    const auto start = Clock::now();
    const double cpu = CpuMs();
    box->setText(text);
    list->viewport()->repaint();
    key.answerMs = MsSince(start);
    key.cpuMs = CpuMs() - cpu;
    EventLoopGap gap;
    gap.Start();
    while (filter->isPending()) {
        const auto t = Clock::now();
        QApplication::processEvents();
        fprintf(stderr, "turn %.1f\n", MsSince(t));
    }
    key.turnMs = gap.LongestMs();
    key.wholeMs = MsSince(start);
    return key;
}

FileRow MakeRow(int i) {
    FileRow row;
    row.caption = QStringLiteral("%1 track.s98").arg(i, 5, 10, QLatin1Char('0'));
    row.path = QStringLiteral("/music/set%1/").arg(i % 97) + row.caption;
    row.tag.hasTag = true;
    row.tag.values[0] = QStringLiteral("Title of song %1").arg(i);
    row.tag.values[1] = QStringLiteral("Composer %1").arg(i % 31);
    row.tag.values[2] = QString::fromUtf8(Games[i % 8]);
    row.tag.values[3] = QString::number(1985 + i % 10);
    row.tag.values[8] = QStringLiteral("PC-9801");
    return row;
}

}  // namespace

int main(int argc, char **argv) {
    int rows = 20000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rows") == 0)
            rows = std::atoi(argv[i + 1]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetApplicationTitle(QStringLiteral("NOKU 110108"));
    SetSettingsFilePathOverride(QDir::tempPath() +
                                QStringLiteral("/many_rows_bench_%1.ini").arg(getpid()));
    TNOKU_MAIN window;
    window.resize(1000, 700);
    window.show();
    for (int i = 0; i < rows; ++i)
        window.rows()->appendRow(MakeRow(i));
    auto *list = window.findChild<QTreeView *>(QStringLiteral("ListView"));
    auto *box = window.findChild<QLineEdit *>(QStringLiteral("E_Filter"));
    auto *filter = window.findChild<ListFilter *>();
    app.processEvents();

    // A key typed at once after the rows came, before their folded texts were made while idle.
    {
        const Key key = Type(box, list, filter, QStringLiteral("s"));
        std::printf(
            "first key at once after listing %d rows: answer %.1f ms (processor %.1f ms), whole "
            "list %.1f ms, longest turn meanwhile %.1f ms\n",
            rows, key.answerMs, key.cpuMs, key.wholeMs, key.turnMs);
        box->clear();
        while (filter->isPending())
            app.processEvents();
    }
    // The rows' folded texts are made while the program is idle.
    const auto idle = Clock::now();
    while (MsSince(idle) < 3000)
        app.processEvents(QEventLoop::AllEvents, 50);

    // Each key of a word typed, then taken back, and a second pass over the same keys (the
    // rows' folded texts are made on the first).
    std::printf("filter, %d rows (target <= 50 ms a key):\n", rows);
    for (const char *word : {"sorcerian", "ｿｰｻﾘｱﾝ", "game:ys -1990", "composer 3"}) {
        for (int pass = 0; pass < 2; ++pass) {
            const QString text = QString::fromUtf8(word);
            double worst = 0, total = 0, cpuWorst = 0, cpuTotal = 0, wholeWorst = 0, turnWorst = 0;
            int keys = 0;
            for (int n = 1; n <= text.size(); ++n) {
                const Key key = Type(box, list, filter, text.left(n));
                worst = std::max(worst, key.answerMs);
                total += key.answerMs;
                cpuWorst = std::max(cpuWorst, key.cpuMs);
                cpuTotal += key.cpuMs;
                wholeWorst = std::max(wholeWorst, key.wholeMs);
                turnWorst = std::max(turnWorst, key.turnMs);
                ++keys;
            }
            int shown = 0;
            for (int row = 0; row < rows; ++row)
                shown += !list->isRowHidden(row, {});
            std::printf(
                "  \"%s\" pass %d: answer mean %.1f ms, worst %.1f ms a key (processor: mean "
                "%.1f, worst %.1f ms); whole list worst %.1f ms, longest turn %.1f ms; %d rows "
                "shown\n",
                word, pass + 1, total / keys, worst, cpuTotal / keys, cpuWorst, wholeWorst,
                turnWorst, shown);
        }
        const Key key = Type(box, list, filter, {});
        std::printf("  cleared: answer %.1f ms, whole list %.1f ms\n", key.answerMs, key.wholeMs);
    }

    // 登録 in the edit dialog of every row selected: one field edited.
    list->selectAll();
    double applyMs = -1, applyCpuMs = -1;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("E_Field1"));
        field->setText(QStringLiteral("Someone Else"));
        emit field->textEdited(field->text());
        auto *write = dialog->findChild<QPushButton *>(QStringLiteral("B_Write"));
        const auto start = Clock::now();
        const double cpu = CpuMs();
        write->click();
        app.processEvents();
        applyMs = MsSince(start);
        applyCpuMs = CpuMs() - cpu;
    });
    const auto open = Clock::now();
    window.findChild<QAction *>(QStringLiteral("S_S98Edit"))->trigger();
    const double totalMs = MsSince(open);
    int checked = 0;
    for (int row = 0; row < rows; ++row)
        checked += window.rows()->isChecked(row);
    std::printf(
        "edit of %d selected rows (target <= 300 ms): apply %.1f ms (processor %.1f ms; opening "
        "the dialog included: %.1f ms), %d rows checked\n",
        rows, applyMs, applyCpuMs, totalMs, checked);
    window.findChild<QAction *>(QStringLiteral("S_Undo"))->trigger();
    QFile::remove(QDir::tempPath() + QStringLiteral("/many_rows_bench_%1.ini").arg(getpid()));
    return 0;
}

// SPDX-License-Identifier: MIT
// Measures undo and redo over a long list: a fill of the title over 100,000 rows shown in a
// list view, its undo and its redo (median of five rounds, target at most 200 ms each), and
// the memory that 100 such steps keep (target at most 512 MiB).
//
//   history_bench [--rows N]
#include "bench_files.h"
#include "filelist_model.h"
#include "list_history.h"

#include <QApplication>
#include <QFile>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The resident memory of this process in KiB.
long ResidentKiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : -1;
}

FileRow MakeRow(int i) {
    FileRow row;
    row.path = QStringLiteral("/music/game %1/%2.s98").arg(i / 40).arg(i);
    row.caption = QStringLiteral("%1.s98").arg(i);
    row.tag.hasTag = true;
    row.tag.charset = TagCharset::Utf8;
    row.tag.values[0] = QStringLiteral("曲名 %1").arg(i);
    row.tag.values[1] = QStringLiteral("作曲者");
    row.tag.values[2] = QStringLiteral("ゲーム %1").arg(i / 40);
    row.tag.values[3] = QStringLiteral("1989");
    return row;
}

// What the fill dialog does to each row of its run, as one step.
void FillTitle(FileListModel &rows, ListHistory &history, const QString &title) {
    ListStep step(&history);
    for (int row = 0; row < rows.count(); ++row) {
        rows.setTagValue(row, 0, title);
        rows.setChecked(row, true);
    }
}

}  // namespace

int main(int argc, char **argv) {
    int count = 100000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rows") == 0)
            count = std::atoi(argv[i + 1]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FileListModel rows;
    // Set up as the main window's list is: rows of one height.
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setModel(&rows);
    view.resize(1000, 600);
    view.show();
    for (int i = 0; i < count; ++i)
        rows.appendRow(MakeRow(i));
    ListHistory history(&rows, view.selectionModel());
    view.selectAll();
    QApplication::processEvents();

    std::vector<double> fills, undos, redos;
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        FillTitle(rows, history, QStringLiteral("round %1").arg(round));
        QApplication::processEvents();
        fills.push_back(SecondsSince(start));
        start = Clock::now();
        history.Undo();
        QApplication::processEvents();
        undos.push_back(SecondsSince(start));
        start = Clock::now();
        history.Redo();
        QApplication::processEvents();
        redos.push_back(SecondsSince(start));
    }
    std::printf("fill of %d rows  %8.1f ms\n", count, Median(fills) * 1000);
    std::printf("undo             %8.1f ms  target <= 200 ms  %s\n", Median(undos) * 1000,
                Median(undos) <= 0.2 ? "met" : "NOT met");
    std::printf("redo             %8.1f ms  target <= 200 ms  %s\n", Median(redos) * 1000,
                Median(redos) <= 0.2 ? "met" : "NOT met");

    const long before = ResidentKiB();
    for (int step = 0; step < 100; ++step)
        FillTitle(rows, history, QStringLiteral("step %1").arg(step));
    QApplication::processEvents();
    const long after = ResidentKiB();
    const double mib = (after - before) / 1024.0;
    std::printf(
        "100 steps keep   %8.1f MiB  target <= 512 MiB (100,000 rows)  %s\n"
        "                 (%.1f KiB a step, %.0f bytes a row and step)\n",
        mib, mib * 100000 / count <= 512 ? "met" : "NOT met", (after - before) / 100.0,
        (after - before) * 1024.0 / 100.0 / count);
    return 0;
}

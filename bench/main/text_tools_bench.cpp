// SPDX-License-Identifier: MIT
// Measures the four text tools over many selected rows (built in memory, no files): the
// preview per key typed (target at most 100 ms) and "適用" as one undo step (at most 300 ms).
//
//   text_tools_bench [--rows N]
#include "filelist_model.h"
#include "list_history.h"
#include "text_tools.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The list mixes plain, full-width and half-width names, so the tidy tool meets text in differing
// widths. MakeRow indexes it with i % 8, so the divisor must follow any change in the number of
// entries.
const char *const Games[] = {"Ys",       "Sorcerian",     "Xanadu",
                             "Brandish", "Dragon Slayer", "ＳＯＲＣＥＲＩＡＮ",
                             "ｿｰｻﾘｱﾝ",   "Star Trader"};

// Builds row i from its number alone, so every run measures the same list. Row 13 gets the caption
// "00013 track.s98", the title "Stage 1 曲名 13", the game at index 5 (13 % 8) and the year 1988
// (1985 + 3).
FileRow MakeRow(int i) {
    FileRow row;
    row.caption = QStringLiteral("%1 track.s98").arg(i, 5, 10, QLatin1Char('0'));
    row.path = QStringLiteral("/music/set%1/").arg(i % 97) + row.caption;
    row.tag.hasTag = true;
    row.tag.values[0] = QStringLiteral("Stage %1 曲名 %2").arg(i % 12).arg(i);
    row.tag.values[1] = QStringLiteral("Composer %1").arg(i % 31);
    row.tag.values[2] = QString::fromUtf8(Games[i % 8]);
    row.tag.values[3] = QString::number(1985 + i % 10);
    row.tag.values[8] = QStringLiteral("ＰＣ－９８０１");
    return row;
}

// Both figures are in milliseconds: the slowest of the previews, and the single run of the apply
// button.
struct Figures {
    double worstKey = 0;
    double apply = 0;
};

// Types `text` into `box` key by key, timing each preview, then applies as one step and undoes.
Figures Measure(FileListModel &rows, ListHistory &history, TextToolDialog &dialog,
                const std::function<void(int)> &typeKeys, int keys) {
    Figures figures;
    for (int n = 1; n <= keys; ++n) {
        // The box is changed before the clock starts, so the preview figure holds the
        // UpdatePreview call below and not the change itself. The count starts at 1 and ends at
        // `keys`, which leaves the complete input in place for the apply.
        typeKeys(n);
        const auto start = Clock::now();
        dialog.UpdatePreview();
        figures.worstKey = std::max(figures.worstKey, MsSince(start));
    }
    auto *apply = dialog.findChild<QPushButton *>(QStringLiteral("B_Apply"));
    const auto start = Clock::now();
    {
        // The inner braces end the step before the time is read, so closing it counts towards the
        // apply figure and the Undo that follows finds it finished.
        ListStep step(&history);
        apply->click();
    }
    figures.apply = MsSince(start);
    // All four tools share one model and one history; taking the step back lets the next tool
    // start from the generated rows.
    history.Undo();
    (void)rows;
    return figures;
}

void Report(const char *tool, const Figures &f, int changed) {
    std::printf(
        "%-8s preview worst key %7.1f ms (<= 100 %s)   apply %7.1f ms (<= 300 %s)   "
        "%d rows changed\n",
        tool, f.worstKey, f.worstKey <= 100 ? "met" : "NOT met", f.apply,
        f.apply <= 300 ? "met" : "NOT met", changed);
}

}  // namespace

int main(int argc, char **argv) {
    int count = 20000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rows") == 0)
            count = std::atoi(argv[i + 1]);
    // Qt picks its platform when the application object is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FileListModel rows;
    for (int i = 0; i < count; ++i)
        rows.appendRow(MakeRow(i));
    // Attached after the rows are appended, and declared after the model so that it is destroyed
    // before it.
    ListHistory history(&rows, nullptr);
    QList<int> all;
    for (int i = 0; i < count; ++i)
        all.push_back(i);
    std::printf("%d selected rows:\n", count);

    {
        TextToolValues last;
        last.replaceField = TagTextFieldCount;
        last.replaceRegex = true;
        last.replaceIgnoreCase = true;
        TNOKU_REPLACE dialog(nullptr, &rows, all, last);
        dialog.show();
        auto *find = dialog.findChild<QLineEdit *>(QStringLiteral("E_Find"));
        dialog.findChild<QLineEdit *>(QStringLiteral("E_With"))->setText(QStringLiteral("Area $1"));
        // Typed key by key, this is an unfinished expression from "stage (" up to "stage (\d+", so
        // four of the eleven previews run with an unclosed group. Only the last key completes it,
        // and that is what gets applied.
        const QString text = QStringLiteral("stage (\\d+)");
        const Figures f = Measure(
            rows, history, dialog, [&](int n) { find->setText(text.left(n)); }, int(text.size()));
        Report("replace", f, dialog.changedRows());
    }
    {
        TextToolValues last;
        last.formatField = 5;
        TNOKU_FORMAT dialog(nullptr, &rows, all, last);
        dialog.show();
        auto *pattern = dialog.findChild<QLineEdit *>(QStringLiteral("E_Pattern"));
        const QString text = QStringLiteral("%game% (%year%) %02n%");
        const Figures f = Measure(
            rows, history, dialog, [&](int n) { pattern->setText(text.left(n)); },
            int(text.size()));
        Report("format", f, dialog.changedRows());
    }
    {
        TextToolValues last;
        last.tidyField = TagTextFieldCount;
        TNOKU_TIDY dialog(nullptr, &rows, all, last);
        dialog.show();
        const char *boxes[] = {"CB_NarrowAlnum", "CB_WideKana", "CB_Trim", "CB_SqueezeSpaces"};
        const Figures f = Measure(
            rows, history, dialog,
            [&](int n) {
                // Boxes ticked by earlier calls stay ticked, so the fourth preview and the apply
                // run with all four on. The key count passed below must match the array, as n - 1
                // indexes it.
                dialog.findChild<QCheckBox *>(QString::fromLatin1(boxes[n - 1]))->setChecked(true);
            },
            4);
        Report("tidy", f, dialog.changedRows());
    }
    {
        QStringList lines;
        // One line for each selected row, so the pasted text is as long as the selection.
        for (int i = 0; i < count; ++i)
            lines << QStringLiteral("Pasted title %1").arg(i);
        TNOKU_PASTELIST dialog(nullptr, &rows, all, 0, QString());
        dialog.show();
        auto *box = dialog.findChild<QPlainTextEdit *>(QStringLiteral("M_Lines"));
        // A paste is one change of the box: the whole list at once.
        const Figures f = Measure(
            rows, history, dialog, [&](int) { box->setPlainText(lines.join(QLatin1Char('\n'))); },
            1);
        Report("paste", f, dialog.changedRows());
    }
    // A missed target shows only in the printed text; the exit status stays 0.
    return 0;
}

// SPDX-License-Identifier: MIT
// The pattern dialogs open wide enough to show every column of their preview, each as wide as
// its texts, within the screen.
#include "dialog_test_util.h"
#include "name_from_tag.h"
#include "tag_from_name.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScreen>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// Each case opens both pattern dialogs through a small factory, so one test body can run over two
// classes with different constructors. The factories take the model and the selected rows and pass
// a fixed pattern. The test shows the dialog, finds its preview by object name and compares the
// section geometry with text widths measured from the same widgets. A second pass uses a name too
// long for the screen and checks the dialog's own width and position instead.
struct Opening {
    const char *name;
    std::function<QDialog *(FileListModel &, const QList<int> &)> open;
};

// The dialogs are made with no parent, so whoever calls `open` owns the result; the test puts it
// in a unique_ptr.
const std::vector<Opening> Openings = {
    {"tags from names",
     [](FileListModel &rows, const QList<int> &selected) {
         return new TNOKU_TAGFROMNAME(nullptr, &rows, selected,
                                      QStringLiteral("%*% %game% - %title%"));
     }},
    {"names from tags",
     [](FileListModel &rows, const QList<int> &selected) {
         return new TNOKU_NAMEFROMTAG(nullptr, &rows, selected,
                                      QStringLiteral("%game% - %title% (%artist%)"));
     }},
};

// The preview's texts that stand in `column`, its caption included.
int WidestText(const QTreeWidget &preview, int column) {
    // The caption is measured with the header's font and the cells with the tree's own, since the
    // two widgets may use different fonts.
    int widest =
        preview.header()->fontMetrics().horizontalAdvance(preview.headerItem()->text(column));
    for (int row = 0; row < preview.topLevelItemCount(); ++row)
        widest = std::max(widest, preview.fontMetrics().horizontalAdvance(
                                      preview.topLevelItem(row)->text(column)));
    return widest;
}

TEST(PatternDialogSize, EveryColumnOfThePreviewShowsAtTheOpeningSize) {
    const QString title = QStringLiteral("王様の杖");
    const QString game = QStringLiteral("ソーサリアン");
    TestList list({MakeRow("/music/" + game + "/01 " + game + " - " + title + ".s98", "UTF-8",
                           {title, "古代祐三", game}),
                   MakeRow("/music/a.s98", "UTF-8", {"A", "B", "C"})});
    for (const Opening &opening : Openings) {
        SCOPED_TRACE(opening.name);
        std::unique_ptr<QDialog> dialog(opening.open(list.model, {0, 1}));
        dialog->show();
        auto *preview = dialog->findChild<QTreeWidget *>("LV_Preview");
        ASSERT_NE(preview, nullptr);
        // The checks below subtract one from the column count and read sections by index, so the
        // test stops here if the preview has too few columns.
        ASSERT_GT(preview->columnCount(), 2);
        const QHeaderView *header = preview->header();
        const int last = preview->columnCount() - 1;
        // The left edge of the last section plus its width is the right edge of all columns. If it
        // lies within the viewport, nothing has to be scrolled sideways.
        EXPECT_LE(header->sectionViewportPosition(last) + header->sectionSize(last),
                  preview->viewport()->width());
        for (int column = 0; column < preview->columnCount(); ++column)
            EXPECT_GE(header->sectionSize(column), WidestText(*preview, column)) << column;
    }

    // Wider than the screen: the dialog takes nine tenths of it, and stays on the screen
    // wherever its owner puts it.
    TestList huge({MakeRow("/music/" + QString(200, u'長') + ".s98", "UTF-8", {"A", "B", "C"})});
    for (const Opening &opening : Openings) {
        SCOPED_TRACE(opening.name);
        std::unique_ptr<QDialog> dialog(opening.open(huge.model, {0}));
        // The move comes before show, so the dialog must correct its place as it opens. On a
        // screen 800 wide it would be 720 wide and, left at 500, would reach to 1220.
        dialog->move(500, 0);
        dialog->show();
        const QRect room = dialog->screen()->availableGeometry();
        EXPECT_EQ(dialog->width(), room.width() * 9 / 10);
        EXPECT_TRUE(room.contains(dialog->frameGeometry()));
    }
}

}  // namespace

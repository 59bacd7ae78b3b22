// SPDX-License-Identifier: MIT
#include "listboxex.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QScrollBar>

namespace {

// Three texts that measure like 50, 120 and 80 pixels: narrow < middle < wide.
class ListBoxExTest : public ::testing::Test {
  protected:
    // Measures with the list's own font, so the expected extents hold for whatever font is in use.
    // A failed assertion here keeps the test body from running, since the tests rely on this order
    // of widths.
    void SetUp() override {
        const QFontMetrics metrics(list.font());
        narrowWidth = metrics.horizontalAdvance(narrow);
        wideWidth = metrics.horizontalAdvance(wide);
        middleWidth = metrics.horizontalAdvance(middle);
        ASSERT_LT(narrowWidth, middleWidth);
        ASSERT_LT(middleWidth, wideWidth);
    }

    TListBoxEx list;
    const QString narrow = "NOKU", wide = "S98 register-write log of the FM sound",
                  middle = "title=ゲーム音楽";
    int narrowWidth = 0, wideWidth = 0, middleWidth = 0;
};

TEST_F(ListBoxExTest, ExtentFollowsTheWidestItemThroughAddsDeletesAndClear) {
    EXPECT_EQ(list.Space(), 5);
    list.addItem(narrow);
    EXPECT_EQ(list.HorizontalExtent(), narrowWidth + 5);
    list.addItem(wide);
    EXPECT_EQ(list.HorizontalExtent(), wideWidth + 5);
    list.addItem(middle);
    EXPECT_EQ(list.HorizontalExtent(), wideWidth + 5);

    delete list.takeItem(0);  // narrower than the widest: nothing changes
    EXPECT_EQ(list.HorizontalExtent(), wideWidth + 5);
    // The wide text has moved up to row 0, which leaves only the middle one to measure.
    delete list.takeItem(0);  // the widest goes: the rest is measured
    EXPECT_EQ(list.HorizontalExtent(), middleWidth + 5);
    EXPECT_EQ(list.WidestWidth(), middleWidth);

    // The new space applies to the items already there and outlasts clear(): the empty list then
    // has an extent of 0 + 10.
    list.SetSpace(10);
    EXPECT_EQ(list.HorizontalExtent(), middleWidth + 10);
    list.clear();
    EXPECT_EQ(list.HorizontalExtent(), 10);
    EXPECT_EQ(list.WidestWidth(), 0);
    list.addItem(narrow);
    EXPECT_EQ(list.HorizontalExtent(), narrowWidth + 10);
}

TEST_F(ListBoxExTest, EqualWidthsAndEveryWayOfChangingItems) {
    list.insertItems(0, {narrow, wide});
    EXPECT_EQ(list.HorizontalExtent(), wideWidth + 5);
    new QListWidgetItem(wide, &list);  // as wide as the widest: nothing changes
    list.insertItem(0, middle);
    EXPECT_EQ(list.HorizontalExtent(), wideWidth + 5);

    // The rows are now middle, narrow, wide, wide. Deleting an item takes it out of the list, so
    // the second wide text slides into row 2 for the next delete.
    delete list.item(2);  // one of two equally widest: the other keeps the extent
    EXPECT_EQ(list.HorizontalExtent(), wideWidth + 5);
    delete list.item(2);
    EXPECT_EQ(list.HorizontalExtent(), middleWidth + 5);

    // Row 1 is the narrow text, beside the middle one in row 0.
    list.item(1)->setText(wide);  // a text made wider in place widens the range
    EXPECT_EQ(list.HorizontalExtent(), wideWidth + 5);

    // takeItem hands the item to the caller, who must delete it.
    while (list.count() > 0)
        delete list.takeItem(0);
    EXPECT_EQ(list.HorizontalExtent(), 5);
}

TEST_F(ListBoxExTest, RefusedAdditionsChangeNothingAndMissingItemsMeasureZero) {
    list.addItem(narrow);
    QListWidgetItem *owned = list.item(0);
    list.insertItem(0, owned);  // already in the list: refused
    list.addItem(static_cast<QListWidgetItem *>(nullptr));
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.HorizontalExtent(), narrowWidth + 5);
    // With one item, 1 is just past the end and -1 just before the start.
    EXPECT_EQ(list.GetTextWidth(1), 0);
    EXPECT_EQ(list.GetTextWidth(-1), 0);
}

TEST_F(ListBoxExTest, ScrollBarReachesTheEndOfTheWidestItem) {
    list.resize(60, 100);
    list.show();
    list.addItem(wide);
    const int page = list.viewport()->width();
    // At its maximum the bar shows the pixels from there to maximum + page, which is wideWidth +
    // 5: the whole extent, space included.
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), wideWidth + 5 - page);
    list.clear();
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);
}

}  // namespace

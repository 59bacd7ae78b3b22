// SPDX-License-Identifier: MIT
// The table of the list's columns: one value column for each tag field of the core, in field
// order, each column with its own caption, and the designed order.
#include "list_columns.h"
#include "row_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

// Walks the column table by index and checks it against the tag fields, the filter's name lookup
// and the designed order. The tests share no state, so they can run in any order.
TEST(ListColumns, EachTagFieldHasOneValueColumnInFieldOrder) {
    int values = 0;
    for (int column = 0; column < ListColumnCount; ++column) {
        if (!IsValueColumn(column))
            continue;
        const int field = ListColumns[column].field;
        // The counter is the next field expected: fields 0, 1, 3 would fail at the third, where it
        // is 2.
        EXPECT_EQ(field, values++);
        EXPECT_EQ(ValueColumn(field), column);
        EXPECT_EQ(ListColumns[column].filterName, TagFieldNames[field]);
        EXPECT_EQ(RowFilter::ColumnOfName(QString::fromLatin1(TagFieldNames[field].data(),
                                                              TagFieldNames[field].size())),
                  column);
    }
    // Catches missing last fields, which the loop cannot notice.
    EXPECT_EQ(values, TagTextFieldCount);
}

TEST(ListColumns, EveryColumnHasItsOwnCaptionAndWidths) {
    std::set<QString> captions;
    for (int column = 0; column < ListColumnCount; ++column) {
        const ListColumn &shown = ListColumns[column];
        // insert() gives false in second when an earlier column has the same caption.
        EXPECT_TRUE(captions.insert(ColumnCaption(column)).second) << column;
        EXPECT_GT(shown.designedWidth, 0) << column;
        EXPECT_GT(shown.defaultWidth, 0) << column;
        EXPECT_NE(shown.alignment, 0) << column;
    }
}

TEST(ListColumns, TheDesignedOrderShowsTheFullPathLast) {
    const std::array<int, ListColumnCount> order = DesignedColumnOrder();
    // Sorting a copy keeps the order intact for back(); it yields 0, 1, 2 and so on only if no
    // column is missing or repeated.
    std::array<int, ListColumnCount> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int column = 0; column < ListColumnCount; ++column)
        EXPECT_EQ(sorted[column], column);
    EXPECT_EQ(order.back(), ColumnShowing(ColumnShows::Path));
}

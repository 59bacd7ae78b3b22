// SPDX-License-Identifier: MIT
#include "list_columns.h"

#include <QCoreApplication>

// Goes over the table twice, first for the columns without shownLast, then for those with it:
// Path, column 12 of 0 to 14, lands after 13 and 14.
std::array<int, ListColumnCount> DesignedColumnOrder() {
    std::array<int, ListColumnCount> order{};
    int visual = 0;
    for (const bool last : {false, true})
        for (int column = 0; column < ListColumnCount; ++column)
            if (ListColumns[column].shownLast == last)
                order[visual++] = column;
    return order;
}

QString ColumnCaption(int column) {
    return QCoreApplication::translate("ListColumns", ListColumns[column].caption);
}

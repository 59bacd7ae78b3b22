// SPDX-License-Identifier: MIT
#pragma once

#include "tag_text.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <string_view>

// The columns of the main window's list, in one table: what each shows, its caption, its
// widths, its alignment and the name the filter knows it by. A column's number is its place
// in ListColumns (the settings keys Column0, Column1, ... and the numbers in ColumnOrder and
// ColumnHidden count the same way); the nine value columns come from the core's field table
// (TagFieldNames), one for each field in field order. Every other file asks this table.

// What a column shows.
enum class ColumnShows {
    FileName,  // the file's name, and the row's check box
    TagState,  // "○" for a row with a tag
    Charset,   // the character set of the tag
    Value,     // one tag field's value
    Path,      // the full path as loaded
    Length,    // how long the song plays
    Loop,      // how long its loop lasts
};

struct ListColumn {
    ColumnShows shows = ColumnShows::FileName;
    int field = -1;  // the tag field a Value column shows (an index of TagFieldNames), else -1
    // The caption, untranslated (ColumnCaption translates it, in the context "ListColumns").
    const char *caption = nullptr;
    int designedWidth = 0;  // the window's designed width, which "既定に戻す" brings back
    int defaultWidth = 0;   // the width when the settings file holds none for the column
    int alignment = 0;      // Qt::Alignment of its cells and its caption
    // The name a filter word may give before ":" (besides the caption); empty: none.
    std::string_view filterName = {};
    bool shownLast = false;  // the designed order shows it after every other column
};

namespace list_columns_detail {
constexpr int Left = int(Qt::AlignLeft | Qt::AlignVCenter);
constexpr int Centre = int(Qt::AlignCenter);
constexpr int Right = int(Qt::AlignRight | Qt::AlignVCenter);

// The value columns' own parts, in tag field order.
struct FieldColumn {
    const char *caption;
    int designedWidth;
};
inline constexpr auto FieldColumns = std::to_array<FieldColumn>({
    {QT_TRANSLATE_NOOP("ListColumns", "曲名"), 120},
    {QT_TRANSLATE_NOOP("ListColumns", "アーティスト"), 120},
    {QT_TRANSLATE_NOOP("ListColumns", "ゲーム名"), 120},
    {QT_TRANSLATE_NOOP("ListColumns", "発売年"), 120},
    {QT_TRANSLATE_NOOP("ListColumns", "ジャンル"), 120},
    {QT_TRANSLATE_NOOP("ListColumns", "コメント"), 80},
    {QT_TRANSLATE_NOOP("ListColumns", "著作"), 50},
    {QT_TRANSLATE_NOOP("ListColumns", "S98作成者"), 60},
    {QT_TRANSLATE_NOOP("ListColumns", "稼動システム"), 50},
});
static_assert(FieldColumns.size() == TagTextFieldCount, "one value column for each tag field");

constexpr std::array<ListColumn, 6 + TagTextFieldCount> MakeListColumns() {
    std::array<ListColumn, 6 + TagTextFieldCount> columns;
    auto at = columns.begin();
    *at++ = {.shows = ColumnShows::FileName,
             .caption = QT_TRANSLATE_NOOP("ListColumns", "ファイル名"),
             .designedWidth = 120,
             .defaultWidth = 120,
             .alignment = Left,
             .filterName = "name"};
    *at++ = {.shows = ColumnShows::TagState,
             .caption = QT_TRANSLATE_NOOP("ListColumns", "タグ有効"),
             .designedWidth = 50,
             .defaultWidth = 120,
             .alignment = Centre};
    *at++ = {.shows = ColumnShows::Charset,
             .caption = QT_TRANSLATE_NOOP("ListColumns", "文字コード"),
             .designedWidth = 50,
             .defaultWidth = 120,
             .alignment = Centre};
    for (int field = 0; field < TagTextFieldCount; ++field)
        *at++ = {.shows = ColumnShows::Value,
                 .field = field,
                 .caption = FieldColumns[field].caption,
                 .designedWidth = FieldColumns[field].designedWidth,
                 .defaultWidth = 120,
                 .alignment = Left,
                 .filterName = TagFieldNames[field]};
    *at++ = {.shows = ColumnShows::Path,
             .caption = QT_TRANSLATE_NOOP("ListColumns", "フルパス"),
             .designedWidth = 50,
             .defaultWidth = 120,
             .alignment = Left,
             .filterName = "path",
             .shownLast = true};
    *at++ = {.shows = ColumnShows::Length,
             .caption = QT_TRANSLATE_NOOP("ListColumns", "演奏時間"),
             .designedWidth = 60,
             .defaultWidth = 60,
             .alignment = Right};
    *at++ = {.shows = ColumnShows::Loop,
             .caption = QT_TRANSLATE_NOOP("ListColumns", "ループ"),
             .designedWidth = 60,
             .defaultWidth = 60,
             .alignment = Right};
    return columns;
}
}  // namespace list_columns_detail

inline constexpr std::array<ListColumn, 6 + TagTextFieldCount> ListColumns =
    list_columns_detail::MakeListColumns();
inline constexpr int ListColumnCount = int(ListColumns.size());

// The first column that shows `shows`.
constexpr int ColumnShowing(ColumnShows shows) {
    for (int column = 0; column < ListColumnCount; ++column)
        if (ListColumns[column].shows == shows)
            return column;
    return -1;
}
// The column that shows the tag field's value.
constexpr int ValueColumn(int field) {
    return ColumnShowing(ColumnShows::Value) + field;
}
constexpr bool IsValueColumn(int column) {
    return column >= 0 && column < ListColumnCount &&
           ListColumns[column].shows == ColumnShows::Value;
}
// The value columns are one run, in field order (ValueColumn counts on it).
static_assert(IsValueColumn(ValueColumn(0)) && IsValueColumn(ValueColumn(TagTextFieldCount - 1)) &&
              ListColumns[ValueColumn(TagTextFieldCount - 1)].field == TagTextFieldCount - 1);

// Every column's number in the designed order: the table's order, the columns shown last
// moved to the end.
std::array<int, ListColumnCount> DesignedColumnOrder();

// The column's caption in the program's language.
QString ColumnCaption(int column);

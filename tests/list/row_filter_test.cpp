// SPDX-License-Identifier: MIT
// The list filter's matching rules, on the model alone.
#include "row_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Three rows: a tagged checked row, a tagged row in full-width letters with bytes that did not
// decode, a row without a tag.
class RowFilterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Add("Opening.s98", {"Opening Theme", "Koshiro", "Ys II", "1988"}, true);
        Add("ending.s98", {"ＥＮＤＩＮＧ ｶﾞｰﾃﾞﾝ", "古代", "Ys", "1987"}, false);
        RowTag damaged = model_.tag(1);
        damaged.undecodable = 3;
        model_.setTag(1, damaged);
        FileRow bare;
        bare.caption = QStringLiteral("bare.s98");
        bare.path = QStringLiteral("/music/sub/bare.s98");
        model_.appendRow(bare);
    }
    void Add(const char *name, std::vector<std::string> values, bool checked) {
        FileRow row;
        row.caption = QString::fromUtf8(name);
        row.path = QStringLiteral("/music/") + row.caption;
        row.checked = checked;
        row.tag.hasTag = true;
        for (std::size_t i = 0; i < values.size(); ++i)
            row.tag.values[i] = QString::fromStdString(values[i]);
        model_.appendRow(row);
    }
    // The numbers of the rows the text lets through, as "0,2".
    std::string Matching(const QString &text) {
        filter_.setText(text);
        std::string out;
        for (int row = 0; row < model_.count(); ++row)
            if (filter_.matches(model_, row))
                out.append(out.empty() ? "" : ",").append(std::to_string(row));
        return out;
    }

    FileListModel model_;
    RowFilter filter_;
};

TEST_F(RowFilterTest, WordsColumnsExclusionFoldingAndSpecialWords) {
    const struct {
        const char *text;
        const char *rows;
    } cases[] = {
        {"", "0,1,2"},
        {"   ", "0,1,2"},
        {"ys", "0,1"},            // any column, case ignored
        {"ys 1988", "0"},         // every word must match
        {"ys -1988", "1"},        // a leading "-" must not match
        {"ending", "1"},          // full-width letters fold to ASCII
        {"ガーデン", "1"},        // half-width kana fold to full-width
        {"ＯＰＥＮＩＮＧ", "0"},  // and the other way round
        {"title:ys", ""},         // restricted to one column
        {"game:ys", "0,1"},
        {"ゲーム名:ii", "0"},  // the caption names the column
        {"GAME:II", "0"},      // in any case
        {"name:bare", "2"},
        {"path:sub/", "2"},
        {"-path:sub", "0,1"},
        {"tag:none", "2"},
        {"タグ:なし", "2"},
        {"-tag:none", "0,1"},
        {"checked", "0"},
        {"チェック", "0"},
        {"-checked ys", "1"},
        {"文字化け", "1"},
        {"MOJIBAKE", "1"},
        {"-mojibake", "0,2"},
        {"unknown:ys", ""},  // not a column: plain text, found nowhere
        {"title:", ""},      // a column name with no word: plain text
        {"-", "0,1"},        // a lone "-" is plain text (as in "UTF-8")
        {"○", "0,1"},        // the tag column's mark is text like any other
        {"utf-8", "0,1"},    // so is the character set
    };
    for (const auto &c : cases)
        EXPECT_EQ(Matching(QString::fromUtf8(c.text)), c.rows) << c.text;
}

// A plain word looks only in the shown columns; a named column is searched while hidden.
TEST_F(RowFilterTest, PlainWordsSkipHiddenColumns) {
    RowFilter::ColumnSet shown;
    shown.fill(true);
    shown[5] = false;  // ゲーム名
    filter_.setSearchedColumns(shown);
    EXPECT_EQ(Matching(QStringLiteral("ii")), "");
    EXPECT_EQ(Matching(QStringLiteral("game:ii")), "0");
}

// Folded texts are kept per row until the row is said to have changed.
TEST_F(RowFilterTest, ForgottenRowsAreFoldedAgain) {
    EXPECT_EQ(Matching(QStringLiteral("koshiro")), "0");
    model_.setTagValue(1, 1, QStringLiteral("KOSHIRO"));
    EXPECT_EQ(Matching(QStringLiteral("koshiro")), "0");
    filter_.forget(model_, 1);
    EXPECT_EQ(Matching(QStringLiteral("koshiro")), "0,1");
    // Sorted, the rows are found under their new numbers.
    model_.sort(4, Qt::AscendingOrder);  // the artist: none, then KOSHIRO and Koshiro
    filter_.rowsMoved();
    EXPECT_EQ(Matching(QStringLiteral("koshiro")), "1,2");
}

// The quick folding of kana, ideographs and ASCII gives what NFKC and case folding give.
TEST(RowFilterFold, QuickFoldingEqualsTheFullOne) {
    for (const char *text :
         {"Opening THEME", "ソーサリアン", "ひらがな・カタカナ", "曲名 第2楽章", "○ ↵ PC-9801",
          "ｶﾞｰﾃﾞﾝ", "ＳＯＲＣＥＲＩＡＮ", "か\u3099", "ヷヸ", "Ⅱ ㈱ ﾟ", "ΣΟΦΊΑ straße"}) {
        const QString qtext = QString::fromUtf8(text);
        EXPECT_EQ(RowFilter::Fold(qtext),
                  qtext.normalized(QString::NormalizationForm_KC).toCaseFolded())
            << text;
    }
}

// Over many rows, folded and matched on a few threads, each row matches as it does alone; a
// row's measured length folds again only its time cells.
TEST(RowFilterMany, RowsMatchAsAloneAndLengthsFoldTheirCellsAgain) {
    FileListModel model;
    for (int i = 0; i < 6000; ++i) {
        FileRow row;
        row.caption = QStringLiteral("%1.s98").arg(i);
        row.path = QStringLiteral("/m/") + row.caption;
        row.tag.hasTag = true;
        row.tag.values[0] = i % 3 ? QStringLiteral("ソーサリアン %1").arg(i)
                                  : QStringLiteral("ＳＯＲＣＥＲＩＡＮ %1").arg(i);
        row.tag.values[2] = QStringLiteral("Ys");
        model.appendRow(row);
    }
    RowFilter filter;
    for (const char *text : {"sorcerian", "ソーサリアン -12", "game:ys 599", "1:0"}) {
        filter.setText(QString::fromUtf8(text));
        const std::vector<uint8_t> matched = filter.matchRows(model, 0, model.count() - 1);
        RowFilter alone;
        alone.setText(QString::fromUtf8(text));
        for (int row = 0; row < model.count(); ++row)
            ASSERT_EQ(bool(matched[row]), alone.matches(model, row)) << text << " row " << row;
    }
    // Lengths arrive for every row: only the time cells are folded again.
    std::vector<MeasuredLength> lengths;
    for (int row = 0; row < model.count(); ++row) {
        RowLength length;
        length.state = RowLength::Known;
        length.ms = 60000 + 1000 * uint64_t(row % 60);
        lengths.push_back({model.row(row).id, length});
    }
    model.applyLengths(lengths);
    const int first = FileListModel::LengthColumn, last = FileListModel::LoopColumn;
    filter.refreshColumns(model, 0, model.count() - 1, std::min(first, last),
                          std::max(first, last));
    filter.setText(QStringLiteral("1:05 ys"));
    const std::vector<uint8_t> matched = filter.matchRows(model, 0, model.count() - 1);
    RowFilter fresh;
    fresh.setText(QStringLiteral("1:05 ys"));
    int count = 0;
    for (int row = 0; row < model.count(); ++row) {
        ASSERT_EQ(bool(matched[row]), fresh.matches(model, row)) << row;
        count += matched[row];
    }
    EXPECT_EQ(count, 100);
}

}  // namespace

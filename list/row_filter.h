// SPDX-License-Identifier: MIT
#pragma once

#include "filelist_model.h"

#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// Which rows the list's filter text lets through. The text is words separated by spaces, all
// of which must match. A word matches when a searched column's text contains it, compared
// after NFKC and case folding (full- and half-width forms, upper and lower case are alike).
// "COLUMN:word" looks only in that column (its caption, or the filter name ListColumns gives
// it: title, artist, game, year, genre, comment, copyright, s98by, system, name, path); a
// leading "-" turns a word around; "tag:none" ("タグ:なし") matches rows without a tag,
// "checked" ("チェック") checked rows, "mojibake" ("文字化け") rows whose tag had bytes that did
// not decode.
// Anything else, "title:" with nothing after it included, is plain text.
class RowFilter {
  public:
    using ColumnSet = std::array<bool, FileListModel::ColumnCount>;

    RowFilter();

    // Parses the filter text; an empty or blank text lets every row through.
    void setText(const QString &text);
    bool isActive() const { return !words_.empty(); }
    // The columns a word without a column name looks in (the shown ones); all at first.
    void setSearchedColumns(const ColumnSet &columns);

    bool matches(const FileListModel &rows, int row) const;
    // Whether each row from `first` to `last` matches (one entry a row). The rows' folded
    // texts are made first, and on a long run both the folding and the matching are shared out
    // to a few threads, so that a key typed at once after a long load needs no idle time
    // before it.
    std::vector<uint8_t> matchRows(const FileListModel &rows, int first, int last) const;

    // Makes the row's folded texts now, so that a later key only compares (see ListFilter).
    void prepare(const FileListModel &rows, int row) const { FoldedCells(rows, row); }
    // A row's texts changed: its folded texts are made again when next needed.
    void forget(const FileListModel &rows, int row);
    // Only these columns of the rows changed (measured lengths): a row's folded texts, when
    // it has them, are made again for those cells at once.
    void refreshColumns(const FileListModel &rows, int first, int last, int firstColumn,
                        int lastColumn);
    // Rows moved (sorted, removed, inserted before others): what was kept by row number goes.
    void rowsMoved();
    void forgetAll() {
        folded_.clear();
        byRow_.clear();
    }

    // The text as it is compared: NFKC, then case folding.
    static QString Fold(const QString &text);
    // The column a (folded) column name stands for, or -1.
    static int ColumnOfName(const QString &foldedName);

  private:
    struct Word {
        enum Kind { Text, NoTag, Checked, Mojibake } kind = Text;
        bool negated = false;
        int column = -1;  // -1: any searched column
        QString text;     // folded
    };
    // A row's folded cells, one after another, each followed by a separator that no typed
    // word holds, so that a word is looked for in the whole row with one search.
    struct Cells {
        QString text;
        std::array<int, FileListModel::ColumnCount + 1> starts{};
        QStringView cell(int column) const {
            return QStringView(text).sliced(starts[column],
                                            starts[column + 1] - starts[column] - 1);
        }
        // Appends a cell's text folded, and the separator.
        void Append(int column, QStringView cellText);
    };
    const Cells &FoldedCells(const FileListModel &rows, int row) const;
    // The folded cells of a row, made from its cells' texts; reads the rows only.
    static Cells MakeCells(const FileListModel &rows, int row);
    // Makes the folded cells of the rows from `first` to `last` that have none yet.
    void PrepareRows(const FileListModel &rows, int first, int last) const;
    bool WordMatches(const Word &word, const FileListModel &rows, int row,
                     const Cells &cells) const;
    bool CellsMatch(const FileListModel &rows, int row, const Cells &cells) const;

    std::vector<Word> words_;
    ColumnSet searched_;
    bool searchesAll_ = true;
    // Folded cell texts by row number, checked by id, made when a row is first tested: typing
    // a key only compares, walking an array.
    struct RowCells {
        quint64 id = 0;
        Cells cells;
    };
    mutable std::vector<RowCells> byRow_;
    // The folded cells of rows that moved, by id, until their rows are next needed.
    mutable QHash<quint64, Cells> folded_;
};

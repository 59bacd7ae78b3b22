// SPDX-License-Identifier: MIT
#include "row_filter.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {
const QChar CellSeparator(0x1F);
}  // namespace

RowFilter::RowFilter() {
    searched_.fill(true);
}

void RowFilter::setSearchedColumns(const ColumnSet &columns) {
    searched_ = columns;
    searchesAll_ = std::all_of(columns.begin(), columns.end(), [](bool on) { return on; });
}

QString RowFilter::Fold(const QString &text) {
    // ASCII text is already in NFKC; lowering it is its whole folding, and much cheaper.
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return text.toLower();
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

int RowFilter::ColumnOfName(const QString &foldedName) {
    for (int column = 0; column < ListColumnCount; ++column) {
        const std::string_view name = ListColumns[column].filterName;
        if (!name.empty() && foldedName == QLatin1String(name.data(), qsizetype(name.size())))
            return column;
    }
    static const QStringList captions = [] {
        QStringList list;
        for (int column = 0; column < ListColumnCount; ++column)
            list.push_back(Fold(ColumnCaption(column)));
        return list;
    }();
    return int(captions.indexOf(foldedName));
}

void RowFilter::setText(const QString &text) {
    words_.clear();
    static const QString noTag = Fold(QStringLiteral("タグ:なし"));
    static const QString checked = Fold(QStringLiteral("チェック"));
    static const QString mojibake = Fold(QStringLiteral("文字化け"));
    const QStringList parts =
        Fold(text)
            .replace(CellSeparator, QLatin1Char(' '))
            .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (QString part : parts) {
        Word word;
        if (part.size() > 1 && part.startsWith(QLatin1Char('-'))) {
            word.negated = true;
            part.remove(0, 1);
        }
        if (part == QLatin1String("tag:none") || part == noTag) {
            word.kind = Word::NoTag;
        } else if (part == QLatin1String("checked") || part == checked) {
            word.kind = Word::Checked;
        } else if (part == QLatin1String("mojibake") || part == mojibake) {
            word.kind = Word::Mojibake;
        } else {
            const qsizetype colon = part.indexOf(QLatin1Char(':'));
            const int column = colon > 0 ? ColumnOfName(part.left(colon)) : -1;
            if (column >= 0 && colon + 1 < part.size()) {
                word.column = column;
                part.remove(0, colon + 1);
            }
            word.text = part;
        }
        words_.push_back(std::move(word));
    }
}

void RowFilter::forget(const FileListModel &rows, int row) {
    const quint64 id = rows.row(row).id;
    folded_.remove(id);
    if (std::size_t(row) < byRow_.size() && byRow_[row].id == id)
        byRow_[row].id = 0;
}

const RowFilter::Cells &RowFilter::FoldedCells(const FileListModel &rows, int row) const {
    const quint64 id = rows.row(row).id;
    if (byRow_.size() != std::size_t(rows.count()))
        byRow_.resize(rows.count());
    RowCells &slot = byRow_[row];
    if (slot.id == id)
        return slot.cells;
    slot.id = id;
    auto it = folded_.find(id);
    if (it != folded_.end())
        return slot.cells = *it;
    Cells cells;
    for (int column = 0; column < FileListModel::ColumnCount; ++column) {
        cells.starts[column] = int(cells.text.size());
        QString text = Fold(rows.data(rows.index(row, column), Qt::DisplayRole).toString());
        text.replace(CellSeparator, QLatin1Char(' '));
        cells.text += text;
        cells.text += CellSeparator;
    }
    cells.starts[FileListModel::ColumnCount] = int(cells.text.size());
    cells.text.squeeze();
    folded_.insert(id, cells);
    return slot.cells = std::move(cells);
}

bool RowFilter::WordMatches(const Word &word, const FileListModel &rows, int row) const {
    switch (word.kind) {
        case Word::NoTag:
            return !rows.tag(row).hasTag;
        case Word::Checked:
            return rows.isChecked(row);
        case Word::Mojibake:
            return rows.tag(row).hasTag && rows.tag(row).undecodable > 0;
        case Word::Text:
            break;
    }
    const Cells &cells = FoldedCells(rows, row);
    // A named column is searched even while it is hidden: the user asked for it.
    if (word.column >= 0)
        return cells.cell(word.column).contains(word.text);
    if (searchesAll_)
        return cells.text.contains(word.text);
    for (int column = 0; column < FileListModel::ColumnCount; ++column)
        if (searched_[column] && cells.cell(column).contains(word.text))
            return true;
    return false;
}

bool RowFilter::matches(const FileListModel &rows, int row) const {
    for (const Word &word : words_)
        if (WordMatches(word, rows, row) == word.negated)
            return false;
    return true;
}

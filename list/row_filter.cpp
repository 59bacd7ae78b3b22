// SPDX-License-Identifier: MIT
#include "row_filter.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <thread>

namespace {
const QChar CellSeparator(0x1F);

// Below this many rows one thread does the work: starting threads would cost more.
constexpr int ParallelRows = 4096;

// Runs work(from, to) over [0, count) in a few parts at once, the calling thread taking one.
template <class Work>
void ShareOut(int count, const Work &work) {
    const int parts =
        count < ParallelRows ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<std::thread> threads;
    const int size = (count + parts - 1) / parts;
    for (int part = 1; part < parts; ++part) {
        const int from = part * size, to = std::min(count, from + size);
        if (from < to)
            threads.emplace_back([&work, from, to] { work(from, to); });
    }
    work(0, std::min(count, size));
    for (std::thread &thread : threads)
        thread.join();
}
}  // namespace

RowFilter::RowFilter() {
    searched_.fill(true);
}

void RowFilter::setSearchedColumns(const ColumnSet &columns) {
    searched_ = columns;
    searchesAll_ = std::all_of(columns.begin(), columns.end(), [](bool on) { return on; });
}

namespace {
// Characters that NFKC and case folding leave as they are, whatever stands around them (no
// combining marks, no compatibility forms, no letters with case): kana, the unified
// ideographs, and the marks the list draws.
bool FoldsToItself(char16_t c) {
    return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30F6) || c == 0x30FC ||
           (c >= 0x4E00 && c <= 0x9FFF) || c == 0x25CB || c == 0x21B5;
}

// Appends the text folded: NFKC, then case folding. Text of ASCII and characters that fold
// to themselves is in NFKC already; lowering its ASCII letters is its whole folding, done
// straight into `out`, which is much cheaper.
void AppendFolded(QString &out, QStringView text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80 && !FoldsToItself(c.unicode())) {
            out += text.toString().normalized(QString::NormalizationForm_KC).toCaseFolded();
            return;
        }
    const qsizetype at = out.size();
    out += text;
    for (QChar *c = out.data() + at, *end = out.data() + out.size(); c != end; ++c)
        if (c->unicode() >= 'A' && c->unicode() <= 'Z')
            *c = QChar(c->unicode() + ('a' - 'A'));
}

}  // namespace

QString RowFilter::Fold(const QString &text) {
    QString folded;
    AppendFolded(folded, text);
    return folded;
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

RowFilter::Cells RowFilter::MakeCells(const FileListModel &rows, int row) {
    std::array<QString, FileListModel::ColumnCount> texts;
    qsizetype size = 0;
    for (int column = 0; column < FileListModel::ColumnCount; ++column) {
        texts[column] = rows.cellText(row, column);
        size += texts[column].size() + 1;
    }
    Cells cells;
    cells.text.reserve(size);
    for (int column = 0; column < FileListModel::ColumnCount; ++column)
        cells.Append(column, texts[column]);
    cells.starts[FileListModel::ColumnCount] = int(cells.text.size());
    return cells;
}

void RowFilter::Cells::Append(int column, QStringView cellText) {
    starts[column] = int(text.size());
    const qsizetype at = text.size();
    AppendFolded(text, cellText);
    // No folded cell holds the separator, so that a word never spans two cells.
    for (qsizetype i = at; i < text.size(); ++i)
        if (text[i] == CellSeparator)
            text[i] = QLatin1Char(' ');
    text += CellSeparator;
}

void RowFilter::refreshColumns(const FileListModel &rows, int first, int last, int firstColumn,
                               int lastColumn) {
    last = std::min(last, rows.count() - 1);
    // Rows without folded cells fold them whole when next needed.
    std::vector<int> refresh;
    for (int row = first; row <= last; ++row) {
        if (std::size_t(row) < byRow_.size() && byRow_[row].id == rows.row(row).id)
            refresh.push_back(row);
        else
            forget(rows, row);
    }
    // Each row's slot is its own: the rows are shared out to a few threads.
    ShareOut(int(refresh.size()), [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            Cells &cells = byRow_[refresh[i]].cells;
            const int row = refresh[i];
            // The cells before the changed ones stay where they are; those after move.
            const QString after = cells.text.sliced(cells.starts[lastColumn + 1]);
            const std::array<int, FileListModel::ColumnCount + 1> oldStarts = cells.starts;
            cells.text.truncate(cells.starts[firstColumn]);
            for (int column = firstColumn; column <= lastColumn; ++column)
                cells.Append(column, rows.cellText(row, column));
            const int shift = int(cells.text.size()) - oldStarts[lastColumn + 1];
            for (int column = lastColumn + 1; column <= FileListModel::ColumnCount; ++column)
                cells.starts[column] = oldStarts[column] + shift;
            cells.text += after;
        }
    });
}

void RowFilter::rowsMoved() {
    // The cells kept by row number are kept by id until their rows are next needed.
    for (RowCells &slot : byRow_)
        if (slot.id != 0)
            folded_.insert(slot.id, std::move(slot.cells));
    byRow_.clear();
}

void RowFilter::forget(const FileListModel &rows, int row) {
    const quint64 id = rows.row(row).id;
    folded_.remove(id);
    // byRow_ may be shorter or hold another row here. An id of 0 marks an empty slot, which
    // FoldedCells fills again.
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
    if (auto it = folded_.find(id); it != folded_.end()) {
        slot.cells = std::move(*it);
        folded_.erase(it);
        return slot.cells;
    }
    slot.cells = MakeCells(rows, row);
    return slot.cells;
}

void RowFilter::PrepareRows(const FileListModel &rows, int first, int last) const {
    if (byRow_.size() != std::size_t(rows.count()))
        byRow_.resize(rows.count());
    std::vector<int> missing;
    for (int row = first; row <= last; ++row) {
        RowCells &slot = byRow_[row];
        const quint64 id = rows.row(row).id;
        if (slot.id == id)
            continue;
        if (auto it = folded_.find(id); it != folded_.end()) {
            slot.id = id;
            slot.cells = std::move(*it);
            folded_.erase(it);
            continue;
        }
        missing.push_back(row);
    }
    std::vector<Cells> made(missing.size());
    ShareOut(int(missing.size()), [&](int from, int to) {
        for (int i = from; i < to; ++i)
            made[i] = MakeCells(rows, missing[i]);
    });
    for (std::size_t i = 0; i < missing.size(); ++i) {
        RowCells &slot = byRow_[missing[i]];
        slot.id = rows.row(missing[i]).id;
        slot.cells = std::move(made[i]);
    }
}

std::vector<uint8_t> RowFilter::matchRows(const FileListModel &rows, int first, int last) const {
    last = std::min(last, rows.count() - 1);
    std::vector<uint8_t> matched(std::size_t(std::max(0, last - first + 1)), 1);
    if (words_.empty() || matched.empty())
        return matched;
    PrepareRows(rows, first, last);
    // Only reads from here on: every row has its folded cells.
    ShareOut(int(matched.size()), [&](int from, int to) {
        for (int i = from; i < to; ++i)
            matched[i] = CellsMatch(rows, first + i, byRow_[first + i].cells);
    });
    return matched;
}

bool RowFilter::WordMatches(const Word &word, const FileListModel &rows, int row,
                            const Cells &cells) const {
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

bool RowFilter::CellsMatch(const FileListModel &rows, int row, const Cells &cells) const {
    for (const Word &word : words_)
        if (WordMatches(word, rows, row, cells) == word.negated)
            return false;
    return true;
}

bool RowFilter::matches(const FileListModel &rows, int row) const {
    if (words_.empty())
        return true;
    return CellsMatch(rows, row, FoldedCells(rows, row));
}

// SPDX-License-Identifier: MIT
#include "filelist_model.h"

#include "qt_path.h"

#include "row_path.h"
#include "tag_block.h"
#include "text_order.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <bit>
#include <numeric>
#include <tuple>
#include <vector>

namespace {
// The columns that show the tag are one run: from the tag state to the last value.
constexpr int FirstTagColumn = ColumnShowing(ColumnShows::TagState);
constexpr int LastTagColumn = ValueColumn(TagTextFieldCount - 1);
// setTag announces the whole run from FirstTagColumn to LastTagColumn with one signal. If the
// character set column were moved out of that run, its cell would keep showing the old text, so
// such a move stops the build here.
static_assert(FirstTagColumn < ColumnShowing(ColumnShows::Charset) &&
              ColumnShowing(ColumnShows::Charset) < ValueColumn(0));

bool IsTimeColumn(int column) {
    return column == FileListModel::LengthColumn || column == FileListModel::LoopColumn;
}

// Gives the text for either time column. Not measured yet is an empty cell and measured without
// success is "?", so the two can be told apart; a measured song without a loop has an empty loop
// cell.
QString TimeText(const RowLength &length, bool loop) {
    switch (length.state) {
        case RowLength::NotMeasured:
            return {};
        case RowLength::Unknown:
            return QStringLiteral("?");
        case RowLength::Known:
            break;
    }
    if (!loop)
        return FileListModel::FormatDuration(length.ms);
    return length.hasLoop ? FileListModel::FormatDuration(length.loopMs) : QString();
}

// The order of rows by a time column. Measured rows come first in either direction, sorted
// by their value (a song without a loop counts as shorter than any loop); rows whose length
// is unknown follow, and rows not measured yet come last, so a reversed list starts with the
// longest songs rather than with "?" and empty cells.
std::tuple<int, bool, uint64_t> TimeKey(const RowLength &length, bool loop) {
    // Lower groups come first: 0 measured, 1 unknown, 2 not measured yet. The sort compares this
    // number the same way in both directions and reverses just the rest of the key.
    const int group = length.state == RowLength::Known     ? 0
                      : length.state == RowLength::Unknown ? 1
                                                           : 2;
    // The flag is the same for all rows here, so the length alone decides within a group.
    if (!loop)
        return {group, true, length.ms};
    // false sorts before true, so a song without a loop comes before even a loop of 0 ms.
    return {group, length.hasLoop, length.loopMs};
}
// The text of a row's cell.
QString CellText(const FileRow &r, int column) {
    // The column is not checked here; callers must pass one from 0 to ColumnCount - 1. Sorting by
    // text compares these same strings, so a change to what a cell shows changes the order too.
    const ListColumn &shown = ListColumns[column];
    switch (shown.shows) {
        case ColumnShows::FileName:
            return r.caption;
        case ColumnShows::TagState:
            return r.tag.hasTag ? TagMark() : QString();
        case ColumnShows::Charset: {
            if (!r.tag.hasTag)
                return {};
            QString name = QString::fromLatin1(CharsetName(r.tag.charset));
            if (r.tag.undecodable > 0)
                name += QLatin1Char('?');  // damaged text: the filter word 文字化け finds it
            return name;
        }
        case ColumnShows::Value:
            return ShownLine(r.tag.values[shown.field]);
        case ColumnShows::Path:
            return r.path;
        case ColumnShows::Length:
            return TimeText(r.length, false);
        case ColumnShows::Loop:
            return TimeText(r.length, true);
    }
    return {};
}
}  // namespace

ListPath::ListPath(const QByteArray &bytes) : text(ShownPath(bytes)) {
    // The bytes are kept just when the shown text does not encode back to them, as with a name
    // that is not valid text. Empty bytes therefore mean that the text alone gives the path, and
    // Bytes and containsPath rely on that.
    if (EncodeFileName(text) != bytes)
        this->bytes = bytes;
}

QByteArray ListPath::Bytes() const {
    return bytes.isEmpty() ? EncodeFileName(text) : bytes;
}

// Puts U+21B5 in place of a line break, so a value of several lines fits in one cell and in a
// one-line editor. FromShownLine turns the sign back when the edit is stored.
QString ShownLine(const QString &value) {
    QString shown = value;
    shown.replace(QLatin1Char('\n'), QChar(0x21B5));
    return shown;
}

QString FromShownLine(const QString &text) {
    QString value = text;
    value.replace(QChar(0x21B5), QLatin1Char('\n'));
    return value;
}

bool TagDiffers(const FileRow &a, const FileRow &b) {
    return TagDiffers(a.tag, b.tag);
}

// Compares the values exactly, unlike WrittenTagDiffers, which lets differences pass that
// normalizing removes. The flags removed and withoutMark and the count of undecodable bytes play
// no part.
bool TagDiffers(const RowTag &a, const RowTag &b) {
    if (a.hasTag != b.hasTag)
        return true;
    // The character set counts as written: a row without a tag has none to compare.
    if (a.hasTag && (a.charset != b.charset || a.readAs != b.readAs))
        return true;
    // A removal drops the other lines too.
    return a.values != b.values || a.others != b.others;
}

namespace {
// The length goes in before the text to mark where one text ends: without it, "ab" followed by "c"
// would give the same print as "a" followed by "bc".
void AddText(PrintHasher &hasher, const QString &text) {
    hasher.AddWord(uint64_t(text.size()));
    hasher.Add(reinterpret_cast<const uint8_t *>(text.constData()),
               std::size_t(text.size()) * sizeof(QChar));
}
}  // namespace

// The value is normalized before hashing, so two spellings that NormalTagValue makes equal get one
// print and do not count as a change to the file.
uint64_t ValuePrint(const QString &value) {
    const std::string normal = NormalTagValue(value.toStdString());
    PrintHasher hasher;
    hasher.Add(reinterpret_cast<const uint8_t *>(normal.data()), normal.size());
    return hasher.Finish();
}

// Reduces a tag to prints, so a row can remember what its file held without a second copy of the
// texts. The same function serves for the remembered state and for the current one; a part added
// here must be in both or the comparison in HasUnwrittenChanges fails.
LoadedFile LoadedFileOf(const RowTag &tag, const MusicPrint &music) {
    LoadedFile file;
    file.music = music;
    file.hasTag = tag.hasTag;
    file.charset = tag.charset;
    for (int field = 0; field < TagTextFieldCount; ++field)
        file.values[field] = ValuePrint(tag.values[field]);
    // One print covers all the other lines, keys and values in their order, so the same lines in
    // another order count as a difference.
    PrintHasher others;
    for (const auto &[key, value] : tag.others) {
        AddText(others, key);
        AddText(others, value);
    }
    file.others = others.Finish();
    return file;
}

// Without a record of what the file held, the answer is false, which then means not known rather
// than unchanged. CheckEditedRow tests loaded itself for that reason.
bool HasUnwrittenChanges(const FileRow &row) {
    if (!row.loaded)
        return false;
    // A character set chosen to read the tag in is a change of its own.
    if (row.tag.removed || row.tag.readAs)
        return true;
    // The music print is handed back in unchanged, so that part is equal on both sides and the tag
    // alone decides the result.
    const LoadedFile &loaded = *row.loaded;
    return LoadedFileOf(row.tag, loaded.music) != loaded;
}

namespace {
// TagDiffers with the values compared as the write compares them.
bool WrittenTagDiffers(const RowTag &a, const RowTag &b) {
    if (a.hasTag != b.hasTag)
        return true;
    if (a.hasTag && (a.charset != b.charset || a.readAs != b.readAs))
        return true;
    if (a.others != b.others)
        return true;
    // The plain comparison comes first because it is cheap; the two conversions and normalizations
    // run just for values that differ as they stand.
    for (int field = 0; field < TagTextFieldCount; ++field)
        if (a.values[field] != b.values[field] && NormalTagValue(a.values[field].toStdString()) !=
                                                      NormalTagValue(b.values[field].toStdString()))
            return true;
    return false;
}
}  // namespace

// Called after an edit, with a copy of the row from before it. The row gets checked when the edit
// changes what would be written, but not when it brings the tag back to what the file holds. A
// check that is already set stays in either case.
void CheckEditedRow(FileListModel &rows, int row, const FileRow &before) {
    const FileRow &after = rows.row(row);
    if (!WrittenTagDiffers(before.tag, after.tag))
        return;
    if (after.loaded && !HasUnwrittenChanges(after))
        return;
    rows.setChecked(row, true);
}

FileListModel::FileListModel(QObject *parent) : QAbstractTableModel(parent) {}

int FileListModel::rowCount(const QModelIndex &parent) const {
    // A table has no rows below a cell: a valid parent must give 0, or a view could take the cells
    // for branches of a tree. The same goes for columnCount.
    return parent.isValid() ? 0 : count();
}

int FileListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const FileRow &r = rows_[index.row()];
    const int column = index.column();
    switch (role) {
        case Qt::ToolTipRole:
            // An interrupted write takes the tooltip of every column in the row, ahead of the
            // notes on the character set.
            if (r.interruptedWrite)
                return tr("書き込みが中断されました: 次の書き込みで元に戻します");
            if (ListColumns[column].shows == ColumnShows::Charset && r.tag.hasTag) {
                QStringList notes;
                if (r.tag.withoutMark)
                    notes << tr("バイトオーダーマークのない UTF-8 です (書き込むと付けます)");
                if (r.tag.undecodable > 0)
                    notes << tr("文字として読めないバイトが %1 バイトあります")
                                 .arg(r.tag.undecodable);
                if (!notes.isEmpty())
                    return notes.join(QLatin1Char('\n'));
            }
            // With no note to give, the tooltip is the cell's own text, which lets a text cut off
            // by a narrow column be read in full.
            [[fallthrough]];
        case Qt::DisplayRole:
            return CellText(r, column);
        case Qt::EditRole:
            if (IsValueColumn(column))
                return ShownLine(r.tag.values[ListColumns[column].field]);
            return {};
        case Qt::CheckStateRole:
            if (column == FileNameColumn)
                return r.checked ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole:
            return ListColumns[column].alignment;
        default:
            return {};
    }
}

bool FileListModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || index.row() >= count())
        return false;
    // A value edited in its cell: the row gets a tag, and is checked when its tag changed.
    if (role == Qt::EditRole && IsValueColumn(index.column())) {
        const int row = index.row();
        // A full copy, because setTag below overwrites the tag and CheckEditedRow needs the row as
        // it was.
        const FileRow before = rows_[row];
        RowTag tag = before.tag;
        QString &field = tag.values[ListColumns[index.column()].field];
        const QString edited = FromShownLine(value.toString());
        // An editor closed without a change ends here, before hasTag is set, so looking at a cell
        // does not give a row without a tag an empty one.
        if (field == edited)
            return true;
        field = edited;
        tag.hasTag = true;
        setTag(row, std::move(tag));
        CheckEditedRow(*this, row, before);
        return true;
    }
    if (index.column() != FileNameColumn || role != Qt::CheckStateRole)
        return false;
    setChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == FileNameColumn)
        f |= Qt::ItemIsUserCheckable;
    if (IsValueColumn(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return ColumnCaption(section);
    if (role == Qt::TextAlignmentRole)
        return ListColumns[section].alignment;
    // A first click on any header sorts upwards, whatever the style would pick.
    if (role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder);
    return {};
}

bool FileListModel::removeRows(int row, int n, const QModelIndex &parent) {
    // Refuses the whole request when part of it lies outside the list: with 5 rows, row 3 and n 3
    // remove nothing, since 3 + 3 is more than 5.
    if (parent.isValid() || row < 0 || n <= 0 || row + n > count())
        return false;
    // The rows are copied with their position before the erase, while they are still there to
    // copy.
    if (record_)
        record_->removals.push_back({row, {rows_.begin() + row, rows_.begin() + row + n}});
    beginRemoveRows({}, row, row + n - 1);
    for (int i = row; i < row + n; ++i) {
        uncountPath(rows_[i]);
        if (rows_[i].length.state == RowLength::NotMeasured)
            --pendingLengths_;
    }
    rows_.erase(rows_.begin() + row, rows_.begin() + row + n);
    // Rows behind the removed ones have moved up, so the table from id to position no longer fits.
    // It is just marked here, and indexOfId rebuilds it when next asked.
    rowOfIdStale_ = true;
    endRemoveRows();
    return true;
}

// Works out the new order as a list of old positions first, without touching a row, then moves the
// rows and the persistent indexes between the two layout signals.
void FileListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    const bool ascending = order == Qt::AscendingOrder;
    const int n = count();
    std::vector<int> sorted(n);  // new position -> old position
    std::iota(sorted.begin(), sorted.end(), 0);
    if (IsTimeColumn(column)) {
        const bool loop = column == LoopColumn;
        std::vector<std::tuple<int, bool, uint64_t>> keys;
        keys.reserve(n);
        for (const FileRow &r : rows_)
            keys.push_back(TimeKey(r.length, loop));
        std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
            const auto &[groupA, hasA, valueA] = keys[a];
            const auto &[groupB, hasB, valueB] = keys[b];
            // Outside the choice of direction, so "?" and empty cells stay at the end in a
            // reversed list as well.
            if (groupA != groupB)
                return groupA < groupB;
            const auto left = std::make_pair(hasA, valueA);
            const auto right = std::make_pair(hasB, valueB);
            // Reversing swaps the operands instead of negating the result: equal rows must compare
            // false both ways, as std::stable_sort requires, and so keep their present order.
            return ascending ? left < right : right < left;
        });
    } else {
        // Texts in the order of Japanese dictionaries (kana by their reading, whatever the
        // script), numbers inside names by their value so that "2" comes before "10", as the
        // desktop's file managers list them. The keys are built once for the whole sort.
        TextOrder order;
        order.reserve(n);
        // Texts are added in row order because compare is given row positions: entry a must belong
        // to row a.
        for (const FileRow &r : rows_)
            order.add(CellText(r, column));
        // The file-name column holds the check box too: checked rows come first, each group
        // in the order of its file names.
        std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
            // Ascending puts checked rows first, descending puts unchecked rows first; the names
            // inside both groups turn round as well.
            if (column == FileNameColumn && rows_[a].checked != rows_[b].checked)
                return ascending ? rows_[a].checked : rows_[b].checked;
            const int byText = order.compare(a, b);
            return ascending ? byText < 0 : byText > 0;
        });
    }

    // Must come before the rows move: views use this signal to save their state as persistent
    // indexes, which are put right below.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::deque<FileRow> reordered;
    for (int from : sorted)
        reordered.push_back(std::move(rows_[from]));
    rows_.swap(reordered);
    rowOfIdStale_ = true;
    // Selection and the current row follow their rows.
    std::vector<int> newPosition(n);
    // Turns the list round, from old position to new. If sorted is 2, 0, 1, old row 2 is now at 0,
    // row 0 at 1 and row 1 at 2, so newPosition is 1, 2, 0.
    for (int to = 0; to < n; ++to)
        newPosition[sorted[to]] = to;
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &old : before)
        after.push_back(old.isValid() && old.row() < n ? index(newPosition[old.row()], old.column())
                                                       : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileListModel::setPath(int row, const QByteArray &path) {
    FileRow &r = rows_[row];
    // Compares bytes and not the shown text, since two different paths can look the same when
    // shown.
    if (RowPathBytes(r) == path)
        return;
    noteChange(row);
    // The old path has to be uncounted while the row still holds it; after SetRowPath the key
    // would be the new one and the old count would stay behind.
    uncountPath(r);
    SetRowPath(r, path);
    countPath(r);
    const QModelIndex cell = index(row, ColumnShowing(ColumnShows::Path));
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

bool FileListModel::containsPath(const ListPath &path) const {
    // Looks in the one table that countPath uses for such a path: by text when the text gives the
    // path back, by bytes otherwise.
    return path.bytes.isEmpty() ? paths_.contains(path.text) : bytePaths_.contains(path.bytes);
}

// Counts rows instead of just noting the path, because a path can be listed more than once. With
// two rows for one file, removing one leaves a count of 1 and containsPath still finds it.
void FileListModel::countPath(const FileRow &row) {
    if (row.pathBytes.isEmpty())
        ++paths_[row.path];
    else
        ++bytePaths_[row.pathBytes];
}

void FileListModel::uncountPath(const FileRow &row) {
    auto drop = [](auto &paths, const auto &key) {
        auto it = paths.find(key);
        // The entry goes when its count reaches 0, since containsPath asks whether the key is
        // there and not what its count is.
        if (it != paths.end() && --it.value() == 0)
            paths.erase(it);
    };
    if (row.pathBytes.isEmpty())
        drop(paths_, row.path);
    else
        drop(bytePaths_, row.pathBytes);
}

// Notes and announces the change even when the tag is equal, and leaves the check alone. setData
// follows it with CheckEditedRow; both then fall under one recorded state, as noteChange keeps the
// first.
void FileListModel::setTag(int row, RowTag tag) {
    noteChange(row);
    rows_[row].tag = std::move(tag);
    emit dataChanged(index(row, FirstTagColumn), index(row, LastTagColumn), {Qt::DisplayRole});
}

// Changes the text alone: neither hasTag nor the check is touched, so a caller that needs them
// must set them.
void FileListModel::setTagValue(int row, int field, const QString &value) {
    QString &held = rows_[row].tag.values[field];
    if (held == value)
        return;
    noteChange(row);
    held = value;
    const QModelIndex cell = index(row, ValueColumn(field));
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

QString FileListModel::subItem(int row, int subItem) const {
    // Sub-items are numbered from the column after the first, so sub-item 0 is column 1.
    return CellText(rows_[row], subItem + 1);
}

QString FileListModel::cellText(int row, int column) const {
    return CellText(rows_[row], column);
}

void FileListModel::setCaption(int row, const QString &caption) {
    FileRow &r = rows_[row];
    if (r.caption == caption)
        return;
    noteChange(row);
    r.caption = caption;
    const QModelIndex cell = index(row, FileNameColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void FileListModel::setChecked(int row, bool checked) {
    FileRow &r = rows_[row];
    if (r.checked == checked)
        return;
    noteChange(row);
    r.checked = checked;
    const QModelIndex cell = index(row, FileNameColumn);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

// Brings a row in line with the file just written. The readAs choice and the removed flag are
// cleared because HasUnwrittenChanges takes either as a change still to be written. An empty file
// leaves the row without a record of its contents.
void FileListModel::markWritten(int row, const RowTag &written,
                                const std::optional<LoadedFile> &file) {
    FileRow &r = rows_[row];
    noteChange(row);
    r.tag = written;
    r.loaded = file;
    r.tag.removed = false;
    r.interruptedWrite = false;
    // The file now holds the tag in the row's character set, a UTF-8 one with its mark.
    r.tag.readAs.reset();
    r.tag.withoutMark = false;
    // No roles are named, which stands for all of them: the tooltip about an interrupted write has
    // to go as well as the texts.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// Ids come from a counter that just goes up and is not reset by clearRows, so the id of a row that
// is gone does not turn up on a new one.
quint64 FileListModel::appendRow(FileRow row) {
    const int at = count();
    const quint64 id = nextId_++;
    row.id = id;
    beginInsertRows({}, at, at);
    countPath(row);
    if (row.length.state == RowLength::NotMeasured)
        ++pendingLengths_;
    // Appending moves no other row, so a table that fits can be extended in place. A stale one is
    // left for indexOfId to rebuild, which takes in this row too.
    if (!rowOfIdStale_)
        rowOfId_.insert(id, at);
    rows_.push_back(std::move(row));
    if (record_)
        record_->appended.insert(id);
    endInsertRows();
    return id;
}

void FileListModel::appendRows(std::vector<FileRow> rows) {
    if (rows.empty())
        return;
    const int at = count();
    beginInsertRows({}, at, at + int(rows.size()) - 1);
    for (FileRow &row : rows) {
        row.id = nextId_++;
        countPath(row);
        if (row.length.state == RowLength::NotMeasured)
            ++pendingLengths_;
        // Runs before the push_back, when count() is still the position the row is about to get.
        if (!rowOfIdStale_)
            rowOfId_.insert(row.id, count());
        if (record_)
            record_->appended.insert(row.id);
        rows_.push_back(std::move(row));
    }
    endInsertRows();
}

// The row gets a new id along with its new contents, so a length measured for the old id finds no
// row in applyLengths and is dropped instead of being shown for another file.
quint64 FileListModel::replaceRow(int row, FileRow newRow) {
    Q_ASSERT(row >= 0 && row < count());
    noteChange(row);
    FileRow &r = rows_[row];
    uncountPath(r);
    countPath(newRow);
    const quint64 id = nextId_++;
    newRow.id = id;
    // Each comparison counts as 1 or 0: a row waiting for its length replaced by a measured one
    // gives 0 - 1, so one fewer is pending.
    pendingLengths_ += int(newRow.length.state == RowLength::NotMeasured) -
                       int(r.length.state == RowLength::NotMeasured);
    if (!rowOfIdStale_) {
        rowOfId_.remove(r.id);
        rowOfId_.insert(id, row);
    }
    // The record keeps knowing the row under its new id.
    if (record_) {
        if (auto it = record_->beforeOfId.find(r.id); it != record_->beforeOfId.end()) {
            // The position is read before the erase, which makes the iterator unusable. The saved
            // row gets the new id too, since changesFrom looks rows up by it.
            const std::size_t at = it.value();
            record_->beforeOfId.erase(it);
            record_->beforeOfId.insert(id, at);
            record_->before[at].id = id;
        }
    }
    r = std::move(newRow);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    return id;
}

// Gives -1 for an id no longer listed. The table is rebuilt here on demand, so several removals in
// a row cost a single rebuild as long as no lookup comes between them.
int FileListModel::indexOfId(quint64 id) const {
    if (rowOfIdStale_) {
        rowOfId_.clear();
        rowOfId_.reserve(count());
        for (int i = 0; i < count(); ++i)
            rowOfId_.insert(rows_[i].id, i);
        rowOfIdStale_ = false;
    }
    return rowOfId_.value(id, -1);
}

void FileListModel::applyLengths(std::span<const MeasuredLength> lengths) {
    // Starts as an empty range, with first behind the end and last at -1; last is still -1 if no
    // measured row is listed any more, and then no signal goes out.
    int first = count();
    int last = -1;
    for (const MeasuredLength &measured : lengths) {
        const int row = indexOfId(measured.rowId);
        if (row < 0)
            continue;
        RowLength &length = rows_[row].length;
        // Counts down just for a row that was still waiting, so a second result for the same row
        // does not lower the count again.
        if (length.state == RowLength::NotMeasured)
            --pendingLengths_;
        length = measured.length;
        first = std::min(first, row);
        last = std::max(last, row);
    }
    // One signal for the whole batch keeps a view's work per batch, not per row.
    if (last >= 0)
        emit dataChanged(index(first, LengthColumn), index(last, LoopColumn),
                         {Qt::DisplayRole, Qt::ToolTipRole});
}

// Parts of a second are cut off, not rounded, and minutes are not split into hours: 125900 ms
// gives "2:05" and 3600000 ms gives "60:00".
QString FileListModel::FormatDuration(uint64_t ms) {
    const uint64_t seconds = ms / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void FileListModel::removeRowAt(int row) {
    removeRows(row, 1);
}

void FileListModel::clearRows() {
    if (rows_.empty())
        return;
    // Recorded as one removal starting at row 0, in the same form removeRows uses.
    if (record_)
        record_->removals.push_back({0, {rows_.begin(), rows_.end()}});
    beginResetModel();
    rows_.clear();
    paths_.clear();
    bytePaths_.clear();
    rowOfId_.clear();
    // An empty table fits an empty list, so there is nothing left to rebuild.
    rowOfIdStale_ = false;
    pendingLengths_ = 0;
    endResetModel();
}

QString FileListModel::FileNamePart(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Without a slash the whole path is the name; a path that ends in a slash gives an empty one.
    return slash < 0 ? path : path.mid(slash + 1);
}

// Must be called before the row is altered, since it copies the row as it stands. Later changes to
// the same row add nothing, so the copy is from before the first one; a row appended during the
// record has no earlier state to keep.
void FileListModel::noteChange(int row) {
    if (!record_)
        return;
    const FileRow &r = rows_[row];
    if (record_->beforeOfId.contains(r.id) || record_->appended.contains(r.id))
        return;
    record_->beforeOfId.insert(r.id, record_->before.size());
    record_->before.push_back(r);
}

namespace {

// Exchanges a listed row with a stored one, keeping the listed row's name, path, length and
// what its file held.
void ExchangeRow(FileRow &r, FileRow &stored) {
    // These parts are swapped twice, here and again with the whole row, and so end up where they
    // began. With name A listed and B stored, the first swap lists B and the second lists A again.
    std::swap(r.caption, stored.caption);
    std::swap(r.path, stored.path);
    std::swap(r.pathBytes, stored.pathBytes);
    std::swap(r.length, stored.length);
    std::swap(r.loaded, stored.loaded);
    std::swap(r, stored);
    // After the swap, stored holds what the list showed a moment ago. A row that was unchecked and
    // gets a different tag this way is checked.
    if (!stored.checked && TagDiffers(stored, r))
        r.checked = true;
}

// True when the rows differ in nothing but their values and check, and what no step holds
// (name, path, length, what the file held, id). `before` takes the parts left out for the
// comparison only.
bool OnlyValuesOrCheckDiffer(FileRow &before, const FileRow &after) {
    auto values = std::exchange(before.tag.values, after.tag.values);
    auto loaded = std::exchange(before.loaded, after.loaded);
    QString caption = std::exchange(before.caption, after.caption);
    QString path = std::exchange(before.path, after.path);
    QByteArray pathBytes = std::exchange(before.pathBytes, after.pathBytes);
    const RowLength length = std::exchange(before.length, after.length);
    const quint64 id = std::exchange(before.id, after.id);
    const bool checked = std::exchange(before.checked, after.checked);
    // The parts left out have been made equal, so the full comparison covers the rest. A field
    // added to FileRow counts as a difference here, and the row is then kept whole, until it is
    // left out above.
    const bool same = before == after;
    before.tag.values = std::move(values);
    before.loaded = std::move(loaded);
    before.caption = std::move(caption);
    before.path = std::move(path);
    before.pathBytes = std::move(pathBytes);
    before.length = length;
    before.id = id;
    before.checked = checked;
    return same;
}

}  // namespace

// Packs the saved rows into a step: a row that differs just in values or check becomes a mark and
// its old values, and other changed rows are kept whole. The values lie in one list without row
// numbers, so exchangeChanges must read them in the order they are added here.
RowChanges FileListModel::changesFrom(std::vector<FileRow> before) const {
    RowChanges changes;
    for (FileRow &was : before) {
        const int row = indexOfId(was.id);
        // A row removed after its change comes back from the removal as it was removed; the
        // whole row before the change is kept for it.
        if (row < 0 || !OnlyValuesOrCheckDiffer(was, rows_[row])) {
            changes.ids.push_back(was.id);
            changes.marks.push_back(RowChanges::WholeRow);
            changes.rows.push_back(std::move(was));
            continue;
        }
        const FileRow &now = rows_[row];
        uint16_t mark = was.checked ? RowChanges::Checked : 0;
        bool changed = was.checked != now.checked;
        for (int field = 0; field < TagTextFieldCount; ++field) {
            if (was.tag.values[field] == now.tag.values[field])
                continue;
            // One bit for each changed field: fields 0 and 2 set the bits 1 and 4, and two old
            // texts go to the values in that order.
            mark |= uint16_t(1u << field);
            changes.values.push_back(std::move(was.tag.values[field]));
            changed = true;
        }
        // A row that was changed and then changed back leaves nothing in the step.
        if (!changed)
            continue;
        changes.ids.push_back(was.id);
        changes.marks.push_back(mark);
    }
    // A step is kept long: no room left over in it.
    changes.ids.shrink_to_fit();
    changes.marks.shrink_to_fit();
    changes.values.shrink_to_fit();
    changes.rows.shrink_to_fit();
    return changes;
}

// Swaps the step's contents with the list's, so the step afterwards holds what the list had and a
// second call brings it back.
void FileListModel::exchangeChanges(RowChanges &changes) {
    int first = count();
    int last = -1;
    std::size_t value = 0, whole = 0;
    for (std::size_t i = 0; i < changes.ids.size(); ++i) {
        uint16_t &mark = changes.marks[i];
        const int row = indexOfId(changes.ids[i]);
        if (mark & RowChanges::WholeRow) {
            // The place moves on even when the row is no longer listed, or the whole rows after it
            // would go to the wrong ids.
            FileRow &stored = changes.rows[whole++];
            if (row >= 0)
                ExchangeRow(rows_[row], stored);
        } else if (row < 0) {
            // Passes over the values of a row that is gone, as many as its mark has field bits, so
            // the next row starts at its own.
            value += std::popcount(unsigned(mark & RowChanges::ValueBits));
        } else {
            // hasTag needs no exchange here: a row where it had changed was stored whole by
            // changesFrom.
            FileRow &r = rows_[row];
            bool differs = false;
            for (int field = 0; field < TagTextFieldCount; ++field) {
                if (!(mark & (1u << field)))
                    continue;
                QString &stored = changes.values[value++];
                differs = differs || stored != r.tag.values[field];
                std::swap(r.tag.values[field], stored);
            }
            const bool wasChecked = r.checked;
            r.checked = mark & RowChanges::Checked;
            // The mark takes the check the row had until now, in exchange for the one it just
            // gave.
            mark = uint16_t((mark & ~RowChanges::Checked) | (wasChecked ? RowChanges::Checked : 0));
            // As for a whole row: unchecked meanwhile and getting other values, it is checked.
            if (!wasChecked && differs)
                r.checked = true;
        }
        if (row >= 0) {
            first = std::min(first, row);
            last = std::max(last, row);
        }
    }
    // One signal for the whole step keeps a view's work per step, not per row.
    if (last >= 0)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}

// The rows keep the ids they come with, unlike appended ones, so steps that refer to those ids
// find them again.
void FileListModel::insertRowsAt(int first, const std::vector<FileRow> &rows) {
    if (rows.empty())
        return;
    // A position behind the end becomes the end: 10 in a list of 4 rows inserts at 4.
    first = std::clamp(first, 0, count());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    for (const FileRow &r : rows) {
        countPath(r);
        if (r.length.state == RowLength::NotMeasured)
            ++pendingLengths_;
    }
    rows_.insert(rows_.begin() + first, rows.begin(), rows.end());
    rowOfIdStale_ = true;
    endInsertRows();
}

void FileListModel::removeRowsWithIds(const std::vector<quint64> &ids) {
    std::vector<int> indexes;
    // All positions are looked up before the first removal, while they still fit together; ids no
    // longer listed are skipped. An id must not come twice, or its position would be removed
    // twice.
    for (quint64 id : ids)
        if (const int row = indexOfId(id); row >= 0)
            indexes.push_back(row);
    std::sort(indexes.begin(), indexes.end(), std::greater<int>());
    // Runs of neighbouring rows go in one removal, from the last row up.
    for (std::size_t i = 0; i < indexes.size();) {
        std::size_t j = i + 1;
        // Extends the run while the positions go down by one. For 9, 8, 7, 3 the first run removes
        // three rows from 7 and the second removes row 3, whose position the first did not move.
        while (j < indexes.size() && indexes[j] == indexes[j - 1] - 1)
            ++j;
        removeRows(indexes[j - 1], int(j - i));
        i = j;
    }
}

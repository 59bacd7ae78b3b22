// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QString>

#include "charset_name.h"
#include "tag_text.h"

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <utility>
#include <vector>

// How long a row's file plays, measured after the row was listed.
struct RowLength {
    enum State : uint8_t { NotMeasured, Unknown, Known };
    State state = NotMeasured;
    bool hasLoop = false;
    uint64_t ms = 0;      // whole song
    uint64_t loopMs = 0;  // from the loop point to the end, when hasLoop
};

// The tag of a row as typed values; the texts "○", "ANSI", "UTF-8" and "↵" are made only
// where a cell is drawn.
struct RowTag {
    bool hasTag = false;
    // The character set the tag is written in: the file's, or UTF-8 for a file without any
    // tag line; shown only while the row has a tag.
    TagCharset charset = TagCharset::Utf8;
    std::array<QString, TagTextFieldCount> values;  // whole, line breaks as line feeds
    // The tag's other lines (key, value), read-only: the list never changes them.
    std::vector<std::pair<QString, QString>> others;
    // Set by a removal: the write drops the file's whole tag block, other lines included,
    // before it sets any value the row gained since.
    bool removed = false;
};

// One file row of the list: a caption (the file name), the full path and the tag. Its cells
// are numbered as sub-items: 0 tag state, 1 character set, 2..10 the nine tag values in tag
// field order, 11 the full path as loaded.
struct FileRow {
    static constexpr int SubItemCount = 12;
    static constexpr int PathSubItem = 11;
    static constexpr int FirstValueSubItem = 2;

    QString caption;
    QString path;
    RowTag tag;
    bool checked = false;

    // The file was read from the backup that an interrupted write left (its values are the
    // file as it was before that write); the next write of the file puts that back first.
    bool interruptedWrite = false;

    // How the row's file was reached, for its write (see PathOrigin): the folder (ending in
    // "/") whose walk met it, empty for a file named on its own (opened, dropped, in a CSV or
    // on the command line), and whether its name was a symbolic link when it was read. A link
    // met in a folder is written only when its owner is its target's or the user's; a file
    // that was no link and is one now is not written.
    QString walkedFrom;
    bool loadedAsLink = false;

    // Given by the model when the row is listed and never reused, so a length measured on
    // another thread finds its row however the list changed meanwhile.
    quint64 id = 0;
    RowLength length;
};

// A value as a one-line cell or box shows it: each line break as "↵" (U+21B5).
QString ShownLine(const QString &value);
// The value a one-line text stands for: each "↵" a line break.
QString FromShownLine(const QString &text);

// A length measured for the row with that id.
struct MeasuredLength {
    quint64 rowId = 0;
    RowLength length;
};

// The "○" that marks a row with a tag.
inline const QString &TagMark() {
    static const QString mark(QChar(0x25CB));
    return mark;
}

// True when the two rows' tags differ: whether they have a tag, the character set a tag is
// written in (an empty one counts as UTF-8), or any of the nine values. A command checks a row
// only when this holds between the row before and after it, so nothing unchanged is rewritten.
bool TagDiffers(const FileRow &a, const FileRow &b);

// What the commands of one step did to the rows, recorded by the model while it is set: each
// row as it was before its first change (under the id it has now), each run of removed rows
// and the ids of appended rows.
struct RowRecord {
    struct Removal {
        int first = 0;
        std::vector<FileRow> rows;
    };
    std::vector<FileRow> before;
    QHash<quint64, std::size_t> beforeOfId;
    std::vector<Removal> removals;
    QSet<quint64> appended;

    bool empty() const { return before.empty() && removals.empty() && appended.isEmpty(); }
};

// The rows of the main window's list, in loading order until they are sorted. Column 0 shows
// the caption and the check box, columns 1..12 the sub-items 0..11, columns 13 and 14 the
// playing time and the loop's length.
class FileListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int LengthColumn = 13;
    static constexpr int LoopColumn = 14;
    static constexpr int ColumnCount = 15;
    // The nine value columns, in tag field order: the only ones edited in their cells.
    static constexpr int FirstValueColumn = 3;
    static constexpr bool IsValueColumn(int column) {
        return column >= FirstValueColumn && column < FirstValueColumn + TagTextFieldCount;
    }

    explicit FileListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    // Reorders the rows themselves: the sorted order is the list's order from then on.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int count() const { return static_cast<int>(rows_.size()); }
    const FileRow &row(int index) const { return rows_[index]; }
    const QString &path(int row) const { return rows_[row].path; }
    // A new path, e.g. after a rename.
    void setPath(int row, const QString &path);
    const RowTag &tag(int row) const { return rows_[row].tag; }
    void setTag(int row, RowTag tag);
    // One value of the row's tag, leaving the rest as it is.
    void setTagValue(int row, int field, const QString &value);
    // The text that sub-item shows (see FileRow), as drawn in its cell.
    QString subItem(int row, int subItem) const;
    // The caption (column 0), e.g. the new file name after a rename.
    void setCaption(int row, const QString &caption);
    bool isChecked(int row) const { return rows_[row].checked; }
    void setChecked(int row, bool checked);
    // After the row's file was written with its tag: the removal of the file's tag block is
    // done and the interrupted write is put right, so neither is done or shown again.
    void markWritten(int row);

    // Both return the id the row was given. A row keeps the length it comes with (one read
    // gives the row and its playing time), or waits for one.
    quint64 appendRow(FileRow row);
    // Appends rows as one insertion, so a view does its work per batch, not per row.
    void appendRows(std::vector<FileRow> rows);
    // Puts a freshly built row in the place of another; it gets a new id.
    quint64 replaceRow(int row, FileRow newRow);
    void removeRowAt(int row);
    void clearRows();

    // While a record is set, every change of the rows is noted in it (nullptr: none).
    void setRecord(RowRecord *record) { record_ = record; }

    // Undoing and redoing, never recorded. Exchanges each listed row with the row of the same
    // id in `rows`: the list gets the stored tag, values and check, and `rows` the list's, so
    // one copy serves both undo and redo. A row keeps its name, path and length, since a
    // rename or a measurement is no part of a step. A row that was unchecked while its tag
    // differs from the one it gets is checked: its file was written in between (or the check
    // taken off by hand), so writing again puts the file back.
    void exchangeRows(std::vector<FileRow> &rows);
    // Puts rows back at `first`, under the ids they had.
    void insertRowsAt(int first, const std::vector<FileRow> &rows);
    // Removes the rows with these ids (ids no longer listed are skipped).
    void removeRowsWithIds(const std::vector<quint64> &ids);

    // The row holding that id, or -1 when it is no longer listed.
    int indexOfId(quint64 id) const;
    // Stores measured lengths in their rows; lengths of rows no longer listed are dropped.
    void applyLengths(std::span<const MeasuredLength> lengths);
    // Rows whose length is not measured yet.
    int pendingLengthCount() const { return pendingLengths_; }

    // "m:ss": whole minutes, however many, and seconds, rounded down.
    static QString FormatDuration(uint64_t ms);

    // Exact, case-sensitive comparison of full paths, answered from an index in constant time.
    bool containsPath(const QString &path) const { return paths_.contains(path); }

    // The file-name part of a path: the text after its last separator.
    static QString FileNamePart(const QString &path);

  private:
    void noteChange(int row);

    // A deque never moves its rows when it grows, which keeps appending cheap on long loads.
    std::deque<FileRow> rows_;
    QHash<QString, int> paths_;  // full path -> number of rows holding it
    quint64 nextId_ = 1;
    int pendingLengths_ = 0;
    // Row id -> row index, rebuilt on the next lookup after rows moved or went.
    mutable QHash<quint64, int> rowOfId_;
    mutable bool rowOfIdStale_ = false;
    RowRecord *record_ = nullptr;
};

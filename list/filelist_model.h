#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

// How long a row's file plays, measured after the row was listed.
struct RowLength {
    enum State : uint8_t { NotMeasured, Unknown, Known };
    State state = NotMeasured;
    bool hasLoop = false;
    uint64_t ms = 0;      // whole song
    uint64_t loopMs = 0;  // from the loop point to the end, when hasLoop
};

// One file row of the list: a caption (the file name) and twelve sub-items.
//   0 tag state ("○" or empty), 1 character set ("ANSI", "UTF-8" or empty),
//   2..10 the nine tag values in tag field order, 11 the full path as loaded.
// Besides the texts the row keeps the raw bytes each value was decoded from, so that a value
// the user never touched is written back byte for byte even when it did not decode cleanly.
struct FileRow {
    static constexpr int SubItemCount = 12;
    static constexpr int PathSubItem = 11;
    static constexpr int FirstValueSubItem = 2;

    QString caption;
    std::array<QString, SubItemCount> sub;
    bool checked = false;

    QString loadedCharset;  // sub-item 1 as loading produced it; empty for a file without tag
    std::array<std::string, 9> loadedBytes;  // raw tag values as read from the file

    // Given by the model when the row is listed and never reused, so a length measured on
    // another thread finds its row however the list changed meanwhile.
    quint64 id = 0;
    RowLength length;
};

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
    QString subItem(int row, int subItem) const { return rows_[row].sub[subItem]; }
    void setSubItem(int row, int subItem, const QString &text);
    // The caption (column 0), e.g. the new file name after a rename.
    void setCaption(int row, const QString &caption);
    bool isChecked(int row) const { return rows_[row].checked; }
    void setChecked(int row, bool checked);

    // Both return the id the row was given.
    quint64 appendRow(FileRow row);
    // Puts a freshly built row in the place of another; it gets a new id and no length yet.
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

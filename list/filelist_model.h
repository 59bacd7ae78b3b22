// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include "charset_name.h"
#include "list_columns.h"
#include "music_print.h"
#include "tag_text.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// How long a row's file plays, measured after the row was listed.
struct RowLength {
    enum State : uint8_t { NotMeasured, Unknown, Known };
    State state = NotMeasured;
    bool hasLoop = false;
    uint64_t ms = 0;      // whole song
    uint64_t loopMs = 0;  // from the loop point to the end, when hasLoop

    bool operator==(const RowLength &) const = default;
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
    // How the file's tag was read: UTF-8 from a block without the byte-order mark (a write
    // puts the mark), and how many of its bytes did not decode (shown as U+FFFD).
    bool withoutMark = false;
    std::size_t undecodable = 0;
    // Set when the user had the tag read again in a chosen character set: a write reads the
    // file's tag bytes in it too (see TagEdit::readAs), until the file is written.
    std::optional<TagCharset> readAs;

    bool operator==(const RowTag &) const = default;
};

// What a row's file held when the row was read from it or last wrote it, as fingerprints (see
// PrintHasher): of each value as a write would put it (NormalTagValue), of the other lines, and
// of the music; and the tag's character set and whether there was one. Enough to tell what the
// row changed since and what another program changed (see WriteFileRow), in about a hundred
// bytes a row however long the tag; two texts have one fingerprint only by a chance of about
// one in 2^64.
struct LoadedFile {
    std::array<uint64_t, TagTextFieldCount> values{};
    uint64_t others = 0;
    MusicPrint music;
    TagCharset charset = TagCharset::Utf8;
    bool hasTag = false;

    bool operator==(const LoadedFile &) const = default;
};

// The fingerprints of a tag as the list holds it, with the print of its file's music.
LoadedFile LoadedFileOf(const RowTag &tag, const MusicPrint &music);
// The fingerprint of a value as a write would put it.
uint64_t ValuePrint(const QString &value);

// A full path as the list holds it (as FileRow holds its own): the text shown, each byte that
// is not UTF-8 as U+FFFD, and the bytes only where the text cannot stand for them. A load
// makes the text once, and its row shares it.
struct ListPath {
    ListPath() = default;
    // The path of these bytes; implicit, since a path's bytes are the path.
    ListPath(const QByteArray &bytes);  // NOLINT(google-explicit-constructor)
    // The path's bytes, whichever way they are held.
    QByteArray Bytes() const;

    QString text;
    QByteArray bytes;  // empty when `text` stands for them
};

// One file row of the list: a caption (the file name), the full path and the tag. The cells
// after the file name's are also numbered as sub-items: sub-item N is column N + 1 (see
// ListColumns). The path is set and turned into a file only through the functions of
// row_path.h.
struct FileRow {
    static constexpr int PathSubItem = ColumnShowing(ColumnShows::Path) - 1;
    static constexpr int FirstValueSubItem = ValueColumn(0) - 1;

    QString caption;
    // The full path as shown: each byte of it that is not UTF-8 as U+FFFD.
    QString path;
    // The path's bytes, held only when `path` cannot stand for them (a name that is not
    // UTF-8); empty otherwise.
    QByteArray pathBytes;
    RowTag tag;
    bool checked = false;
    // What the file held when it was read, or last written; none for a row not read from a
    // file, whose write sets its whole tag.
    std::optional<LoadedFile> loaded;

    // The file was read from the backup that an interrupted write left (its values are the
    // file as it was before that write); the next write of the file puts that back first.
    bool interruptedWrite = false;

    // How the row's file was reached, for its write (see PathOrigin): the folder (ending in
    // "/") whose walk met it, empty for a file named on its own (opened, dropped, in a CSV or
    // on the command line), and whether its name was a symbolic link when it was read. A link
    // met in a folder is written only when its owner is its target's or the user's; a file
    // that was no link and is one now is not written.
    QByteArray walkedFrom;
    bool loadedAsLink = false;

    // Given by the model when the row is listed and never reused, so a length measured on
    // another thread finds its row however the list changed meanwhile.
    quint64 id = 0;
    RowLength length;

    // Every part compared, so a part added to a row is held by an undo step (see RowChanges).
    bool operator==(const FileRow &) const = default;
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
// written in (an empty one counts as UTF-8) or read in (see RowTag::readAs), or any of the
// nine values. A command checks a row
// only when this holds between the row before and after it, so nothing unchanged is rewritten.
bool TagDiffers(const FileRow &a, const FileRow &b);
bool TagDiffers(const RowTag &a, const RowTag &b);
// True when the row holds changes not yet written: its tag differs from the one its file held
// when it was read or last written, or a removal waits. False for a row without that record.
bool HasUnwrittenChanges(const FileRow &row);

class FileListModel;
// The one rule for when an edit checks a row (in the cell, the edit dialog, the fill, the
// dialog for several rows, the paste, the CSV import and the other bulk edits): after an edit
// changed the row's tag from `before`, the row is checked when a write would change its file,
// both compared as the write compares (see NormalTagValue): its tag differs from `before`,
// and from the tag its file held when read or last written (for a row that keeps no such
// record, `before` alone counts). An edit never unchecks a row.
void CheckEditedRow(FileListModel &rows, int row, const FileRow &before);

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

// What a step changed in the rows that stay listed, as small as it can be kept: for each row
// (by id) its check and only the values that changed; or the whole row when more than its
// values and check changed (a reload, a removal of the tag, a new character set), or when the
// row was removed in the same step. So 100 fills of one field over 100,000 rows keep about
// 35 bytes a row and step, not a copy of each row.
struct RowChanges {
    // A row's mark: bit f for each value f held, the check the row is to get, a whole row.
    static constexpr uint16_t Checked = 1u << 14;
    static constexpr uint16_t WholeRow = 1u << 15;
    static constexpr uint16_t ValueBits = (1u << TagTextFieldCount) - 1;

    std::vector<quint64> ids;
    std::vector<uint16_t> marks;
    std::vector<QString> values;  // the values held, row by row, each row's in field order
    std::vector<FileRow> rows;    // the whole rows held, in order

    bool empty() const { return ids.empty(); }
};

// The rows of the main window's list, in loading order until they are sorted, in the columns
// of ListColumns.
class FileListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int ColumnCount = ListColumnCount;
    // The file name's column holds the row's check box too.
    static constexpr int FileNameColumn = ColumnShowing(ColumnShows::FileName);
    static constexpr int LengthColumn = ColumnShowing(ColumnShows::Length);
    static constexpr int LoopColumn = ColumnShowing(ColumnShows::Loop);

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
    // A new path, e.g. after a rename: the bytes of the file's new name.
    void setPath(int row, const QByteArray &path);
    const RowTag &tag(int row) const { return rows_[row].tag; }
    void setTag(int row, RowTag tag);
    // One value of the row's tag, leaving the rest as it is.
    void setTagValue(int row, int field, const QString &value);
    // The text that sub-item shows (see FileRow), as drawn in its cell.
    QString subItem(int row, int subItem) const;
    // The text a column's cell shows (as data() gives it for display), without the variant.
    QString cellText(int row, int column) const;
    // The caption (the file name's column), e.g. the new file name after a rename.
    void setCaption(int row, const QString &caption);
    bool isChecked(int row) const { return rows_[row].checked; }
    void setChecked(int row, bool checked);
    // After the row's file was written: the row shows and remembers the file as written (see
    // LoadedFile); the removal of the file's tag block is done and the interrupted write is put
    // right, so neither is done or shown again.
    void markWritten(int row, const RowTag &written, const std::optional<LoadedFile> &file);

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

    // The changes from rows as a record keeps them (as they were before a step) to the rows
    // as they are now; rows that did not change are left out.
    RowChanges changesFrom(std::vector<FileRow> before) const;
    // Undoing and redoing, never recorded. Exchanges each listed row's state with the one
    // held for its id: the list gets the held values, tag and check, and `changes` the list's,
    // so one copy serves both undo and redo. A row keeps its name, path and length, since a
    // rename or a measurement is no part of a step, and what its file held when last read or
    // written, since undo changes only the list. A row that was unchecked while its tag
    // differs from the one it gets is checked: its file was written in between (or the check
    // taken off by hand), so writing again puts the file back.
    void exchangeChanges(RowChanges &changes);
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

    // Whether a row's file has exactly this path, answered from an index in constant time.
    bool containsPath(const ListPath &path) const;

    // The file-name part of a path: the text after its last separator.
    static QString FileNamePart(const QString &path);

  private:
    void noteChange(int row);
    // The index of rows by path: counts a row's path in, or out.
    void countPath(const FileRow &row);
    void uncountPath(const FileRow &row);

    // A deque never moves its rows when it grows, which keeps appending cheap on long loads.
    std::deque<FileRow> rows_;
    // Full path -> number of rows holding it: by its text, or by its bytes for the few paths
    // whose text cannot stand for them (see FileRow::pathBytes), so most rows share the key
    // with their own text.
    QHash<QString, int> paths_;
    QHash<QByteArray, int> bytePaths_;
    quint64 nextId_ = 1;
    int pendingLengths_ = 0;
    // Row id -> row index, rebuilt on the next lookup after rows moved or went.
    mutable QHash<quint64, int> rowOfId_;
    mutable bool rowOfIdStale_ = false;
    RowRecord *record_ = nullptr;
};

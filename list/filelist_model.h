#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

#include <array>
#include <deque>
#include <string>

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
};

// The "○" that marks a row with a tag.
inline const QString &TagMark() {
    static const QString mark(QChar(0x25CB));
    return mark;
}

// The rows of the main window's list, in loading order. Column 0 shows the caption and the
// check box, columns 1..12 the sub-items 0..11. Rows are never sorted.
class FileListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int ColumnCount = 13;

    explicit FileListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    int count() const { return static_cast<int>(rows_.size()); }
    const FileRow &row(int index) const { return rows_[index]; }
    QString subItem(int row, int subItem) const { return rows_[row].sub[subItem]; }
    void setSubItem(int row, int subItem, const QString &text);
    bool isChecked(int row) const { return rows_[row].checked; }
    void setChecked(int row, bool checked);

    void appendRow(FileRow row);
    void removeRowAt(int row);
    void clearRows();

    // Exact, case-sensitive comparison of full paths, answered from an index in constant time.
    bool containsPath(const QString &path) const { return paths_.contains(path); }

    // The file-name part of a path: the text after its last separator.
    static QString FileNamePart(const QString &path);

  private:
    // A deque never moves its rows when it grows, which keeps appending cheap on long loads.
    std::deque<FileRow> rows_;
    QHash<QString, int> paths_;  // full path -> number of rows holding it
};

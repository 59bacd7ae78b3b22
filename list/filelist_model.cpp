#include "filelist_model.h"

#include <QStringList>

namespace {
const char *const ColumnCaptions[FileListModel::ColumnCount] = {
    "ファイル名", "タグ有効", "文字コード", "曲名",      "アーティスト", "ゲーム名", "発売年",
    "ジャンル",   "コメント", "著作",       "S98作成者", "稼動システム", "フルパス",
};
}  // namespace

FileListModel::FileListModel(QObject *parent) : QAbstractTableModel(parent) {}

int FileListModel::rowCount(const QModelIndex &parent) const {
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
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return column == 0 ? r.caption : r.sub[column - 1];
        case Qt::CheckStateRole:
            if (column == 0)
                return r.checked ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole:
            if (column == 1 || column == 2)
                return int(Qt::AlignCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

bool FileListModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    setChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(ColumnCaptions[section]);
    if (role == Qt::TextAlignmentRole)
        return int((section == 1 || section == 2) ? Qt::AlignCenter
                                                  : (Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

bool FileListModel::removeRows(int row, int n, const QModelIndex &parent) {
    if (parent.isValid() || row < 0 || n <= 0 || row + n > count())
        return false;
    beginRemoveRows({}, row, row + n - 1);
    for (int i = row; i < row + n; ++i) {
        auto it = paths_.find(rows_[i].sub[FileRow::PathSubItem]);
        if (it != paths_.end() && --it.value() == 0)
            paths_.erase(it);
    }
    rows_.erase(rows_.begin() + row, rows_.begin() + row + n);
    endRemoveRows();
    return true;
}

void FileListModel::setSubItem(int row, int subItem, const QString &text) {
    Q_ASSERT(subItem >= 0 && subItem < FileRow::SubItemCount);
    FileRow &r = rows_[row];
    if (r.sub[subItem] == text)
        return;
    if (subItem == FileRow::PathSubItem) {
        auto it = paths_.find(r.sub[subItem]);
        if (it != paths_.end() && --it.value() == 0)
            paths_.erase(it);
        ++paths_[text];
    }
    r.sub[subItem] = text;
    const QModelIndex cell = index(row, subItem + 1);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void FileListModel::setChecked(int row, bool checked) {
    FileRow &r = rows_[row];
    if (r.checked == checked)
        return;
    r.checked = checked;
    const QModelIndex cell = index(row, 0);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void FileListModel::appendRow(FileRow row) {
    const int at = count();
    beginInsertRows({}, at, at);
    ++paths_[row.sub[FileRow::PathSubItem]];
    rows_.push_back(std::move(row));
    endInsertRows();
}

void FileListModel::removeRowAt(int row) {
    removeRows(row, 1);
}

void FileListModel::clearRows() {
    if (rows_.empty())
        return;
    beginResetModel();
    rows_.clear();
    paths_.clear();
    endResetModel();
}

QString FileListModel::FileNamePart(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// SPDX-License-Identifier: MIT
#include "settings.h"

#include "ini_file.h"

#include <QStringList>

#include <algorithm>
#include <span>

namespace {
const QString MainSection = QStringLiteral("Main");

QString ColumnKey(int column) {
    return QStringLiteral("Column%1").arg(column);
}

// The column numbers of a list such as "0,1,13": nothing when any item is not a column number.
std::optional<std::vector<int>> ColumnList(const QString &text) {
    std::vector<int> columns;
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int column = item.trimmed().toInt(&ok);
        if (!ok || column < 0 || column >= Settings::ColumnCount)
            return std::nullopt;
        columns.push_back(column);
    }
    return columns;
}

QString ColumnText(std::span<const int> columns) {
    QStringList items;
    for (int column : columns)
        items.push_back(QString::number(column));
    return items.join(QLatin1Char(','));
}
}  // namespace

std::array<int, Settings::ColumnCount> Settings::DefaultColumnOrder() {
    return DesignedColumnOrder();
}

Settings::Settings() {
    for (int column = 0; column < ColumnCount; ++column)
        columnWidths[column] = ListColumns[column].defaultWidth;
    columnOrder = DefaultColumnOrder();
}

std::optional<Settings> Settings::Read(const QString &path) {
    const std::optional<IniFile> ini = IniFile::Load(path);
    if (!ini)
        return std::nullopt;
    Settings s;
    // Sets `value` from the key when it holds a number, and tells whether it did.
    auto number = [&](const QString &key, int &value) {
        const std::optional<int> read =
            IniFile::ParseInteger(ini->ReadString(MainSection, key, QString()));
        if (read)
            value = *read;
        return read.has_value();
    };
    int x = s.bounds.x(), y = s.bounds.y(), w = s.bounds.width(), h = s.bounds.height();
    s.boundsGiven = {number(QStringLiteral("X"), x), number(QStringLiteral("Y"), y),
                     number(QStringLiteral("W"), w), number(QStringLiteral("H"), h)};
    s.bounds = QRect(x, y, w, h);
    s.folder = ini->ReadString(MainSection, QStringLiteral("Dir"), QString());
    s.recursive = ini->ReadBool(MainSection, QStringLiteral("DirRecursive"), false);
    for (int column = 0; column < ColumnCount; ++column)
        s.widthsGiven[column] = number(ColumnKey(column), s.columnWidths[column]);
    s.namePattern = ini->ReadString(MainSection, QStringLiteral("NamePattern"), QString());
    s.renamePattern = ini->ReadString(MainSection, QStringLiteral("RenamePattern"), QString());
    s.filter = ini->ReadString(MainSection, QStringLiteral("Filter"), QString());
    // An order that is not every column once, or hidden columns that are not column numbers
    // or would hide every column, are ignored as a whole.
    if (const auto order =
            ColumnList(ini->ReadString(MainSection, QStringLiteral("ColumnOrder"), QString()));
        order && order->size() == std::size_t(ColumnCount) &&
        std::is_permutation(order->begin(), order->end(), DefaultColumnOrder().begin()))
        std::copy(order->begin(), order->end(), s.columnOrder.begin());
    if (auto hidden =
            ColumnList(ini->ReadString(MainSection, QStringLiteral("ColumnHidden"), QString()))) {
        std::sort(hidden->begin(), hidden->end());
        hidden->erase(std::unique(hidden->begin(), hidden->end()), hidden->end());
        if (hidden->size() < std::size_t(ColumnCount))
            s.hiddenColumns = std::move(*hidden);
    }
    return s;
}

bool Settings::Write(const QString &path) const {
    std::optional<IniFile> ini = IniFile::Load(path);
    if (!ini)
        return false;
    ini->WriteInteger(MainSection, QStringLiteral("X"), bounds.x());
    ini->WriteInteger(MainSection, QStringLiteral("Y"), bounds.y());
    ini->WriteInteger(MainSection, QStringLiteral("W"), bounds.width());
    ini->WriteInteger(MainSection, QStringLiteral("H"), bounds.height());
    ini->WriteString(MainSection, QStringLiteral("Dir"), folder);
    ini->WriteBool(MainSection, QStringLiteral("DirRecursive"), recursive);
    for (int column = 0; column < ColumnCount; ++column)
        ini->WriteInteger(MainSection, ColumnKey(column), columnWidths[column]);
    ini->WriteString(MainSection, QStringLiteral("NamePattern"), namePattern);
    ini->WriteString(MainSection, QStringLiteral("RenamePattern"), renamePattern);
    ini->WriteString(MainSection, QStringLiteral("Filter"), filter);
    ini->WriteString(MainSection, QStringLiteral("ColumnOrder"), ColumnText(columnOrder));
    ini->WriteString(MainSection, QStringLiteral("ColumnHidden"), ColumnText(hiddenColumns));
    return ini->Save(path);
}

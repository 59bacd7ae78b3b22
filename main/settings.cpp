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
    auto integer = [&](const char *key, int def) {
        return ini->ReadInteger(MainSection, QString::fromLatin1(key), def);
    };
    s.bounds = QRect(integer("X", s.bounds.x()), integer("Y", s.bounds.y()),
                     integer("W", s.bounds.width()), integer("H", s.bounds.height()));
    s.folder = ini->ReadString(MainSection, QStringLiteral("Dir"), QString());
    s.recursive = ini->ReadBool(MainSection, QStringLiteral("DirRecursive"), false);
    for (int column = 0; column < ColumnCount; ++column)
        s.columnWidths[column] =
            ini->ReadInteger(MainSection, ColumnKey(column), s.columnWidths[column]);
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

// SPDX-License-Identifier: MIT
#include "settings.h"

#include "ini_file.h"

#include <QStringList>

#include <algorithm>
#include <span>

namespace {
// Turns one section of an ini file into a Settings value and back. Reading starts from a
// default-constructed Settings and replaces what the file validly gives, so a missing number, a
// bad column list or an out-of-range choice leaves the default in place. Writing loads the same
// file again, replaces single values in it and saves once at the end. The key names are spelled
// out separately in each direction, so a key renamed on one side alone silently loses its value.
const QString MainSection = QStringLiteral("Main");

// Column 0 gives "Column0"; reading and writing the widths both build their keys here.
QString ColumnKey(int column) {
    return QStringLiteral("Column%1").arg(column);
}

// The column numbers of a list such as "0,1,13": nothing when any item is not a column number.
std::optional<std::vector<int>> ColumnList(const QString &text) {
    // Empty pieces are dropped and blanks around a number are trimmed, so "0, 1,,13" gives {0, 1,
    // 13}. An empty text gives an empty list, not nothing. Duplicates pass, so the caller has to
    // deal with them.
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

// The inverse of ColumnList: {0, 1, 13} becomes "0,1,13", and no columns become an empty text.
// Taking a span lets the order's array and the hidden columns' vector share it.
QString ColumnText(std::span<const int> columns) {
    QStringList items;
    for (int column : columns)
        items.push_back(QString::number(column));
    return items.join(QLatin1Char(','));
}
// The text tools' keys come after the others; a field choice out of range is the default's.
void ReadTextToolValues(const IniFile &ini, TextToolValues &t) {
    auto text = [&](const char *key, const QString &def) {
        return ini.ReadString(MainSection, QString::fromLatin1(key), def);
    };
    auto flag = [&](const char *key, bool def) {
        return ini.ReadBool(MainSection, QString::fromLatin1(key), def);
    };
    // Both ends are allowed. The calls below pass the field's present value as `def`, so with the
    // range 0 to 3 a stored 4 leaves the field as it was rather than being clamped to 3.
    auto number = [&](const char *key, int def, int first, int last) {
        const int value = ini.ReadInteger(MainSection, QString::fromLatin1(key), def);
        return value >= first && value <= last ? value : def;
    };
    // The upper bounds differ: replace and tidy accept TagTextFieldCount itself, one past the last
    // field number, while format and paste stop at the last field.
    t.replaceField = number("ReplaceField", t.replaceField, 0, TagTextFieldCount);
    t.replaceFind = text("ReplaceFind", t.replaceFind);
    t.replaceWith = text("ReplaceWith", t.replaceWith);
    t.replaceRegex = flag("ReplaceRegex", t.replaceRegex);
    t.replaceIgnoreCase = flag("ReplaceIgnoreCase", t.replaceIgnoreCase);
    t.formatField = number("FormatField", t.formatField, 0, TagTextFieldCount - 1);
    t.formatPattern = text("FormatPattern", t.formatPattern);
    t.formatStart = number("FormatStart", t.formatStart, 0, 999999999);
    t.tidyField = number("TidyField", t.tidyField, 0, TagTextFieldCount);
    t.tidyNarrowAlnum = flag("TidyNarrowAlnum", t.tidyNarrowAlnum);
    t.tidyWideKana = flag("TidyWideKana", t.tidyWideKana);
    t.tidyTrim = flag("TidyTrim", t.tidyTrim);
    t.tidySqueezeSpaces = flag("TidySqueezeSpaces", t.tidySqueezeSpaces);
    t.tidyCase = number("TidyCase", t.tidyCase, 0, 3);
    t.pasteField = number("PasteField", t.pasteField, 0, TagTextFieldCount - 1);
}

void WriteTextToolValues(IniFile &ini, const TextToolValues &t) {
    auto text = [&](const char *key, const QString &value) {
        ini.WriteString(MainSection, QString::fromLatin1(key), value);
    };
    auto flag = [&](const char *key, bool value) {
        ini.WriteBool(MainSection, QString::fromLatin1(key), value);
    };
    auto number = [&](const char *key, int value) {
        ini.WriteInteger(MainSection, QString::fromLatin1(key), value);
    };
    // No range is checked on this side: a value outside the reader's range is stored, then ignored
    // when it is read back.
    number("ReplaceField", t.replaceField);
    text("ReplaceFind", t.replaceFind);
    text("ReplaceWith", t.replaceWith);
    flag("ReplaceRegex", t.replaceRegex);
    flag("ReplaceIgnoreCase", t.replaceIgnoreCase);
    number("FormatField", t.formatField);
    text("FormatPattern", t.formatPattern);
    number("FormatStart", t.formatStart);
    number("TidyField", t.tidyField);
    flag("TidyNarrowAlnum", t.tidyNarrowAlnum);
    flag("TidyWideKana", t.tidyWideKana);
    flag("TidyTrim", t.tidyTrim);
    flag("TidySqueezeSpaces", t.tidySqueezeSpaces);
    number("TidyCase", t.tidyCase);
    number("PasteField", t.pasteField);
}
}  // namespace

// Read also measures a saved order against this one. It compares the sizes first, because
// std::is_permutation with three iterators takes the second range to be as long as the first.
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
    // The variables start as the defaults, and `number` fills them while the braces, evaluated
    // left to right, collect its answers. A file with only W=800 gives {false, false, true, false}
    // and the bounds 100, 100, 800, 300.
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
        // std::unique drops only neighbouring equals, so the sort has to come first: "3,1,3"
        // becomes {1, 3}. The size test then counts distinct columns, and as each is in range,
        // fewer than ColumnCount of them leave at least one column shown.
        std::sort(hidden->begin(), hidden->end());
        hidden->erase(std::unique(hidden->begin(), hidden->end()), hidden->end());
        if (hidden->size() < std::size_t(ColumnCount))
            s.hiddenColumns = std::move(*hidden);
    }
    ReadTextToolValues(*ini, s.tools);
    return s;
}

bool Settings::Write(const QString &path) const {
    // The calls below change values in this loaded copy, which is how foreign keys survive the
    // save. A failed load has to return before Save, as there are no old contents to carry over.
    std::optional<IniFile> ini = IniFile::Load(path);
    if (!ini)
        return false;
    ini->WriteInteger(MainSection, QStringLiteral("X"), bounds.x());
    ini->WriteInteger(MainSection, QStringLiteral("Y"), bounds.y());
    ini->WriteInteger(MainSection, QStringLiteral("W"), bounds.width());
    ini->WriteInteger(MainSection, QStringLiteral("H"), bounds.height());
    ini->WriteString(MainSection, QStringLiteral("Dir"), folder);
    ini->WriteBool(MainSection, QStringLiteral("DirRecursive"), recursive);
    // Every width is written, changed or not, so the next read finds them all given.
    for (int column = 0; column < ColumnCount; ++column)
        ini->WriteInteger(MainSection, ColumnKey(column), columnWidths[column]);
    ini->WriteString(MainSection, QStringLiteral("NamePattern"), namePattern);
    ini->WriteString(MainSection, QStringLiteral("RenamePattern"), renamePattern);
    ini->WriteString(MainSection, QStringLiteral("Filter"), filter);
    ini->WriteString(MainSection, QStringLiteral("ColumnOrder"), ColumnText(columnOrder));
    ini->WriteString(MainSection, QStringLiteral("ColumnHidden"), ColumnText(hiddenColumns));
    WriteTextToolValues(*ini, tools);
    return ini->Save(path);
}

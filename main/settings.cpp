// SPDX-License-Identifier: MIT
#include "settings.h"

#include "ini_file.h"

namespace {
const QString MainSection = QStringLiteral("Main");

QString ColumnKey(int column) {
    return QStringLiteral("Column%1").arg(column);
}
}  // namespace

Settings::Settings() {
    // The playing-time columns are narrower than the text columns.
    for (int column = 0; column < ColumnCount; ++column)
        columnWidths[column] = column < 13 ? 120 : 60;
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
    return ini->Save(path);
}

#pragma once

#include <QString>

// Where the settings file lives: the executable's path with its extension replaced by ".ini"
// (NOKU keeps NOKU.ini beside it) when the executable's folder can be written; otherwise the
// same file name in the per-user configuration folder.
QString SettingsFilePath();

// Points SettingsFilePath() at another file (tests); an empty path restores the default.
void SetSettingsFilePathOverride(const QString &path);

// The file name with the part from its last "." replaced by ".ini", or ".ini" appended when
// the name has no extension.
QString ChangeExtensionToIni(const QString &path);

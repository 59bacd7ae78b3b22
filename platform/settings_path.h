// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Where NOKU keeps its settings file, NOKU.ini:
// - a NOKU.ini beside the program when it already exists there and both it and its folder can
//   be written (a portable copy; NOKU never creates one there, so a program installed
//   system-wide leaves nothing beside itself);
// - otherwise "noku/NOKU.ini" in the user's configuration folder ($XDG_CONFIG_HOME, or
//   ~/.config when that is unset or not an absolute path).
// When the file in the configuration folder does not exist yet, the settings file that earlier
// versions kept in Qt's application configuration folder (~/.config/NOKU/NOKU.ini) is copied
// there once, so its keys carry over; the old file is left as it was.
QString SettingsFilePath();

// The same rules for a program at programFile, with configHome as the user's configuration
// folder and legacyFile as the place of the earlier versions' file.
QString SettingsFilePathFor(const QString &programFile, const QString &configHome,
                            const QString &legacyFile);

// Points SettingsFilePath() at another file (tests); an empty path restores the default.
void SetSettingsFilePathOverride(const QString &path);

// The file name with the part from its last "." replaced by ".ini", or ".ini" appended when
// the name has no extension.
QString ChangeExtensionToIni(const QString &path);

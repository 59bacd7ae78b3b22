// SPDX-License-Identifier: MIT
#include "settings_path.h"

#include "ini_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
QString &overridePath() {
    static QString path;
    return path;
}

#if defined(_WIN32)
// A file or folder this user may write (the read-only attribute and the access rights).
bool Writable(const QString &path) {
    return ::_waccess(reinterpret_cast<const wchar_t *>(path.utf16()), 2) == 0;
}

// The user's application data folder (%APPDATA%); its settings folder is "NOKU".
QString ConfigHome() {
    return QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
}
QString SettingsFolder() {
    return QStringLiteral("NOKU");
}
#else
bool Writable(const QString &path) {
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

QString SettingsFolder() {
    return QStringLiteral("noku");
}

// $XDG_CONFIG_HOME when it is an absolute path (the XDG rules ignore a relative one), else
// ~/.config.
QString ConfigHome() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}
#endif
}  // namespace

QString ChangeExtensionToIni(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return path.left(dot) + QStringLiteral(".ini");
    return path + QStringLiteral(".ini");
}

QString SettingsFilePathFor(const QString &programFile, const QString &configHome,
                            const QString &legacyFile) {
    // The settings are rewritten through a temporary file in the same folder, so a portable
    // copy needs its folder writable as well as itself.
    const QString beside = ChangeExtensionToIni(programFile);
    if (QFileInfo(beside).isFile() && Writable(beside) &&
        Writable(QFileInfo(beside).absolutePath()))
        return beside;
    const QString path =
        configHome + QLatin1Char('/') + SettingsFolder() + QStringLiteral("/NOKU.ini");
    if (!QFileInfo::exists(path) && QFileInfo(legacyFile).isFile()) {
        // The old file stays as it was; when the copy fails, the next start tries again.
        if (const std::optional<IniFile> old = IniFile::Load(legacyFile))
            old->Save(path);
    }
    return path;
}

QString SettingsFilePath() {
    if (!overridePath().isEmpty())
        return overridePath();
    const QString program = QCoreApplication::applicationFilePath();
    const QString legacy = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                           QLatin1Char('/') + QFileInfo(ChangeExtensionToIni(program)).fileName();
    return SettingsFilePathFor(program, ConfigHome(), legacy);
}

void SetSettingsFilePathOverride(const QString &path) {
    overridePath() = path;
}

#include "settings_path.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {
QString &overridePath() {
    static QString path;
    return path;
}
}  // namespace

QString ChangeExtensionToIni(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return path.left(dot) + QStringLiteral(".ini");
    return path + QStringLiteral(".ini");
}

QString SettingsFilePath() {
    if (!overridePath().isEmpty())
        return overridePath();
    const QString beside = ChangeExtensionToIni(QCoreApplication::applicationFilePath());
    const QFileInfo info(beside);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    if (::access(folder.constData(), W_OK) == 0)
        return beside;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QLatin1Char('/') +
           info.fileName();
}

void SetSettingsFilePathOverride(const QString &path) {
    overridePath() = path;
}

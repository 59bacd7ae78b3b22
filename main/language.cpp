// SPDX-License-Identifier: MIT
#include "language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <algorithm>

UiLanguage ChooseUiLanguage(const std::function<QByteArray(const char *)> &environment) {
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        QByteArray value = environment(name);
        // LANGUAGE lists languages in order of preference: the first one named counts.
        if (qstrcmp(name, "LANGUAGE") == 0) {
            const QList<QByteArray> entries = value.split(':');
            const auto named =
                std::find_if(entries.begin(), entries.end(),
                             [](const QByteArray &entry) { return !entry.isEmpty(); });
            value = named == entries.end() ? QByteArray() : *named;
        }
        if (value.isEmpty())
            continue;
        // "en", "en_US", "en_US.UTF-8", "en@quot": the language part before any territory,
        // code set or modifier.
        QByteArray part = value;
        for (const char separator : {'_', '.', '@'})
            if (const qsizetype at = part.indexOf(separator); at >= 0)
                part.truncate(at);
        return part == "en" ? UiLanguage::English : UiLanguage::Japanese;
    }
    return UiLanguage::Japanese;
}

UiLanguage UserUiLanguage() {
    return ChooseUiLanguage([](const char *name) { return qgetenv(name); });
}

bool UseUiLanguage(QCoreApplication &app, UiLanguage language) {
    SetUiLanguage(language);
    // The translators live as long as the process.
    static QTranslator translation;
    if (language == UiLanguage::English) {
        if (!translation.load(QStringLiteral(":/i18n/noku_en.qm")))
            return false;
        app.installTranslator(&translation);
        return true;
    }
    // Qt's own Japanese texts (the message boxes' buttons, the file dialogs) are optional: a
    // system without them shows Qt's English ones.
    if (translation.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translation);
    return true;
}

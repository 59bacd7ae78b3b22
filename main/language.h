// SPDX-License-Identifier: MIT
#pragma once

#include "interface_language.h"

#include <QByteArray>

#include <functional>

class QCoreApplication;

// The user's language as gettext finds it: the first non-empty of LANGUAGE (a colon list, its
// first entry counts), LC_ALL, LC_MESSAGES and LANG. English when that names English ("en",
// "en_US.UTF-8", "en_GB:ja"); Japanese for anything else, the C and POSIX locales included.
UiLanguage ChooseUiLanguage(const std::function<QByteArray(const char *)> &environment);

// The language of this process's environment.
UiLanguage UserUiLanguage();

// Makes the window speak `language`: English installs the program's English translation;
// Japanese (the program's own texts) installs Qt's Japanese translation of its own dialogs and
// buttons, where it is installed. Answers false when a translation that was needed could not
// be loaded.
bool UseUiLanguage(QCoreApplication &app, UiLanguage language);

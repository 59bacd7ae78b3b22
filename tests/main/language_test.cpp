// SPDX-License-Identifier: MIT
// Which language the window speaks, from the environment as gettext reads it.
#include "language.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

TEST(Language, FirstLanguageNamedDecides) {
    const UiLanguage en = UiLanguage::English, ja = UiLanguage::Japanese;
    const struct {
        std::map<std::string, QByteArray> environment;
        UiLanguage expected;
    } cases[] = {
        {{}, ja},
        {{{"LANG", "en_US.UTF-8"}}, en},
        {{{"LANG", "en"}}, en},
        {{{"LANG", "en_GB.ISO-8859-1@euro"}}, en},
        {{{"LANG", "ja_JP.UTF-8"}}, ja},
        {{{"LANG", "C.UTF-8"}}, ja},
        {{{"LANG", "C"}}, ja},
        {{{"LANG", "POSIX"}}, ja},
        {{{"LANG", "de_DE.UTF-8"}}, ja},
        // "eng" and "english" are not the code "en".
        {{{"LANG", "eng"}}, ja},
        // The order: LANGUAGE, LC_ALL, LC_MESSAGES, LANG; the first that is set and not empty.
        {{{"LC_ALL", "ja_JP.UTF-8"}, {"LANG", "en_US.UTF-8"}}, ja},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", "en_US.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, en},
        {{{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "en_US.UTF-8"}}, ja},
        {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, ja},
        {{{"LANGUAGE", "en_GB:ja"}, {"LC_ALL", "ja_JP.UTF-8"}}, en},
        {{{"LANGUAGE", "ja:en"}, {"LANG", "en_US.UTF-8"}}, ja},
        // Empty entries of LANGUAGE are skipped; an all-empty list is not set.
        {{{"LANGUAGE", ":en"}, {"LANG", "ja_JP.UTF-8"}}, en},
        {{{"LANGUAGE", ":"}, {"LANG", "en_US.UTF-8"}}, en},
    };
    for (const auto &c : cases) {
        std::string described;
        for (const auto &[name, value] : c.environment)
            described += name + "=" + value.toStdString() + " ";
        EXPECT_EQ(ChooseUiLanguage([&](const char *name) {
                      const auto found = c.environment.find(name);
                      return found == c.environment.end() ? QByteArray() : found->second;
                  }),
                  c.expected)
            << described;
    }
}

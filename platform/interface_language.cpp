// SPDX-License-Identifier: MIT
#include "interface_language.h"

namespace {
// A plain variable without locking; Japanese applies until SetUiLanguage is called.
UiLanguage language = UiLanguage::Japanese;
}

UiLanguage CurrentUiLanguage() {
    return language;
}

void SetUiLanguage(UiLanguage chosen) {
    language = chosen;
}

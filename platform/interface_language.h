// SPDX-License-Identifier: MIT
#pragma once

// The language the window speaks. Japanese texts are the program's own; English comes from
// the translation the start-up installs. Chosen once at start-up, before any window exists.
enum class UiLanguage { Japanese, English };

UiLanguage CurrentUiLanguage();
void SetUiLanguage(UiLanguage language);

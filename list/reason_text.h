// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <string_view>

// The window's words for a reason the file model still gives as an English sentence (a
// failure given as a code is worded by FailureWords): its known phrases and prefixes become
// Japanese; what follows a prefix that is not
// a known phrase (the system's words, already in the user's locale, or a path) is kept.
QString JapaneseReason(std::string_view reason);
QString JapaneseReason(const QString &reason);

// A reason in the window's language: Japanese as above, or in English the file model's own
// words as they are.
QString ReasonText(std::string_view reason);
QString ReasonText(const QString &reason);

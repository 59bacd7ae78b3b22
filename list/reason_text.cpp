// SPDX-License-Identifier: MIT
#include "reason_text.h"

#include "interface_language.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace {

// Puts the English reasons for file failures into Japanese unless the interface is in English. A
// reason is compared with the whole phrases first, then with the prefixes, whose rest may be
// translated in turn, and last with the patterns. Text that none of them knows comes back
// unchanged. The tables match exactly, so an English wording changed where it is produced must be
// changed here too.
struct Phrase {
    std::string_view english;
    const char *japanese;
};

// Whole reasons.
constexpr std::array WholePhrases{
    Phrase{"cannot open", "開けません"},
    Phrase{"cannot write", "書き込めません"},
    Phrase{"not an S98 file", "S98 ファイルではありません"},
    Phrase{"damaged S98 file", "S98 ファイルが壊れています"},
    Phrase{"tag block larger than 16 MiB", "タグが 16 MiB を超えています"},
    Phrase{"read-only file", "読み取り専用のファイルです"},
    Phrase{"file changed while it was being written", "書き込み中にファイルが変更されました"},
    Phrase{"file keeps being replaced", "ファイルが繰り返し置き換えられています"},
    Phrase{"file changed since it was loaded", "ファイルが読み込み後に変更されました"},
    Phrase{"file too large", "ファイルが大きすぎます"},
    Phrase{"the file was not loaded for writing", "書き込み用に読み込まれていないファイルです"},
    Phrase{"not a regular file", "通常のファイルではありません"},
    Phrase{"not a file", "通常のファイルではありません"},
    Phrase{"out of memory", "メモリが足りません"},
};

struct Prefix {
    std::string_view english;
    const char *japanese;
    bool restIsReason;  // false: the rest is a path, kept as it is
};

// Each prefix includes its colon and space, so a bare "cannot open" is left to the whole phrases.
constexpr std::array Prefixes{
    Prefix{"cannot open: ", "開けません: ", true},
    Prefix{"cannot read: ", "読めません: ", true},
    Prefix{"cannot write: ", "書き込めません: ", true},
    Prefix{"folder not writable: ", "フォルダーに書き込めません: ", true},
    Prefix{"link to a file of another owner: ", "別の所有者のファイルへのリンクです: ", false},
    Prefix{"an untrusted file has the backup name: ",
           "バックアップの名前に信頼できないファイルがあります: ", false},
};

// Reasons that carry a value; %1 takes the capture.
const std::array<std::pair<QRegularExpression, const char *>, 1> &Patterns() {
    // Built once, at the first call, so the expression is not compiled again for each reason.
    static const std::array<std::pair<QRegularExpression, const char *>, 1> patterns{{
        {QRegularExpression(QStringLiteral("^unsupported S98 version (.+)$")),
         "対応していない S98 のバージョンです: %1"},
    }};
    return patterns;
}

}  // namespace

// "cannot write: read-only file" matches no whole phrase; its prefix becomes "書き込めません: " and the
// rest, translated by a second call, "読み取り専用のファイルです". The calls end because each prefix taken off
// leaves a shorter text.
QString JapaneseReason(std::string_view reason) {
    for (const Phrase &phrase : WholePhrases)
        if (reason == phrase.english)
            return QString::fromUtf8(phrase.japanese);
    for (const Prefix &prefix : Prefixes)
        if (reason.starts_with(prefix.english)) {
            const std::string_view rest = reason.substr(prefix.english.size());
            return QString::fromUtf8(prefix.japanese) +
                   (prefix.restIsReason ? JapaneseReason(rest) : QString::fromUtf8(rest));
        }
    const QString text = QString::fromUtf8(reason);
    for (const auto &[expression, japanese] : Patterns())
        if (const QRegularExpressionMatch match = expression.match(text); match.hasMatch())
            return QString::fromUtf8(japanese).arg(match.captured(1));
    // Anything else is the system's words (in the user's locale) or a path.
    return text;
}

QString JapaneseReason(const QString &reason) {
    // The bytes need a name of their own: the view passed on points into them until the call
    // returns.
    const QByteArray bytes = reason.toUtf8();
    return JapaneseReason(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

QString ReasonText(std::string_view reason) {
    return CurrentUiLanguage() == UiLanguage::English ? QString::fromUtf8(reason)
                                                      : JapaneseReason(reason);
}

// In English the text is returned as it came, without a turn through UTF-8.
QString ReasonText(const QString &reason) {
    return CurrentUiLanguage() == UiLanguage::English ? reason : JapaneseReason(reason);
}

// SPDX-License-Identifier: MIT
#include "failure_words.h"

#include <QCoreApplication>

namespace {

// A text marked with QT_TRANSLATE_NOOP in this context, translated.
QString Words(const char *japanese) {
    // The Japanese literal is itself the lookup key: after a change of wording, translate finds no
    // entry and gives the Japanese back until the translations follow. Callers wrap the literal in
    // QT_TRANSLATE_NOOP because the translation tools cannot collect it from a variable.
    return QCoreApplication::translate("FailureWords", japanese);
}

// The size is passed along, so a zero byte inside the text does not cut it short. Bytes that are
// not UTF-8 come out as replacement characters, so the result is fit for showing but not for
// finding a file again.
QString Text(const std::string &text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Declared ahead because CauseWords and CodeWords call each other.
QString CodeWords(const Failure &failure, FailureCode code);

// What follows "開けません: " and the like: the cause's words, or the system's.
QString CauseWords(const Failure &failure) {
    // The same failure goes down with its cause as the code, so the cause's wording can use the
    // line, name and counts the failure carries. The cause must be a code whose own words show no
    // cause: CannotOpen as the cause of CannotOpen would call itself without end.
    return failure.cause == FailureCode::None ? Text(failure.system)
                                              : CodeWords(failure, failure.cause);
}

QString CodeWords(const Failure &failure, FailureCode code) {
    // No default case stands here, so a compiler that checks switches over an enum can point out a
    // code added without words.
    switch (code) {
        case FailureCode::None:
            return {};
        case FailureCode::CannotOpen:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "開けません: %1"))
                .arg(CauseWords(failure));
        case FailureCode::CannotRead:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "読めません: %1"))
                .arg(CauseWords(failure));
        case FailureCode::NotRegularFile:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "通常のファイルではありません"));
        case FailureCode::EmptyFile:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "空のファイルです"));
        case FailureCode::MalformedColumnNames:
            // Goes to CodeWords directly, without the fallback on the system's text that
            // CauseWords has: with a cause of None nothing follows the colon. MalformedLine does
            // the same.
            return Words(QT_TRANSLATE_NOOP("FailureWords", "不正な列名: %1"))
                .arg(CodeWords(failure, failure.cause));
        case FailureCode::MalformedLine:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "不正な行: %1"))
                .arg(CodeWords(failure, failure.cause));
        case FailureCode::UnterminatedQuote:
            return failure.line != 0
                       ? Words(
                             QT_TRANSLATE_NOOP("FailureWords", "引用符が %1 行目で閉じていません"))
                             .arg(failure.line)
                       : Words(QT_TRANSLATE_NOOP("FailureWords", "引用符が閉じていません"));
        case FailureCode::TextAfterQuote:
            return failure.line != 0
                       ? Words(QT_TRANSLATE_NOOP("FailureWords",
                                                 "%1 行目で閉じ引用符の後に文字があります"))
                             .arg(failure.line)
                       : Words(QT_TRANSLATE_NOOP("FailureWords", "閉じ引用符の後に文字があります"));
        case FailureCode::QuoteInUnquotedField:
            return failure.line != 0
                       ? Words(QT_TRANSLATE_NOOP(
                                   "FailureWords",
                                   "%1 行目で引用符で囲まれていない欄に引用符があります"))
                             .arg(failure.line)
                       : Words(QT_TRANSLATE_NOOP("FailureWords",
                                                 "引用符で囲まれていない欄に引用符があります"));
        case FailureCode::RecordTooLong:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "行が 16 MiB を超えています"));
        case FailureCode::FieldCount:
            // Each arg call fills the lowest numbered marker left, so the calls must follow the
            // numbers: count 5 and expected 7 give 欄が 5 個あります (列名は 7 個). A translation may still
            // place the markers in another order.
            return Words(QT_TRANSLATE_NOOP("FailureWords", "欄が %1 個あります (列名は %2 個)"))
                .arg(qulonglong(failure.count))
                .arg(qulonglong(failure.expected));
        case FailureCode::NoPathColumn:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "「path」列がありません"));
        case FailureCode::ColumnTwice:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "「%1」が 2 回以上あります"))
                .arg(Text(failure.name));
        case FailureCode::EmptyPath:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "パスが空です"));
        case FailureCode::PathHoldsZeroByte:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "パスにゼロのバイトがあります"));
        case FailureCode::UnknownCharset:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "不明な文字セットです: 「%1」"))
                .arg(Text(failure.name));
        case FailureCode::ValueHoldsZeroByte:
        case FailureCode::ValueNotUtf8: {
            // Both codes share what follows: when the failure names a field, its name and a colon
            // go in front, as in "title: " before the words; otherwise the words stand alone.
            const QString words =
                code == FailureCode::ValueHoldsZeroByte
                    ? Words(QT_TRANSLATE_NOOP("FailureWords", "ゼロのバイトがあります"))
                    : Words(QT_TRANSLATE_NOOP("FailureWords", "正しい UTF-8 ではありません"));
            return failure.field.empty() ? words
                                         : Text(failure.field) + QStringLiteral(": ") + words;
        }
        case FailureCode::EmptyPattern:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "パターンが空です"));
        case FailureCode::UnclosedPercent:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "「%」を閉じる「%」がありません"));
        case FailureCode::UnknownToken:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "不明なトークンです: 「%1」"))
                .arg(Text(failure.name));
        // Calls translate directly because Words hands over no third argument. That argument is
        // part of the lookup key and keeps this entry apart from the one for ColumnTwice.
        case FailureCode::TokenTwice:
            // The same Japanese as a column's, another English.
            return QCoreApplication::translate("FailureWords", "「%1」が 2 回以上あります",
                                               "a token of a pattern")
                .arg(Text(failure.name));
        case FailureCode::TokensTouch:
            // Both texts go in with one call, which fills the markers in a single pass. With two
            // calls, a "%2" inside the first text would be taken for the second marker, and a
            // pattern's tokens are written with percent signs.
            return Words(QT_TRANSLATE_NOOP("FailureWords", "%1 と %2 の間には文字が必要です"))
                .arg(Text(failure.name), Text(failure.other));
        case FailureCode::EmptyPatternPart:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "パターンの「/」の間が空です"));
        case FailureCode::AnyTokenInName:
            // No arg call follows, so the percent signs reach the window as they are.
            return Words(QT_TRANSLATE_NOOP("FailureWords", "%*% はファイル名に使えません"));
        case FailureCode::NameDoesNotMatch:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "名前がパターンに合いません"));
        case FailureCode::EmptyName:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "名前が空です"));
        case FailureCode::EmptyValue:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "空の値があります"));
        case FailureCode::NameTaken:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "その名前は既に使われています"));
        case FailureCode::NameClash:
            return Words(
                QT_TRANSLATE_NOOP("FailureWords", "その名前は同時に別のファイルに付けられます"));
        case FailureCode::CannotRename:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "名前を変えられません: %1"))
                .arg(Text(failure.system));
        case FailureCode::RenameWouldReplace:
            return Words(QT_TRANSLATE_NOOP("FailureWords",
                                           "名前を変えられません: このファイルシステムでは"
                                           "上書きの恐れなしに名前を変えられません"));
        case FailureCode::CannotWrite:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "書き込めません: %1"))
                .arg(CauseWords(failure));
        case FailureCode::EmptyFind:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "検索する文字列が空です"));
        case FailureCode::BadExpression:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "%1 (位置 %2)"))
                .arg(Text(failure.system))
                .arg(qulonglong(failure.count));
        case FailureCode::MissingGroup:
            // The Japanese is the same in both branches; the choice lets a translation tell one
            // group from several. count is the group asked for and expected is how many there are:
            // 3 and 2 give "$3: 式のグループは 2 個しかありません". An expected of 0 takes the wording for
            // several.
            return (failure.expected == 1
                        ? Words(QT_TRANSLATE_NOOP("FailureWords",
                                                  "$%1: 式のグループは %2 個しかありません"))
                        : QCoreApplication::translate("FailureWords",
                                                      "$%1: 式のグループは %2 個しかありません",
                                                      "several groups"))
                .arg(qulonglong(failure.count))
                .arg(qulonglong(failure.expected));
        case FailureCode::DollarWithoutDigit:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "「$」の後には数字か「$」が必要です"));
        case FailureCode::MatchFailed:
            return Text(failure.system);
        case FailureCode::UnreplaceableMatch:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "置き換えられない一致がありました"));
        case FailureCode::OutOfMemory:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "メモリが足りません"));
        case FailureCode::OddUtf16Length:
            return Words(
                QT_TRANSLATE_NOOP("FailureWords", "UTF-16 のテキストのバイト数が奇数です"));
        case FailureCode::LineHoldsZeroByte:
            // Unlike the quote failures, this has no wording for an unknown line: 0 would be shown
            // as a line number, so the failure must carry the line. The same holds for
            // LineNotUtf8.
            return Words(QT_TRANSLATE_NOOP("FailureWords", "%1 行目にゼロのバイトがあります"))
                .arg(qulonglong(failure.line));
        case FailureCode::LineNotUtf8:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "%1 行目が正しい UTF-8 ではありません"))
                .arg(qulonglong(failure.line));
        case FailureCode::SystemError:
            return Text(failure.system);
        case FailureCode::NotS98:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "S98 ファイルではありません"));
        case FailureCode::UnsupportedVersion:
            return Words(
                       QT_TRANSLATE_NOOP("FailureWords", "対応していない S98 のバージョンです: %1"))
                .arg(Text(failure.name));
        case FailureCode::Damaged:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "S98 ファイルが壊れています"));
        case FailureCode::TagTooLarge:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "タグが 16 MiB を超えています"));
        case FailureCode::FileTooLarge:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "ファイルが大きすぎます"));
        case FailureCode::NotLoadedForWriting:
            return Words(
                QT_TRANSLATE_NOOP("FailureWords", "書き込み用に読み込まれていないファイルです"));
        case FailureCode::ReadOnlyFile:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "読み取り専用のファイルです"));
        case FailureCode::ChangedWhileWriting:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "書き込み中にファイルが変更されました"));
        case FailureCode::KeepsBeingReplaced:
            return Words(
                QT_TRANSLATE_NOOP("FailureWords", "ファイルが繰り返し置き換えられています"));
        case FailureCode::FolderNotWritable:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "フォルダーに書き込めません: %1"))
                .arg(Text(failure.system));
        case FailureCode::UntrustedBackup:
            return Words(
                       QT_TRANSLATE_NOOP("FailureWords",
                                         "バックアップの名前に信頼できないファイルがあります: %1"))
                .arg(Text(failure.path));
        case FailureCode::OtherOwnersLink:
            return Words(
                       QT_TRANSLATE_NOOP("FailureWords", "別の所有者のファイルへのリンクです: %1"))
                .arg(Text(failure.path));
        case FailureCode::ChangedSinceLoad:
            return Words(QT_TRANSLATE_NOOP("FailureWords", "ファイルが読み込み後に変更されました"));
        case FailureCode::ChangedByAnotherProgram:
            return Words(QT_TRANSLATE_NOOP("FailureWords",
                                           "ファイルが読み込み後に別のプログラムで変更されました"));
        case FailureCode::NameDiffersOnlyInCase:
            return Words(QT_TRANSLATE_NOOP("FailureWords",
                                           "大文字と小文字だけが違う名前のファイルがあります"));
    }
    // Reached just for a value outside the listed codes, since every case above returns.
    return {};
}

}  // namespace

// Builds the message from the outside in: the wording of the code takes in that of the cause, and
// the note about kept contents comes last. Code None with nothing kept gives an empty string.
QString FailureWords(const Failure &failure) {
    QString words = CodeWords(failure, failure.code);
    // Added here and not in CodeWords, which also runs for the cause: there the note could land in
    // the middle of the message or appear twice. The leading space is part of the text, so a
    // translation can choose its own separator.
    if (!failure.keptIn.empty())
        words += Words(QT_TRANSLATE_NOOP("FailureWords", " (元の内容は %1 に残してあります)"))
                     .arg(Text(failure.keptIn));
    return words;
}

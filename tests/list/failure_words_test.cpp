// SPDX-License-Identifier: MIT
// The window's words for each failure code, in Japanese and in its English translation.
#include "failure_words.h"
#include "language.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

namespace {

// Each failure is built by hand with the details its message needs and paired with the exact
// Japanese words expected for it. The one test compares the whole table with what the window says,
// then switches the interface to English and compares the same failures with the text that
// `FailureText` gives. The Japanese is thus checked against literals and the English against
// another function, so a changed message has to be changed in both places. The order matters,
// because the switch to English is not taken back.
Failure Make(FailureCode code, FailureCode cause = FailureCode::None) {
    Failure failure;
    failure.code = code;
    failure.cause = cause;
    return failure;
}

// In the English pass `japanese` is no longer compared and serves only to name the failing case.
struct Case {
    Failure failure;
    const char *japanese;
};

// The table is built anew at each call. A cause is given in two ways: as a bare code to `Make`,
// for a malformed line or column names, or as a whole failure to `Because`, which keeps the
// cause's own details such as a path or a system text.
std::vector<Case> Cases() {
    using enum FailureCode;
    Failure open = Make(CannotOpen);
    open.system = "Permission denied";
    Failure read = Make(CannotRead);
    read.system = "Input/output error";
    Failure laterLine = Make(MalformedLine, TextAfterQuote);
    laterLine.line = 4;
    Failure unquoted = Make(MalformedColumnNames, QuoteInUnquotedField);
    unquoted.line = 2;
    Failure fields = Make(MalformedLine, FieldCount);
    // `count` is what was found and `expected` what the column names call for: 3 fields against 11
    // names.
    fields.count = 3;
    fields.expected = 11;
    Failure twice = Make(ColumnTwice);
    twice.name = "title";
    // A "%2" in a name is shown as it is.
    Failure charset = Make(UnknownCharset);
    // Texts put in one after another with QString::arg could take the "%2" of an inserted name for
    // a place to fill. This name would show that.
    charset.name = "x%2";
    Failure zero = Make(ValueHoldsZeroByte);
    // The field's name goes in front of the message, as in "comment: …", while `name` is quoted
    // within it.
    zero.field = "comment";
    Failure utf8 = Make(ValueNotUtf8);
    utf8.field = "title";
    Failure token = Make(UnknownToken);
    // The token is full of percent signs itself and must come out unchanged, like the character
    // set above.
    token.name = "%x%2";
    Failure tokenTwice = Make(TokenTwice);
    tokenTwice.name = "%title%";
    Failure expression = MakeFailure(BadExpression, "missing closing parenthesis");
    // For an expression `count` is the position of the error, shown as "(位置 3)" after the
    // library's own text.
    expression.count = 3;
    Failure oneGroup = Make(MissingGroup);
    // Here `count` is the group asked for and `expected` the number of groups the expression has:
    // "$2" with one group. The next failure has two groups, so that both a singular and a plural
    // are covered where a language tells them apart.
    oneGroup.count = 2;
    oneGroup.expected = 1;
    Failure groups = Make(MissingGroup);
    groups.count = 3;
    groups.expected = 2;
    Failure zeroLine = Make(LineHoldsZeroByte);
    zeroLine.line = 2;
    Failure utf8Line = Make(LineNotUtf8);
    utf8Line.line = 7;
    Failure touch = Make(TokensTouch);
    // `name` is the token on the left and `other` the one on the right; the message keeps this
    // order.
    touch.name = "%title%";
    touch.other = "%artist%";
    Failure version = Make(UnsupportedVersion);
    version.name = "0x01";
    // A path is shown as it is, a "%1" in it too.
    Failure untrusted = Make(UntrustedBackup);
    // The path is inserted under two layers of words, the refused write and its cause, and its
    // "%1" must survive both.
    untrusted.path = "/music/.%1.s98.noku-backup";
    Failure link = Make(OtherOwnersLink);
    link.path = "/music/other.s98";
    // `keptIn` is set on the outer failure, not on the cause. The words then end with a
    // parenthesis that tells where the former content is kept.
    Failure kept = Because(CannotWrite, MakeFailure(SystemError, "No space left on device"));
    kept.keptIn = "/music/.a.s98.noku-backup";
    // The list ends with a failure that has no code, whose words must be empty in both languages.
    return {
        {open, "開けません: Permission denied"},
        {read, "読めません: Input/output error"},
        {Make(NotRegularFile), "通常のファイルではありません"},
        {Make(EmptyFile), "空のファイルです"},
        {Make(MalformedColumnNames, UnterminatedQuote), "不正な列名: 引用符が閉じていません"},
        {unquoted, "不正な列名: 2 行目で引用符で囲まれていない欄に引用符があります"},
        {Make(MalformedLine, TextAfterQuote), "不正な行: 閉じ引用符の後に文字があります"},
        {laterLine, "不正な行: 4 行目で閉じ引用符の後に文字があります"},
        {Make(MalformedLine, RecordTooLong), "不正な行: 行が 16 MiB を超えています"},
        {fields, "不正な行: 欄が 3 個あります (列名は 11 個)"},
        {Make(NoPathColumn), "「path」列がありません"},
        {twice, "「title」が 2 回以上あります"},
        {Make(EmptyPath), "パスが空です"},
        {Make(PathHoldsZeroByte), "パスにゼロのバイトがあります"},
        {charset, "不明な文字セットです: 「x%2」"},
        {zero, "comment: ゼロのバイトがあります"},
        {utf8, "title: 正しい UTF-8 ではありません"},
        {Make(EmptyPattern), "パターンが空です"},
        {Make(UnclosedPercent), "「%」を閉じる「%」がありません"},
        {token, "不明なトークンです: 「%x%2」"},
        {tokenTwice, "「%title%」が 2 回以上あります"},
        {touch, "%title% と %artist% の間には文字が必要です"},
        {Make(EmptyPatternPart), "パターンの「/」の間が空です"},
        {Make(AnyTokenInName), "%*% はファイル名に使えません"},
        {Make(NameDoesNotMatch), "名前がパターンに合いません"},
        {Make(EmptyName), "名前が空です"},
        {Make(EmptyValue), "空の値があります"},
        {Make(NameTaken), "その名前は既に使われています"},
        {Make(NameClash), "その名前は同時に別のファイルに付けられます"},
        {MakeFailure(CannotRename, "Permission denied"), "名前を変えられません: Permission denied"},
        {Make(RenameWouldReplace),
         "名前を変えられません: このファイルシステムでは上書きの恐れなしに名前を変えられません"},
        {MakeFailure(CannotWrite, "No space left on device"),
         "書き込めません: No space left on device"},
        {Make(EmptyFind), "検索する文字列が空です"},
        {expression, "missing closing parenthesis (位置 3)"},
        {oneGroup, "$2: 式のグループは 1 個しかありません"},
        {groups, "$3: 式のグループは 2 個しかありません"},
        {Make(DollarWithoutDigit), "「$」の後には数字か「$」が必要です"},
        {MakeFailure(MatchFailed, "match limit exceeded"), "match limit exceeded"},
        {Make(UnreplaceableMatch), "置き換えられない一致がありました"},
        {Make(OutOfMemory), "メモリが足りません"},
        {Make(OddUtf16Length), "UTF-16 のテキストのバイト数が奇数です"},
        {zeroLine, "2 行目にゼロのバイトがあります"},
        {utf8Line, "7 行目が正しい UTF-8 ではありません"},
        {MakeFailure(SystemError, "Input/output error"), "Input/output error"},
        {Because(CannotOpen, MakeFailure(SystemError, "No such file or directory")),
         "開けません: No such file or directory"},
        {Because(CannotOpen, Make(NotRegularFile)), "開けません: 通常のファイルではありません"},
        {Make(NotS98), "S98 ファイルではありません"},
        {version, "対応していない S98 のバージョンです: 0x01"},
        {Make(Damaged), "S98 ファイルが壊れています"},
        {Because(CannotRead, Make(TagTooLarge)), "読めません: タグが 16 MiB を超えています"},
        {Because(CannotWrite, Make(TagTooLarge)), "書き込めません: タグが 16 MiB を超えています"},
        {Because(CannotWrite, Make(FileTooLarge)), "書き込めません: ファイルが大きすぎます"},
        {Because(CannotWrite, Make(NotLoadedForWriting)),
         "書き込めません: 書き込み用に読み込まれていないファイルです"},
        {Because(CannotWrite, Make(ReadOnlyFile)), "書き込めません: 読み取り専用のファイルです"},
        {Because(CannotWrite, Make(ChangedWhileWriting)),
         "書き込めません: 書き込み中にファイルが変更されました"},
        {Because(CannotOpen, Make(KeepsBeingReplaced)),
         "開けません: ファイルが繰り返し置き換えられています"},
        {Because(CannotWrite, MakeFailure(FolderNotWritable, "Read-only file system")),
         "書き込めません: フォルダーに書き込めません: Read-only file system"},
        {Because(CannotWrite, untrusted),
         "書き込めません: バックアップの名前に信頼できないファイルがあります: "
         "/music/.%1.s98.noku-backup"},
        {Because(CannotWrite, link),
         "書き込めません: 別の所有者のファイルへのリンクです: /music/other.s98"},
        // Two refusals that read nearly alike: a file that became a link since its load, and
        // a row whose changes cannot be joined with another program's.
        {Because(CannotWrite, Make(ChangedSinceLoad)),
         "書き込めません: ファイルが読み込み後に変更されました"},
        {Make(ChangedByAnotherProgram), "ファイルが読み込み後に別のプログラムで変更されました"},
        {Because(CannotWrite, Make(NameDiffersOnlyInCase)),
         "書き込めません: 大文字と小文字だけが違う名前のファイルがあります"},
        {kept,
         "書き込めません: No space left on device (元の内容は /music/.a.s98.noku-backup "
         "に残してあります)"},
        {Make(None), ""},
    };
}

// Japanese first, then English: the translation stays installed once it is.
TEST(FailureWords, JapaneseAndEnglishAsS98tagWordsIt) {
    // This pass needs the program's start language to be Japanese, so it has to run before a
    // translation is installed.
    for (const Case &c : Cases())
        EXPECT_EQ(FailureWords(c.failure), QString::fromUtf8(c.japanese)) << c.japanese;

    // An ASSERT, since without the translation each comparison below would set Japanese words
    // against English ones and bury the real cause.
    ASSERT_TRUE(UseUiLanguage(*QCoreApplication::instance(), UiLanguage::English));
    for (const Case &c : Cases())
        EXPECT_EQ(FailureWords(c.failure).toStdString(), FailureText(c.failure)) << c.japanese;
}

}  // namespace

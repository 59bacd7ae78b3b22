// SPDX-License-Identifier: MIT
// The rules of the tools for many tags at once: replace, format, tidy and the pasted list.
#include "tag_format.h"
#include "text_lines.h"
#include "text_replace.h"
#include "text_tidy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tests four text tools: find and replace, filling a format from tag values, tidying, and
// splitting pasted bytes into lines. Each test walks a table of inputs and expected results.
// Replacing and formatting work in two steps: Make or ParseTagFormat checks the request and
// returns nothing with a reason in a Failure, and Apply then runs on the text. Splitting reports
// its refusals in the same way, while tidying returns its result directly and has no error to
// give.
struct ReplaceCase {
    const char *find;
    const char *with;
    bool regex;
    bool ignoreCase;
    const char *text;
    const char *expected;
};

TEST(TextReplace, ReplacesEveryMatchAsTheTableSays) {
    // "aa" in "aaaaa" is found at 0 and 2, and since matches do not overlap the last letter stays:
    // "bba". "b*" also matches nothing at all: in "abc" it gives a "-" before "a", for the "b",
    // before "c" and at the end, hence "-a--c-". A group that took no part is empty, so "(a)|(b)"
    // with "<$2>" turns "a" into "<>". A "." takes a whole character, not one byte of it.
    const ReplaceCase cases[] = {
        // Plain text: taken as it stands, "$" and expression characters included.
        {"Stage", "Area", false, false, "Stage 1 / Stage 2", "Area 1 / Area 2"},
        {"a.c", "$1", false, false, "abc a.c", "abc $1"},
        {"stage", "Area", false, false, "Stage 1", "Stage 1"},
        {"stage", "Area", false, true, "STAGE 1 / Stage 2", "Area 1 / Area 2"},
        // Unicode case folding, not only ASCII: Greek, Cyrillic, full-width letters.
        {"σοφία", "x", false, true, "ΣΟΦΊΑ", "x"},
        {"москва", "M", false, true, "МОСКВА", "M"},
        {"ｐｃ", "PC", false, true, "ＰＣ－９８", "PC－９８"},
        {"曲", "歌", false, false, "曲名の曲", "歌名の歌"},
        {"aa", "b", false, false, "aaaaa", "bba"},
        // Expressions, groups and dollars.
        {"(\\d+)-(\\d+)", "$2-$1", true, false, "12-34 5-6", "34-12 6-5"},
        {"^(.*) \\((.*)\\)$", "$2: $1", true, false, "Opening (Ys)", "Ys: Opening"},
        {"\\d+", "[$0]", true, false, "a1b22", "a[1]b[22]"},
        {"x", "$$", true, false, "axb", "a$b"},
        {"(a)|(b)", "<$2>", true, false, "ab", "<><b>"},
        {"^", "> ", true, false, "line", "> line"},
        {"b*", "-", true, false, "abc", "-a--c-"},
        {"\\s+$", "", true, false, "Title   ", "Title"},
        {"(?i)TITLE", "t", true, false, "title Title", "t t"},
        {"ä", "ae", true, true, "ÄÖä", "aeÖae"},
        {"ソーサリアン", "Sorcerian", true, false, "ソーサリアン II", "Sorcerian II"},
        {".", "*", true, false, "曲a", "**"},
    };
    for (const ReplaceCase &c : cases) {
        Failure error;
        const auto replacer = TextReplacer::Make(c.find, c.with, {c.regex, c.ignoreCase}, error);
        // Stops the test on a refusal, as the next line uses the replacer.
        ASSERT_TRUE(replacer) << c.find << ": " << FailureText(error);
        EXPECT_EQ(replacer->Apply(c.text), c.expected) << c.find << " in " << c.text;
    }
}

TEST(TextReplace, RefusesBadExpressionsAndReplacementsWithTheReason) {
    struct Bad {
        const char *find;
        const char *with;
        bool regex;
        // Replacements are checked against the expression in Make, before any text is seen, so
        // "$2" with a single group fails at once. Offsets count from 0: "(ab" is reported at 3,
        // the end of the expression. Only a digit or a second "$" may follow a "$", which rules
        // out "${1}" as well as a "$" at the end.
        const char *error;
    } cases[] = {
        {"", "x", false, "the text to find is empty"},
        {"(ab", "x", true, "missing closing parenthesis at offset 3"},
        {"[a", "x", true, "missing terminating ] for character class at offset 2"},
        {"*a", "x", true, "quantifier does not follow a repeatable item at offset 0"},
        {"(a)", "$2", true, "$2: the expression has only 1 group"},
        {"a", "$1", true, "$1: the expression has only 0 groups"},
        {"a", "cost $", true, "\"$\" must be followed by a digit or \"$\""},
        {"a", "${1}", true, "\"$\" must be followed by a digit or \"$\""},
    };
    for (const Bad &c : cases) {
        Failure error;
        EXPECT_FALSE(TextReplacer::Make(c.find, c.with, {c.regex, false}, error)) << c.find;
        EXPECT_EQ(FailureText(error), c.error) << c.find;
    }
}

TEST(TextReplace, AnExpressionThatBacktracksWithoutEndFailsAndKeepsTheText) {
    Failure error;
    const auto replacer = TextReplacer::Make("(a+)+$", "x", {true, false}, error);
    ASSERT_TRUE(replacer);
    // The run of 40 letters can be divided between the inner and the outer "+" in 2^39 ways, and
    // the "b" makes each of them fail at "$".
    const std::string text = std::string(40, 'a') + "b";
    std::string out;
    EXPECT_FALSE(replacer->Apply(text, out, error));
    // out was empty before the call, so this shows that a failed Apply writes the unchanged input
    // to it.
    EXPECT_EQ(out, text);
    EXPECT_EQ(error.code, FailureCode::MatchFailed);
    EXPECT_NE(FailureText(error), "");
    // Text that is not UTF-8 is refused by the library rather than read past its sequences.
    EXPECT_FALSE(replacer->Apply("a\xFF", out, error));
    // out still held the 41 characters of the first call, so it must have been written again.
    EXPECT_EQ(out, "a\xFF");
}

TEST(TagFormat, FillsTokensAndNumbers) {
    // Artist, field 1, is left unset on purpose: "%artist%" must then give empty text and not an
    // error.
    TagTexts values;
    values[0] = "Opening";
    values[2] = "Ys";
    values[3] = "1987";
    // The width is a minimum filled up with zeros, so "%02n%" gives "01" for 1 but "100" for 100.
    // Tokens may touch here, as in "%title%%title%", because a format only writes text and never
    // has to find where a value ends.
    struct Case {
        const char *pattern;
        int64_t number;
        const char *expected;
    } cases[] = {
        {"%game% (%year%)", 1, "Ys (1987)"},
        {"%02n% %title%", 1, "01 Opening"},
        {"%02n% %title%", 10, "10 Opening"},
        {"%02n%", 100, "100"},
        {"%03n%-%n%", 7, "007-7"},
        {"%n%", 0, "0"},
        {"%title%%title%", 1, "OpeningOpening"},
        {"%artist%", 1, ""},
        {"no tokens", 5, "no tokens"},
        {"%09n%", 42, "000000042"},
    };
    for (const Case &c : cases) {
        Failure error;
        const auto format = ParseTagFormat(c.pattern, error);
        ASSERT_TRUE(format) << c.pattern << ": " << FailureText(error);
        EXPECT_EQ(format->Apply(values, c.number), c.expected) << c.pattern;
    }
}

TEST(TagFormat, RefusesUnknownTokensAndStrayPercentSigns) {
    // "%09n%" passes in the test above, while "%0n%" lacks the width digit and "%10n%" does not
    // begin with a zero. "%*%" is refused because there is no value it could write.
    struct Case {
        const char *pattern;
        const char *error;
    } cases[] = {
        {"", "empty pattern"},
        {"%titel%", "unknown token \"%titel%\""},
        {"%*%", "unknown token \"%*%\""},
        {"%0n%", "unknown token \"%0n%\""},
        {"%10n%", "unknown token \"%10n%\""},
        {"%Title%", "unknown token \"%Title%\""},
        {"100%", "\"%\" without a closing \"%\""},
        {"%%", "unknown token \"%%\""},
    };
    for (const Case &c : cases) {
        Failure error;
        EXPECT_FALSE(ParseTagFormat(c.pattern, error)) << c.pattern;
        EXPECT_EQ(FailureText(error), c.error) << c.pattern;
    }
}

TEST(TextTidy, EachOptionOnJapaneseAndLatinText) {
    using Case = TidyOptions::Case;
    // Starts from the default options and changes only what set names, so a row shows the effect
    // of that option alone.
    auto with = [](auto set) {
        TidyOptions options;
        set(options);
        return options;
    };
    // Full-width forms become ASCII, "Ａ" to "A" and "－" to "-", and the wide space becomes a plain
    // one. "Ⅱ" and half-width kana stay as they are.
    const TidyOptions narrow = with([](TidyOptions &o) { o.narrowAlnum = true; });
    // A half-width letter and the sound mark after it become one character, "ｶﾞ" to "ガ". Where no
    // joined letter exists, as for "ｱﾞ", the mark stays as its own full-width character.
    const TidyOptions wide = with([](TidyOptions &o) { o.wideKana = true; });
    // Works on each line, so "  one \n two  " loses the spaces around the newline too but keeps
    // the newline.
    const TidyOptions trim = with([](TidyOptions &o) { o.trim = true; });
    // A run shrinks to its first character: two wide spaces leave one wide space, and a space, tab
    // and space leave a plain space. Newlines are not part of a run.
    const TidyOptions squeeze = with([](TidyOptions &o) { o.squeezeSpaces = true; });
    // Accented letters change case as well, but full-width Latin letters do not.
    const TidyOptions upper = with([](TidyOptions &o) { o.letterCase = Case::Upper; });
    const TidyOptions lower = with([](TidyOptions &o) { o.letterCase = Case::Lower; });
    // Only the first letter of a word is raised and the rest is kept, so "mcDONALD" becomes
    // "McDONALD". A hyphen starts a new word and an apostrophe does not.
    const TidyOptions words = with([](TidyOptions &o) { o.letterCase = Case::Words; });
    // The order of the steps shows here: full-width "ｔｈｅ" has to be narrowed before the case step,
    // which would leave it alone, to come out as "The". A byte that is not UTF-8 is kept while the
    // text around it is tidied.
    const TidyOptions all = with([](TidyOptions &o) {
        o.narrowAlnum = o.wideKana = o.trim = o.squeezeSpaces = true;
        o.letterCase = Case::Words;
    });
    struct Row {
        const TidyOptions *options;
        const char *text;
        const char *expected;
    } rows[] = {
        {&narrow, "ＰＣ－９８", "PC-98"},
        {&narrow, "！～ＡＺａｚ０９", "!~AZaz09"},
        {&narrow, "Ｙｓ　Ⅱ", "Ys Ⅱ"},
        {&narrow, "ｶﾞ全角かな", "ｶﾞ全角かな"},
        {&wide, "ｿｰｻﾘｱﾝ", "ソーサリアン"},
        {&wide, "ｶﾞｷﾞｸﾞｹﾞｺﾞ", "ガギグゲゴ"},
        {&wide, "ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟﾊﾞ", "パピプペポバ"},
        {&wide, "ｳﾞｧｲｽ ﾜﾞ ｦﾞ", "ヴァイス ヷ ヺ"},
        {&wide, "ｱﾞ ﾟ ｶﾟ", "ア゛ ゜ カ゜"},
        {&wide, "｡｢｣､･ｯｬｭｮ", "。「」、・ッャュョ"},
        {&wide, "ﾃﾞｨｽｸ PC-98", "ディスク PC-98"},
        {&trim, " \t\u3000Title\u3000 ", "Title"},
        {&trim, "  one \n two  ", "one\ntwo"},
        {&trim, "   ", ""},
        {&squeeze, "a  b\u3000\u3000c \t d", "a b\u3000c d"},
        {&squeeze, "a\n\nb", "a\n\nb"},
        {&upper, "Opening theme ÿ é", "OPENING THEME Ÿ É"},
        {&upper, "ａｂｃ ｶﾅ かな", "ａｂｃ ｶﾅ かな"},
        {&lower, "OPENING Theme ÀÉ", "opening theme àé"},
        {&words, "the tower of druaga", "The Tower Of Druaga"},
        {&words, "don't stop-me now", "Don't Stop-Me Now"},
        {&words, "mcDONALD 2nd", "McDONALD 2nd"},
        {&words, "éte 曲a", "Éte 曲a"},
        {&all, "　ｿｰｻﾘｱﾝ　　ｔｈｅ ｍｅｇａ ", "ソーサリアン The Mega"},
        {&all, "bad\xFF bytes", "Bad\xFF Bytes"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(TidyText(row.text, *row.options), row.expected) << row.text;
}

TEST(TextLines, SplitsListsOfEveryKind) {
    // A final newline ends the last line and adds no empty one, so "\n" is one empty line and ""
    // is none. The byte order mark is dropped and selects the encoding: after FF FE the bytes F2
    // 66 are U+66F2, "曲". The UTF-16 rows pass a length, because their zero bytes would otherwise
    // end the string early.
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\ntwo\n", {"one", "two"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\n\nthree", {"one", "", "three"}},
        {"\n", {""}},
        {"\xEF\xBB\xBF曲\r\n歌", {"曲", "歌"}},
        {std::string("\xFF\xFE\xF2\x66\x0A\x00\x4C\x6B", 8), {"曲", "歌"}},
        {std::string("\xFE\xFF\x66\xF2\x00\x0D\x00\x0A\x6B\x4C", 10), {"曲", "歌"}},
    };
    for (const Case &c : cases) {
        Failure error;
        const auto lines = SplitTextLines(c.bytes, error);
        ASSERT_TRUE(lines) << FailureText(error);
        EXPECT_EQ(*lines, c.lines);
    }
    struct Bad {
        std::string bytes;
        const char *error;
    } bad[] = {
        {"ok\n\x82\xA0\n", "line 2 is not valid UTF-8"},
        {std::string("a\0b", 3), "line 1 holds a zero byte"},
        {"\xFF\xFE\x41", "the UTF-16 text has an odd number of bytes"},
    };
    for (const Bad &c : bad) {
        Failure error;
        EXPECT_FALSE(SplitTextLines(c.bytes, error));
        EXPECT_EQ(FailureText(error), c.error);
    }
}

}  // namespace

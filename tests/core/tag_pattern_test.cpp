// SPDX-License-Identifier: MIT
#include "tag_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

namespace {

// Tests the patterns that pull tag values out of a file's path. Parse turns pattern text into a
// TagPattern and records a refusal as a test failure, handing back an empty pattern so that the
// calling test goes on. Most matching tests pass that pattern to MatchTagsFromPath, whose
// NameMatch holds either the values found or an error. Tables pin exact results and error texts, a
// random test compares the matcher with std::regex, and the last test runs it on a very long name.
TagPattern Parse(std::string_view text, PatternUse use = PatternUse::TagsFromName) {
    Failure error;
    std::optional<TagPattern> pattern = ParseTagPattern(text, use, error);
    EXPECT_TRUE(pattern) << text << ": " << FailureText(error);
    return pattern.value_or(TagPattern{});
}

TEST(TagPattern, ParsesTokensAndLiteralText) {
    const TagPattern pattern = Parse("%game%/%*% - %title%");
    // A wrong count has to stop the test here, because the lines below index the pieces.
    ASSERT_EQ(pattern.pieces.size(), 5u);
    EXPECT_EQ(pattern.pieces[0].kind, PatternPiece::Kind::Field);
    EXPECT_EQ(pattern.pieces[0].field, 2);
    EXPECT_EQ(pattern.pieces[1].text, "/");
    EXPECT_EQ(pattern.pieces[2].kind, PatternPiece::Kind::AnyText);
    EXPECT_EQ(pattern.pieces[3].text, " - ");
    EXPECT_EQ(pattern.pieces[4].field, 0);
    EXPECT_EQ(pattern.SlashCount(), 1);
    EXPECT_TRUE(pattern.HasField(2));
    EXPECT_FALSE(pattern.HasField(1));

    // Every field's token, and a pattern of literal text only.
    EXPECT_EQ(Parse("%title%1%artist%2%game%3%year%4%genre%5%comment%6%copyright%7%s98by%8%"
                    "system%")
                  .pieces.size(),
              17u);
    EXPECT_EQ(Parse("Opening").pieces.size(), 1u);
}

TEST(TagPattern, RefusesBrokenPatternsWithOneLineSayingWhy) {
    struct Case {
        const char *pattern;
        PatternUse use;
        const char *error;
    };
    // The whole message is compared, so the table also fixes which problem is named when several
    // could be. In "100% %title" the first "%" pairs with the second, so the complaint is the
    // unknown token "% %" and not a missing "%". "%*% %title%%year%" breaks two rules for
    // NameFromTags, and the touching tokens are reported rather than "%*%".
    const Case cases[] = {
        {"", PatternUse::TagsFromName, "empty pattern"},
        {"100% %title", PatternUse::TagsFromName, "unknown token \"% %\""},
        {"%title", PatternUse::TagsFromName, "\"%\" without a closing \"%\""},
        {"%title% 50%", PatternUse::NameFromTags, "\"%\" without a closing \"%\""},
        {"%Title%", PatternUse::TagsFromName, "unknown token \"%Title%\""},
        {"%track% %title%", PatternUse::TagsFromName, "unknown token \"%track%\""},
        {"%%", PatternUse::TagsFromName, "unknown token \"%%\""},
        {"%title% - %title%", PatternUse::TagsFromName, "%title% appears more than once"},
        {"%*% - %*% %title%", PatternUse::TagsFromName, "%*% appears more than once"},
        {"%artist%%title%", PatternUse::TagsFromName,
         "%artist% and %title% need text between them"},
        {"%*% %title%%year%", PatternUse::NameFromTags,
         "%title% and %year% need text between them"},
        {"/%title%", PatternUse::TagsFromName, "empty part between \"/\" in the pattern"},
        {"%game%/", PatternUse::TagsFromName, "empty part between \"/\" in the pattern"},
        {"%game%//%title%", PatternUse::TagsFromName, "empty part between \"/\" in the pattern"},
        {"%*% %title%", PatternUse::NameFromTags, "%*% cannot name a file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        Failure error;
        EXPECT_FALSE(ParseTagPattern(c.pattern, c.use, error));
        EXPECT_EQ(FailureText(error), c.error);
    }
    // Each use's own rule does not apply to the other.
    Failure error;
    EXPECT_TRUE(ParseTagPattern("%*% %title%", PatternUse::TagsFromName, error));
    // The parts before and after the slashes are empty here, which the table above refuses for
    // TagsFromName.
    EXPECT_TRUE(ParseTagPattern("/%title%/", PatternUse::NameFromTags, error));
}

// The dot belongs to the extension and the case is kept. A name that starts with its only dot is
// all extension, unlike std::filesystem::path::extension(), which returns nothing for ".s98".
TEST(TagPattern, ExtensionIsFromTheLastDot) {
    EXPECT_EQ(FileExtension("03 Opening.s98"), ".s98");
    EXPECT_EQ(FileExtension("Song.v1.S98"), ".S98");
    EXPECT_EQ(FileExtension("Opening"), "");
    EXPECT_EQ(FileExtension(".s98"), ".s98");
    EXPECT_EQ(FileExtension("end."), ".");
}

// An empty list stands for "no match", so a pattern that matches without reading a field needs a
// list that is not empty. The "literal only" case uses field -1 for that.
struct MatchCase {
    const char *name;
    const char *pattern;
    const char *path;
    std::vector<std::pair<int, std::string>> values;  // field, value; empty: no match
};

TEST(TagPattern, MatchesTheEndOfThePathWithShortestTokens) {
    // The extension goes first, then as many path parts from the end are compared as the pattern
    // has. In "A - B - C" the artist stops at the first " - " and gives "A", which leaves "B - C"
    // for the title. The last literal must end the name: in "A (b) (c)" the title stops at the
    // first " (" and "%*%" runs on to the final ")". For the same reason "%title% x" fails on "a x
    // b".
    const MatchCase cases[] = {
        {"whole name", "%title%", "/m/03 Opening.s98", {{0, "03 Opening"}}},
        {"skipped text", "%*% %title%", "/m/03 Opening Theme.s98", {{0, "Opening Theme"}}},
        {"first token shortest",
         "%artist% - %title%",
         "/m/A - B - C.s98",
         {{1, "A"}, {0, "B - C"}}},
        {"later literal after a repeat", "%title% (%*%)", "/m/A (b) (c).s98", {{0, "A"}}},
        {"folder",
         "%game%/%*% %title%",
         "/music/Ys II/01 Palace of Destruction.s98",
         {{2, "Ys II"}, {0, "Palace of Destruction"}}},
        {"two folders",
         "%artist%/%game%/%title%",
         "/a/Falcom/Ys/01.s98",
         {{1, "Falcom"}, {2, "Ys"}, {0, "01"}}},
        {"repeated slashes are one", "%game%/%title%", "/a//Ys///01.s98", {{2, "Ys"}, {0, "01"}}},
        {"relative path", "%game%/%title%", "Ys/01.s98", {{2, "Ys"}, {0, "01"}}},
        {"only the last dot goes", "%title%", "/m/Song.v1.s98", {{0, "Song.v1"}}},
        {"no extension", "%title%", "/m/Opening", {{0, "Opening"}}},
        {"empty value", "%artist% - %title%", "/m/A - .s98", {{1, "A"}, {0, ""}}},
        {"japanese",
         "%*%_%title%（%artist%）",
         "/s98/イースⅡ/03_序曲（古代祐三）.S98",
         {{0, "序曲"}, {1, "古代祐三"}}},
        {"japanese folder",
         "%game%/%title%",
         "/s98/イースⅡ/オープニング.s98",
         {{2, "イースⅡ"}, {0, "オープニング"}}},
        {"literal only", "Opening", "/m/Opening.s98", {{-1, ""}}},
        {"literal only, other name", "Opening", "/m/Opening2.s98", {}},
        {"no separator", "%artist% - %title%", "/m/Opening.s98", {}},
        {"anchored at the start", "%title% x", "/m/a x b.s98", {}},
        {"too few parts", "%game%/%title%", "/Opening.s98", {}},
        {"literal folder differs", "Ys/%title%", "/m/Ys2/Opening.s98", {}},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        const NameMatch match = MatchTagsFromPath(Parse(c.pattern), c.path);
        if (c.values.empty()) {
            EXPECT_FALSE(match.matched);
            EXPECT_EQ(match.error.code, FailureCode::NameDoesNotMatch);
            continue;
        }
        ASSERT_TRUE(match.matched) << FailureText(match.error);
        TagValues expected;
        // Field -1 only marks a match without values, so it must not be used as an index.
        for (const auto &[field, value] : c.values)
            if (field >= 0)
                expected[field] = value;
        // Comparing the whole set also catches a value in a field that the pattern does not name.
        EXPECT_EQ(match.values, expected);
    }
}

TEST(TagPattern, ReportsValuesATagCannotHold) {
    struct Case {
        const char *pattern;
        std::string path;
        const char *error;
    };
    // The byte 0x93 cannot begin a UTF-8 sequence. The path fits the pattern's shape, yet the
    // folder's value is refused, and the good title "x" must be dropped with it.
    const Case cases[] = {
        {"%game%/%title%", "/m/\x93\xfa\x96\x7b/x.s98", "game: is not valid UTF-8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const NameMatch match = MatchTagsFromPath(Parse(c.pattern), c.path);
        EXPECT_FALSE(match.matched);
        EXPECT_EQ(FailureText(match.error), c.error);
        EXPECT_EQ(match.values, TagValues{});  // no half result
    }
    // Text that %*% skips is not kept, so it may hold anything.
    const NameMatch skipped = MatchTagsFromPath(Parse("%*% %title%"), "/m/\"\n\x93 X.s98");
    // "%*%" takes the quote, the newline and the stray byte up to the first space, so only "X" is
    // left for the title.
    ASSERT_TRUE(skipped.matched);
    EXPECT_EQ(skipped.values[0], "X");
}

// The matcher must agree with the lazy groups of a regular expression on every input.
TEST(TagPattern, AgreesWithLazyRegularExpressions) {
    // The fixed seed makes every run try the same cases, so a failure can be repeated.
    std::mt19937 random(12);
    // Gives 0 to n - 1. The raw generator output is fixed by the standard, while the results of
    // its distributions may differ between libraries.
    const auto pick = [&](int n) { return static_cast<int>(random() % n); };
    // Gives 0 to maxLength characters. None of the three is special in the expression as used
    // here, so literals need no escaping, and none is a dot, slash or "%" that would change the
    // extension, the path parts or the tokens. So small an alphabet makes literals turn up inside
    // values too.
    const auto randomText = [&](int maxLength) {
        std::string text;
        for (int i = pick(maxLength + 1); i > 0; --i)
            text += "ab-"[pick(3)];
        return text;
    };
    int matched = 0;
    for (int round = 0; round < 3000; ++round) {
        // Half the names are the pattern filled with random text, so they match in some way.
        const bool filled = pick(2) == 0;
        // The three strings grow side by side. Literals "a", "-" and "b" around two tokens give
        // "^a(.*?)-(.*?)b$", and the name gets the same literals with random text in place of the
        // tokens.
        std::string pattern, expression = "^", name;
        std::vector<int> fields;
        const int tokens = pick(4);
        for (int t = 0; t <= tokens; ++t) {
            std::string literal = randomText(2);
            // Tokens that touch are refused by the parser, so each literal after the first must
            // hold something.
            if (t > 0 && literal.empty())
                literal = "-";
            pattern += literal;
            expression += literal;
            name += literal;
            if (t == tokens)
                break;
            name += randomText(3);
            pattern.append("%").append(TagFieldNames[t]).append("%");
            expression += "(.*?)";
            fields.push_back(t);
        }
        expression += "$";
        // No tokens and an empty literal leave an empty pattern, which the parser refuses.
        if (pattern.empty())
            continue;
        if (!filled)
            name = randomText(10);
        SCOPED_TRACE(pattern + " on " + name);

        const NameMatch match = MatchTagsFromPath(Parse(pattern), "/f/" + name + ".s98");
        std::smatch groups;
        // The groups point into name, so name must stay unchanged until the loop below has read
        // them.
        const bool expected = std::regex_match(name, groups, std::regex(expression));
        ASSERT_EQ(match.matched, expected);
        matched += expected;
        // Group 0 is the whole match, so the value of the first token is in group 1.
        for (size_t i = 0; expected && i < fields.size(); ++i)
            EXPECT_EQ(match.values[fields[i]], groups[i + 1].str());
    }
    EXPECT_GT(matched, 1000);  // the random cases must exercise matches, not only failures
}

TEST(TagPattern, LongNamesDoNotMakeMatchingExplode) {
    // Backtracking over every split would take forever here; the matcher stays quadratic.
    const std::string name(20000, 'a');
    // The name has no "b", so no way of dividing the 20000 letters among the four tokens can
    // match.
    const NameMatch none =
        MatchTagsFromPath(Parse("%title%a%artist%a%game%a%year%b"), "/m/" + name + ".s98");
    EXPECT_FALSE(none.matched);
    const NameMatch last =
        MatchTagsFromPath(Parse("%title%a%artist%a%game%a%year%"), "/m/" + name + ".s98");
    ASSERT_TRUE(last.matched);
    // Title, artist and game each take nothing, and the three "a" literals use one letter each,
    // which leaves 19997 for the year.
    EXPECT_EQ(last.values[3]->size(), name.size() - 3);
}

}  // namespace

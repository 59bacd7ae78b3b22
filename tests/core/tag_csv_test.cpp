#include "tag_csv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::string_view Header =
    "path,charset,title,artist,game,year,genre,comment,copyright,s98by,system";

TagTexts AllTexts(std::string prefix) {
    TagTexts texts;
    for (int i = 0; i < TagTextFieldCount; ++i)
        texts[i] = prefix + std::to_string(i);
    return texts;
}

TagValues AsValues(const TagTexts &texts) {
    TagValues values;
    for (int i = 0; i < TagTextFieldCount; ++i)
        values[i] = texts[i];
    return values;
}

// The text with every LF turned into CR LF.
std::string WithCrLf(std::string_view text) {
    std::string result;
    for (char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

TEST(CharsetName, TakesEveryNameInAnyCase) {
    for (const char *name : {"ANSI", "ansi", "CP932", "cp932", "SJIS", "Shift_JIS", "SHIFT-JIS"})
        EXPECT_EQ(ParseCharsetName(name), TagCharset::Ansi) << name;
    for (const char *name : {"UTF-8", "utf-8", "UTF8", "Utf8"})
        EXPECT_EQ(ParseCharsetName(name), TagCharset::Utf8) << name;
    for (const char *name : {"", "UTF-16", "ANSI ", "932", "shift jis"})
        EXPECT_EQ(ParseCharsetName(name), std::nullopt) << name;
    EXPECT_EQ(CharsetName(TagCharset::Ansi), "ANSI");
    EXPECT_EQ(CharsetName(TagCharset::Utf8), "UTF-8");
}

TEST(TagCsv, WritesBomCrLfAndQuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(TagCsvHeader(), "\xEF\xBB\xBF" + std::string(Header) + "\r\n");

    TagTexts texts;
    texts[0] = "a,b";
    texts[1] = "say \"hi\"";
    texts[2] = "イース";
    texts[5] = "one\r\ntwo";
    texts[6] = "lf\nonly";
    EXPECT_EQ(
        TagCsvLine("/m/x.s98", TagCharset::Utf8, texts),
        "/m/x.s98,UTF-8,\"a,b\",\"say \"\"hi\"\"\",イース,,,\"one\r\ntwo\",\"lf\nonly\",,\r\n");
    EXPECT_EQ(TagCsvLine("/m/\"q\".s98", std::nullopt, TagTexts{}),
              "\"/m/\"\"q\"\".s98\",,,,,,,,,,\r\n");
    EXPECT_EQ(TagCsvLine("/m/y.s98", TagCharset::Ansi, TagTexts{}), "/m/y.s98,ANSI,,,,,,,,,\r\n");
}

TEST(TagCsv, ReadsBackWhatItWrote) {
    struct File {
        std::string path;
        std::optional<TagCharset> charset;
        TagTexts texts;
    };
    TagTexts tricky = AllTexts("v");
    tricky[0] = "Opening, Theme";  // a tag holds no double quote, but a path may
    tricky[1] = "古代祐三";
    tricky[2] = "イースⅡ";
    tricky[4] = " spaced ";
    const File files[] = {
        {"/m/a.s98", TagCharset::Ansi, AllTexts("a")},
        {"/m/comma, \"quote\"\nline.s98", TagCharset::Utf8, tricky},
        {"/m/イース/序曲.s98", std::nullopt, TagTexts{}},
    };
    std::string csv = TagCsvHeader();
    for (const File &file : files)
        csv += TagCsvLine(file.path, file.charset, file.texts);

    const TagCsv read = ReadTagCsv(csv);
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.records.size(), 3u);
    const size_t lines[] = {2, 3, 5};  // the second record's path spans two lines
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TagCsvRecord &record = read.records[i];
        EXPECT_EQ(record.error, "");
        EXPECT_EQ(record.line, lines[i]);
        EXPECT_EQ(record.path, files[i].path);
        EXPECT_EQ(record.charset, files[i].charset);
        EXPECT_EQ(record.values, AsValues(files[i].texts));
    }
}

TEST(TagCsv, TakesBomOrNotLfOrCrLfAndColumnsInAnyOrderAndCase) {
    const std::string body =
        "Title,NOTE,PATH,CharSet\n"
        "Opening,ignored,/m/a.s98,utf8\n"
        "\n"
        "two,\"a note\non two lines\",/m/b.s98,\n"
        ",,,\n"
        "序曲,,/m/c.s98,sjis\n";
    for (const std::string &text :
         {body, "\xEF\xBB\xBF" + body, WithCrLf(body), "\xEF\xBB\xBF" + WithCrLf(body)}) {
        SCOPED_TRACE(text);
        const TagCsv read = ReadTagCsv(text);
        ASSERT_EQ(read.error, "");
        ASSERT_EQ(read.records.size(), 3u);

        const TagCsvRecord &a = read.records[0];
        EXPECT_EQ(a.line, 2u);
        EXPECT_EQ(a.path, "/m/a.s98");
        EXPECT_EQ(a.charset, TagCharset::Utf8);
        TagValues onlyTitle;
        onlyTitle[0] = "Opening";
        EXPECT_EQ(a.values, onlyTitle);  // absent columns give no value

        const TagCsvRecord &b = read.records[1];
        EXPECT_EQ(b.line, 4u);
        EXPECT_EQ(b.path, "/m/b.s98");
        EXPECT_EQ(b.charset, std::nullopt);  // an empty cell leaves the character set

        const TagCsvRecord &c = read.records[2];
        EXPECT_EQ(c.line, 7u);
        EXPECT_EQ(c.path, "/m/c.s98");
        EXPECT_EQ(c.charset, TagCharset::Ansi);
        EXPECT_EQ(c.values[0], "序曲");
    }
}

TEST(TagCsv, ReportsBadRecordsByLineAndGoesOn) {
    const std::string text = std::string(Header) +
                             "\n"
                             "/m/1.s98,,\"unterminated,,,,,,,,\n"
                             "/m/2.s98,,ok,,,,,,,,\n"
                             "/m/3.s98,,\"closed\"x,,,,,,,,\n"
                             "/m/4.s98,,in\"side,,,,,,,,\n"
                             "/m/5.s98,,short\n"
                             "/m/6.s98,,long,,,,,,,,,\n"
                             ",ANSI,no path,,,,,,,,\n"
                             "/m/8.s98,EUC-JP,,,,,,,,,\n"
                             "/m/9.s98,,,,,,,\"a\rb\",,,\n"
                             "/m/10.s98,,\x93\xfa\x96\x7b,,,,,,,,\n"
                             "\"/m/\"\"11\"\".s98\",,ok,,,,,,,,\n"
                             "/m/12.s98,,\"a\nb\",,,,,,,,\n" +
                             std::string("/m/x.s98\0/m/14.s98,,,,,,,,,,\n", 29);
    const TagCsv read = ReadTagCsv(text);
    ASSERT_EQ(read.error, "");
    const std::pair<size_t, std::string> expected[] = {
        {2, "malformed line: text after a closing quote on line 4"},
        {3, ""},
        {4, "malformed line: text after a closing quote"},
        {5, "malformed line: quote inside an unquoted field"},
        {6, "malformed line: 3 fields where the header has 11"},
        {7, "malformed line: 12 fields where the header has 11"},
        {8, "empty path"},
        {9, "unknown character set \"EUC-JP\""},
        {10, ""},  // a carriage return is dropped when the value is written
        {11, "title: is not valid UTF-8"},  // e.g. saved in Shift_JIS by a spreadsheet
        {12, ""},
        {13, ""},
        {15, "path holds a zero byte"},
    };
    ASSERT_EQ(read.records.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.records[i].line, expected[i].first);
        EXPECT_EQ(read.records[i].error, expected[i].second);
    }
    EXPECT_EQ(read.records[1].values[0], "ok");
    EXPECT_EQ(read.records[10].path, "/m/\"11\".s98");
    EXPECT_EQ(read.records[11].values[0], "a\nb");  // a value of two lines

    // An unterminated quote runs to the end of the file: the lines after its first are read.
    const TagCsv swallowed =
        ReadTagCsv("path,title\n/m/1.s98,\"open\n/m/2.s98,two\n/m/3.s98,three\n");
    ASSERT_EQ(swallowed.records.size(), 3u);
    EXPECT_EQ(swallowed.records[0].line, 2u);
    EXPECT_EQ(swallowed.records[0].error, "malformed line: unterminated quote");
    EXPECT_EQ(swallowed.records[1].path, "/m/2.s98");
    EXPECT_EQ(swallowed.records[2].values[0], "three");
}

TEST(TagCsv, RefusesFilesWithoutUsableColumnNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "empty file"},
        {"\xEF\xBB\xBF", "empty file"},
        {"title,artist\r\nx,y\r\n", "no \"path\" column"},
        {"path,Title,TITLE\n", "column \"title\" appears more than once"},
        {"path,\"title\n", "malformed column names: unterminated quote"},
    };
    for (const auto &[text, error] : cases) {
        SCOPED_TRACE(text);
        const TagCsv read = ReadTagCsv(text);
        EXPECT_EQ(read.error, error);
        EXPECT_TRUE(read.records.empty());
    }
    // Unknown columns may repeat; a header alone is a file without records.
    const TagCsv headerOnly = ReadTagCsv("note,path,note\n");
    EXPECT_EQ(headerOnly.error, "");
    EXPECT_TRUE(headerOnly.records.empty());
}

}  // namespace

// SPDX-License-Identifier: MIT
#include "tag_csv.h"

#include "codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how tags are written to CSV and read back, and how damaged CSV is reported. TagCsvHeader
// and TagCsvLine produce the text; ReadTagCsv returns all records at once, while TagCsvReader
// hands them out one by one through Next. Failures come at two levels: an error in the column
// names leaves the file without records, and an error in a record is kept in that record while
// reading goes on. Each record carries the number of the line it starts on, so many cases depend
// on exactly how lines are counted.
constexpr std::string_view Header =
    "path,charset,title,artist,game,year,genre,comment,copyright,s98by,system";

// Gives each field its own text, "a0", "a1" and so on for the prefix "a", so that two swapped
// columns cannot go unnoticed.
TagTexts AllTexts(std::string prefix) {
    TagTexts texts;
    for (int i = 0; i < TagTextFieldCount; ++i)
        texts[i] = prefix + std::to_string(i);
    return texts;
}

// Gives every field a value, even an empty one. A file with all columns reads back like this: an
// empty cell is an empty value, and only a missing column leaves a field without one.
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
        // Line feeds inside quoted cells are changed too, so the line numbers of the records stay
        // the same.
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
    // The name must match as a whole: "ANSI " fails because spaces are not trimmed.
    for (const char *name : {"", "UTF-16", "ANSI ", "932", "shift jis"})
        EXPECT_EQ(ParseCharsetName(name), std::nullopt) << name;
    EXPECT_EQ(CharsetName(TagCharset::Ansi), "ANSI");
    EXPECT_EQ(CharsetName(TagCharset::Utf8), "UTF-8");
}

TEST(TagCsv, WritesBomCrLfAndQuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(TagCsvHeader(), "\xEF\xBB\xBF" + std::string(Header) + "\r\n");

    // A cell is quoted for a comma, a double quote or a line break, and quotes inside it are
    // doubled. Line breaks in a value are written as they are, so the lone line feed in field 6
    // stays one although the record ends in CR LF.
    TagTexts texts;
    texts[0] = "a,b";
    texts[1] = "say \"hi\"";
    texts[2] = "イース";
    texts[5] = "one\r\ntwo";
    texts[6] = "lf\nonly";
    EXPECT_EQ(
        TagCsvLine("/m/x.s98", TagCharset::Utf8, texts),
        "/m/x.s98,UTF-8,\"a,b\",\"say \"\"hi\"\"\",イース,,,\"one\r\ntwo\",\"lf\nonly\",,\r\n");
    // Without a character set the cell is left empty, but its comma stays: 11 columns always need
    // 10 commas.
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
    // Spaces at both ends must survive, as neither the writer nor the reader trims a cell.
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
    // A failure that is not set gives an empty text; comparing texts prints the reason when the
    // test fails.
    ASSERT_EQ(FailureText(read.error), "");
    ASSERT_EQ(read.records.size(), 3u);
    const size_t lines[] = {2, 3, 5};  // the second record's path spans two lines
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TagCsvRecord &record = read.records[i];
        EXPECT_EQ(FailureText(record.error), "");
        EXPECT_EQ(record.line, lines[i]);
        EXPECT_EQ(record.path, files[i].path);
        EXPECT_EQ(record.charset, files[i].charset);
        // The file without any tag text must come back with every field set to an empty value, not
        // with fields missing.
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
        ASSERT_EQ(FailureText(read.error), "");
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
    ASSERT_EQ(FailureText(read.error), "");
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
    // Asserted because the loop and the checks below index the records by position.
    ASSERT_EQ(read.records.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.records[i].line, expected[i].first);
        EXPECT_EQ(FailureText(read.records[i].error), expected[i].second);
    }
    EXPECT_EQ(read.records[1].values[0], "ok");
    EXPECT_EQ(read.records[10].path, "/m/\"11\".s98");
    EXPECT_EQ(read.records[11].values[0], "a\nb");  // a value of two lines

    // An unterminated quote runs to the end of the file: the lines after its first are read.
    const TagCsv swallowed =
        ReadTagCsv("path,title\n/m/1.s98,\"open\n/m/2.s98,two\n/m/3.s98,three\n");
    // The open quote consumes all the text that is left before the error is known, so the reader
    // has to go back to the line after the record's first one.
    ASSERT_EQ(swallowed.records.size(), 3u);
    EXPECT_EQ(swallowed.records[0].line, 2u);
    EXPECT_EQ(FailureText(swallowed.records[0].error), "malformed line: unterminated quote");
    EXPECT_EQ(swallowed.records[1].path, "/m/2.s98");
    EXPECT_EQ(swallowed.records[2].values[0], "three");
}

TEST(TagCsv, RefusesFilesWithoutUsableColumnNames) {
    // A mark without text behind it counts as an empty file. The repeated column is reported as
    // "title" although it was spelled in two ways, since column names are matched in any case.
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
        EXPECT_EQ(FailureText(read.error), error);
        EXPECT_TRUE(read.records.empty());
    }
    // Unknown columns may repeat; a header alone is a file without records.
    const TagCsv headerOnly = ReadTagCsv("note,path,note\n");
    EXPECT_EQ(FailureText(headerOnly.error), "");
    EXPECT_TRUE(headerOnly.records.empty());
}

TEST(TagCsv, FormulasLeaveAsTextAndComeBackUnchanged) {
    // Each value and what its CSV cell holds; the cell read back gives the value again.
    const std::pair<std::string, std::string> cases[] = {
        {"=1+1", "'=1+1"},
        {"@SUM(1+1)", "'@SUM(1+1)"},
        {"+1", "'+1"},
        {"-1+1", "'-1+1"},
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"\tx", "'\tx"},
        {"'quoted", "''quoted"},
        {"''", "'''"},
        {"a=b", "a=b"},
        {"", ""},
    };
    for (const auto &[value, cell] : cases) {
        SCOPED_TRACE(value);
        TagTexts texts;
        texts[0] = value;
        const std::string line = TagCsvLine("/m/a.s98", std::nullopt, texts);
        EXPECT_EQ(line, "/m/a.s98,," + cell + ",,,,,,,,\r\n");
        const TagCsv read = ReadTagCsv(TagCsvHeader() + line);
        ASSERT_EQ(read.records.size(), 1u);
        EXPECT_EQ(read.records[0].values[0], value);
    }
    // A "'" typed before text that needs none stays.
    const TagCsv typed = ReadTagCsv("path,title\n/m/a.s98,'abc\n");
    ASSERT_EQ(typed.records.size(), 1u);
    EXPECT_EQ(typed.records[0].values[0], "'abc");
}

// A long file: each record a quoted path with doubled quotes, a quoted title with a comma,
// and an artist.
// Empty lines after the column names (skipped) move every record by `shift` lines.
std::string ManyRecords(std::size_t count, std::size_t shift, std::string_view eol,
                        std::vector<TagTexts> &texts) {
    // The texts are appended to the caller's list in the order of the records, so texts[i] is what
    // record i must read back as.
    std::string csv = "path,title,artist" + std::string(eol);
    for (std::size_t i = 0; i < shift; ++i)
        csv += eol;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        TagTexts t;
        // The run of x grows from 0 to 96 and starts again, which varies the record lengths and so
        // the places where the reader's parts end within a record.
        t[0] = "Title " + number + ", " + std::string(i % 97, 'x');
        // Every third artist is empty; the others begin with a character of several bytes, which
        // the end of a part may split.
        t[1] = i % 3 == 0 ? "" : "曲" + number;
        texts.push_back(t);
        csv += "\"/m/\"\"" + number + "\"\".s98\",\"Title " + number + ", " +
               std::string(i % 97, 'x') + "\"," + t[1] + std::string(eol);
    }
    return csv;
}

std::string Utf16(std::string_view utf8, bool littleEndian) {
    // The byte-order mark tells the reader which order follows: FF FE for little-endian, FE FF for
    // big-endian.
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : Utf8ToUtf16(utf8)) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        // The braces make a string of exactly these two characters. This matters for ASCII text,
        // whose high byte is zero and would end a C string.
        bytes += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

TEST(TagCsv, ReadsLongFilesInAnyLineEndsAndUtf16) {
    // A lone carriage return has to work as a line end as well.
    for (const std::string_view eol : {"\n", "\r\n", "\r"}) {
        // The file is read in parts of 64 KiB: empty lines move where the parts end.
        for (const std::size_t shift : {0, 1, 7}) {
            std::vector<TagTexts> texts;
            const std::string csv = ManyRecords(3000, shift, eol, texts);
            for (const std::string &text :
                 {csv, "\xEF\xBB\xBF" + csv, Utf16(csv, true), Utf16(csv, false)}) {
                SCOPED_TRACE(testing::Message()
                             << eol.size() << " " << text.size() << " " << shift);
                // The reader is used directly here, so the records are checked as they arrive and
                // not after the whole file is read.
                TagCsvReader reader(text);
                ASSERT_FALSE(reader.HeaderError().Failed());
                // Reused for every call of Next, so a value left over from the record before would
                // fail the comparisons.
                TagCsvRecord record;
                std::size_t count = 0;
                while (reader.Next(record)) {
                    // Stops before texts[count] is read out of range if the reader returns more
                    // records than were written.
                    ASSERT_LT(count, texts.size());
                    ASSERT_EQ(FailureText(record.error), "") << count;
                    EXPECT_EQ(record.path, "/m/\"" + std::to_string(count) + "\".s98");
                    EXPECT_EQ(record.values[0], texts[count][0]);
                    EXPECT_EQ(record.values[1], texts[count][1]);
                    EXPECT_EQ(record.line, count + 2 + shift);
                    ++count;
                }
                // Next also ends the loop if it stops too early, which only this count reveals.
                EXPECT_EQ(count, texts.size());
            }
        }
    }
}

TEST(TagCsv, RecordsLongerThanTheLimitAreRefusedAndReadingGoesOn) {
    // 17 MiB, just above the limit of 16 MiB for one record.
    const std::string huge(17 << 20, 'a');
    const std::string text =
        "path,title\n/m/1.s98,\"" + huge + "\n/m/2.s98,two\n/m/3.s98," + huge + "\n/m/4.s98,four\n";
    const TagCsv read = ReadTagCsv(text);
    ASSERT_EQ(FailureText(read.error), "");
    ASSERT_EQ(read.records.size(), 4u);
    EXPECT_EQ(FailureText(read.records[0].error), "malformed line: record longer than 16 MiB");
    EXPECT_EQ(read.records[1].values[0], "two");
    EXPECT_EQ(read.records[1].line, 3u);
    EXPECT_EQ(FailureText(read.records[2].error), "malformed line: record longer than 16 MiB");
    EXPECT_EQ(read.records[3].values[0], "four");
    EXPECT_EQ(read.records[3].line, 5u);
}

}  // namespace

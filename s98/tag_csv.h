// SPDX-License-Identifier: MIT
#pragma once

#include "charset_name.h"
#include "tag_text.h"

#include "failure.h"
#include "file_io.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The spreadsheet round trip: a CSV file in UTF-8 with one line per S98 file. The columns are
// path, charset and the nine fields; fields are quoted as RFC 4180 says. Tag values come from
// downloaded files, so a value that a spreadsheet would take as a formula (one that begins
// with "=", "+", "-", "@", a tab, a CR or "'") is written with a "'" in front, and reading
// takes one leading "'" away when what follows begins with one of those characters.

// The start of a CSV file: the UTF-8 byte-order mark, then the column names
// "path,charset,title,artist,game,year,genre,comment,copyright,s98by,system" and CR LF.
std::string TagCsvHeader();

// One line of the CSV file, CR LF at its end: the path (raw bytes, written as they are), the
// character set ("ANSI", "UTF-8", or empty for a file without a tag) and the nine texts. A
// field that holds a comma, a double quote, a CR or an LF is put in double quotes, its double
// quotes doubled; so a value of several lines is one field holding line feeds.
std::string TagCsvLine(std::string_view path, std::optional<TagCharset> charset,
                       const TagTexts &texts);

// One record (one file) of a CSV file as read.
struct TagCsvRecord {
    std::size_t line = 0;  // the line the record starts on; the column names are line 1
    // None when the record can be used; else why not, and only `line` is set:
    //   MalformedLine, its cause UnterminatedQuote, TextAfterQuote or QuoteInUnquotedField
    //     (the last two with the line the fault lies on when it is a later line than the
    //     start), RecordTooLong or FieldCount;
    //   EmptyPath, PathHoldsZeroByte, UnknownCharset (the cell in `name`);
    //   a value a tag cannot hold, with its field (see TagValueProblem).
    Failure error;
    std::string path;                   // the path cell's bytes, never empty
    std::optional<TagCharset> charset;  // from a non-empty charset cell; none: leave it as is
    TagValues values;                   // the cells of the field columns the file has
};

// A CSV file as read.
struct TagCsv {
    // None when the column names could be read; else why not and there are no records:
    // EmptyFile, MalformedColumnNames (with its cause, as a record's), NoPathColumn or
    // ColumnTwice (the column in `name`).
    Failure error;
    std::vector<TagCsvRecord> records;  // in file order, refused records included
};

// Reads a CSV file. The text is UTF-8, its byte-order mark optional, or UTF-16 after its
// byte-order mark (FF FE or FE FF); lines end in CR LF or LF or, when the first line ends in
// a CR alone, in CR; a quoted field may hold commas, doubled quotes and line ends. The first line
// names the columns in any case and any order: "path" is required, "charset" and the nine field
// names are optional, any other column is ignored. Empty lines, and lines whose every cell is empty
// (spreadsheets write them), are skipped. A malformed record is reported at the line it starts on,
// and reading goes on from the line after that one; a record with a wrong number of fields is
// reported and reading goes on after it. A record that does not end within 16 MiB is
// refused ("malformed line: record longer than 16 MiB") in the same way.
TagCsv ReadTagCsv(std::string_view text);

// Reads a CSV file as ReadTagCsv does, one record at a time, so that the memory it takes
// grows with the longest record, not with the file.
class TagCsvReader {
  public:
    // From text held in memory, or from an open file (see OpenTagCsv), which stays open.
    explicit TagCsvReader(std::string_view text);
    explicit TagCsvReader(FileHandle fd);
    ~TagCsvReader();
    TagCsvReader(const TagCsvReader &) = delete;
    TagCsvReader &operator=(const TagCsvReader &) = delete;

    // None when the column names could be read; else why not, as TagCsv::error, or
    // CannotRead with the system's words. Then there are no records.
    const Failure &HeaderError() const;
    // The next record; false at the end of the file or when reading failed (ReadError).
    bool Next(TagCsvRecord &record);
    const Failure &ReadError() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Opens a CSV file for reading: anything but a regular file is refused (NotRegularFile);
// else CannotOpen with the system's words. Returns the descriptor or NoFile.
FileHandle OpenTagCsv(const std::string &path, Failure &failure);

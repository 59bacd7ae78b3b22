// SPDX-License-Identifier: MIT
#pragma once

#include "charset_name.h"
#include "filelist_model.h"
#include "tag_text.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

// Bulk work on the list's rows: the texts that names and the CSV are made from, and setting
// values that came from a file name or a CSV line.

// The nine values of a row as the list shows them, in UTF-8.
TagTexts RowTagTexts(const FileRow &row);

// The character set the row's tag is written in: none for a row without a tag.
std::optional<TagCharset> RowWrittenCharset(const FileRow &row);

// Sets the given values where they differ from the row's, compared as they are written (see
// NormalTagValue), each held as it will be written; a row that gains a value gets a tag in
// its character set. `charset`, when given, is set on a row with a tag whose character set
// differs. True when anything of the row changed. The row's check box is left alone.
bool SetRowTagValues(FileListModel &rows, int row, const TagValues &values,
                     std::optional<TagCharset> charset = std::nullopt);

// The CSV of every row in list order (or of the rows `only` lists, in its order), each with
// its full path: the header, then one line a row.
std::string RowsToCsv(const FileListModel &rows, const QList<int> *only = nullptr);

// What an import did.
struct CsvImportResult {
    int changedRows = 0;
    // One line for each CSV line that could not be applied: "FILE.csv:LINE: REASON", or
    // "FILE.csv: REASON" when the column names could not be read.
    QStringList failures;
};

// Applies a CSV file's lines to the rows. A relative path is relative to the CSV file's
// folder. Each line goes to the row with exactly that full path; a file not yet listed is
// loaded and appended first (one that cannot be loaded is a failed line). Rows that changed
// are checked.
CsvImportResult ImportCsvIntoRows(FileListModel &rows, const QString &csvPath,
                                  std::string_view csvText);

// Reads the CSV file at `path` record by record and applies it to the rows as above; anything
// but a regular file is refused. Nothing, with `error` set (in the window's words), when the
// file cannot be opened; a read that fails part way is one more failure line.
std::optional<CsvImportResult> ImportCsvFile(FileListModel &rows, const QString &path,
                                             QString *error);

// Writes the CSV of every row to `path` as s98tag's `export -o` writes (see WriteWholeFile): a
// file of its own is replaced only by a complete new one, a link, pipe or device is written
// through. False, with `error` set (in the window's words), when it could not be written.
bool ExportCsvFile(const FileListModel &rows, const QString &path, QString *error,
                   const QList<int> *only = nullptr);

// SPDX-License-Identifier: MIT
#include "row_tags.h"

#include "qt_path.h"

#include "failure_words.h"
#include "file_loading.h"
#include "output_file.h"
#include "qt_path.h"
#include "row_io.h"
#include "tag_block.h"
#include "tag_csv.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QSet>

#include <new>
#include <utility>

// Moves tag values between list rows and CSV text. On export, RowsToCsv builds one string, which
// ExportCsvFile hands to WriteWholeFile. Both imports, from text in memory or from an opened file,
// wrap their source in a TagCsvReader and meet in ImportCsvRecords, which finds or loads the row
// of each record and edits it through SetRowTagValues. Rows are matched by path bytes rather than
// shown text, as two different names can look alike once shown.
TagTexts RowTagTexts(const FileRow &row) {
    TagTexts texts;
    for (int field = 0; field < TagTextFieldCount; ++field)
        texts[field] = row.tag.values[field].toStdString();
    return texts;
}

std::optional<TagCharset> RowWrittenCharset(const FileRow &row) {
    if (!row.tag.hasTag)
        return std::nullopt;
    return row.tag.charset;
}

bool SetRowTagValues(FileListModel &rows, int row, const TagValues &values,
                     std::optional<TagCharset> charset) {
    // The edits go to a copy, so the model hears of them once, through setTag, and not at all when
    // nothing differs.
    RowTag tag = rows.tag(row);
    bool changed = false;
    for (int field = 0; field < TagTextFieldCount; ++field) {
        // A field that was not given keeps its value; a given empty text still counts as a value
        // and is compared below.
        if (!values[field])
            continue;
        const std::string value = NormalTagValue(*values[field]);
        if (value == NormalTagValue(tag.values[field].toStdString()))
            continue;
        tag.values[field] = QString::fromStdString(value);
        changed = true;
    }
    // Must come before the character set is looked at: a row without a tag that gains a title here
    // also takes `charset` in the same call, while `charset` alone leaves it untouched.
    if (changed)
        tag.hasTag = true;
    // A row without a tag has nothing that a character set could apply to.
    if (charset && tag.hasTag && *charset != tag.charset) {
        tag.charset = *charset;
        changed = true;
    }
    if (changed)
        rows.setTag(row, std::move(tag));
    return changed;
}

std::string RowsToCsv(const FileListModel &rows, const QList<int> *only) {
    std::string csv = TagCsvHeader();
    const int count = only ? int(only->size()) : rows.count();
    for (int i = 0; i < count; ++i) {
        const int row = only ? only->at(i) : i;
        // Positions in `only` that are outside the list are skipped, so the CSV can have fewer
        // lines than `only` has entries.
        if (row < 0 || row >= rows.count())
            continue;
        const FileRow &r = rows.row(row);
        // The path's bytes as they are, as s98tag export writes them.
        csv += TagCsvLine(RowPathBytes(r).toStdString(), RowWrittenCharset(r), RowTagTexts(r));
    }
    return csv;
}

namespace {

// Applies the reader's records to the rows, one at a time, so that memory follows the
// longest record rather than the file.
CsvImportResult ImportCsvRecords(FileListModel &rows, const QString &csvPath, TagCsvReader &csv) {
    CsvImportResult result;
    const QString csvName = FileListModel::FileNamePart(csvPath);
    if (csv.HeaderError().Failed()) {
        result.failures.push_back(csvName + QStringLiteral(": ") + FailureWords(csv.HeaderError()));
        return result;
    }
    // Keeps the slash: "/a/b.csv" gives "/a/". Without a slash, lastIndexOf gives -1, the folder
    // is empty and a relative path stays as written.
    const std::string folder =
        EncodeFileName(csvPath.left(csvPath.lastIndexOf(QLatin1Char('/')) + 1)).toStdString();
    // Path bytes -> row, built once so that a long CSV over a long list stays linear.
    QHash<QByteArray, int> rowOfPath;
    // Runs backwards because insert replaces an earlier entry: if rows 2 and 5 have the same path,
    // row 2 goes in last and receives the values.
    for (int row = rows.count() - 1; row >= 0; --row)
        rowOfPath.insert(RowPathBytes(rows.row(row)), row);
    QSet<int> changed;
    TagCsvRecord record;
    while (csv.Next(record)) {
        auto fail = [&](const QString &reason) {
            result.failures.push_back(
                QStringLiteral("%1:%2: %3").arg(csvName).arg(record.line).arg(reason));
        };
        if (record.error.Failed()) {
            fail(FailureWords(record.error));
            continue;
        }
        const QByteArray path = QByteArray::fromStdString(
            IsAbsoluteUtf8Path(record.path) ? record.path : folder + record.path);
        int row = rowOfPath.value(path, -1);
        if (row < 0) {
            // With its playing time, from the same read.
            Failure failure;
            std::optional<FileRow> added = LoadFileRow(path, true, &failure);
            if (!added) {
                fail(FailureWords(failure));
                continue;
            }
            rows.appendRow(std::move(*added));
            row = rows.count() - 1;
            // A later record with the same path then finds this row instead of loading and
            // appending the file again.
            rowOfPath.insert(path, row);
        }
        // A copy, since SetRowTagValues changes the row and CheckEditedRow needs its state from
        // before the edit.
        const FileRow before = rows.row(row);
        if (SetRowTagValues(rows, row, record.values, record.charset)) {
            CheckEditedRow(rows, row, before);
            changed.insert(row);
        }
    }
    // Next also ends the loop when reading fails, so the error is asked for here; records applied
    // before it stay applied.
    if (csv.ReadError().Failed())
        result.failures.push_back(csvName + QStringLiteral(": ") + FailureWords(csv.ReadError()));
    result.changedRows = int(changed.size());
    return result;
}

}  // namespace

CsvImportResult ImportCsvIntoRows(FileListModel &rows, const QString &csvPath,
                                  std::string_view csvText) {
    TagCsvReader csv(csvText);
    return ImportCsvRecords(rows, csvPath, csv);
}

std::optional<CsvImportResult> ImportCsvFile(FileListModel &rows, const QString &path,
                                             QString *error) {
    // Only a regular file is read: a pipe or a device could block the program or never end.
    Failure opening;
    const FileHandle fd = OpenTagCsv(Utf8FromPath(LocalPath(path)), opening);
    if (fd == NoFile) {
        *error = FailureWords(opening);
        return std::nullopt;
    }
    std::optional<CsvImportResult> result;
    // Running out of memory must not skip CloseFile below. The result then stays empty, though
    // rows changed by earlier records keep their new values.
    try {
        TagCsvReader csv(fd);
        result = ImportCsvRecords(rows, path, csv);
    } catch (const std::bad_alloc &) {
        *error = FailureWords(MakeFailure(FailureCode::OutOfMemory));
    }
    CloseFile(fd);
    return result;
}

bool ExportCsvFile(const FileListModel &rows, const QString &path, QString *error,
                   const QList<int> *only) {
    Failure reason;
    if (WriteWholeFile(FileNameBytes(path), RowsToCsv(rows, only), reason))
        return true;
    *error = FailureWords(reason);
    return false;
}

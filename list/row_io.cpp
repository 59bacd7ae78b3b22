#include "row_io.h"

#include "codepage.h"
#include "s98v3.h"

#include <QFile>

#include <cstring>
#include <string_view>

namespace {
const QString Ansi = QStringLiteral("ANSI");
const QString Utf8 = QStringLiteral("UTF-8");

QString Decode(std::string_view bytes, bool utf8) {
    return QString::fromStdU16String(utf8 ? Utf8ToUtf16(bytes) : Cp932ToUtf16(bytes));
}
}  // namespace

std::filesystem::path LocalPath(const QString &path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

FileRow BuildFileRow(const QString &path, const CS98V3 &s98) {
    FileRow row;
    row.caption = FileListModel::FileNamePart(path);
    row.sub[FileRow::PathSubItem] = path;
    if (!s98.TagExists)
        return row;
    const bool utf8 = s98.Utf8 == 1;
    row.sub[0] = TagMark();
    row.sub[1] = utf8 ? Utf8 : Ansi;
    row.loadedCharset = row.sub[1];
    for (int field = 0; field < CS98V3::TagFieldCount; ++field) {
        const char *value = s98.TagValue(field);
        row.loadedBytes[field].assign(value, ::strnlen(value, CS98V3::ValueBufferSize));
        row.sub[FileRow::FirstValueSubItem + field] = Decode(row.loadedBytes[field], utf8);
    }
    return row;
}

bool WriteFileRow(const FileRow &row, QString *reason) {
    const std::filesystem::path path = LocalPath(row.sub[FileRow::PathSubItem]);
    CS98V3 s98;
    auto fail = [&s98, reason] {
        if (reason != nullptr)
            *reason = QString::fromStdString(s98.LastErrorText());
        return false;
    };
    if (!s98.Load(path))
        return fail();
    s98.ClearTag();
    if (row.sub[0] == TagMark()) {
        const QString &charset = row.sub[1];
        const bool utf8 = charset != Ansi;
        s98.Utf8 = utf8 ? 1 : 0;
        // A value whose text and character set are still what loading produced goes back
        // with its original bytes, so a tag that did not decode cleanly is never damaged.
        const bool sameCharset = !row.loadedCharset.isEmpty() && charset == row.loadedCharset;
        bool anyValue = false;
        for (int field = 0; field < CS98V3::TagFieldCount; ++field) {
            const QString &text = row.sub[FileRow::FirstValueSubItem + field];
            if (text.isEmpty())
                continue;
            std::string bytes;
            if (sameCharset && Decode(row.loadedBytes[field], utf8) == text) {
                bytes = row.loadedBytes[field];
            } else {
                const std::u16string wide = text.toStdU16String();
                bytes = utf8 ? Utf16ToUtf8(wide) : Utf16ToCp932(wide);
            }
            s98.StoreTagValue(field, bytes);
            anyValue = true;
        }
        s98.TagExists = anyValue;
    }
    return s98.Save(path) || fail();
}

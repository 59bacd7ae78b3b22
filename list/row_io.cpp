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

// A value converted from text never carries a line feed, carriage return, double quote or
// zero byte: each would end the value early or plant a line when it is read back. The
// carriage return that a tag with CR LF line ends leaves at the end of a value is that line's
// end and is dropped; any other of them becomes a space.
std::string Encode(QString text, bool utf8) {
    if (text.endsWith(u'\r'))
        text.chop(1);
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == u'"' || c == QChar(0))
            c = u' ';
    }
    const std::u16string wide = text.toStdU16String();
    return utf8 ? Utf16ToUtf8(wide) : Utf16ToCp932(wide);
}
}  // namespace

std::filesystem::path LocalPath(const QString &path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

FileRow BuildFileRow(const QString &path, const CS98V3 &s98) {
    FileRow row;
    row.caption = FileListModel::FileNamePart(path);
    row.sub[FileRow::PathSubItem] = path;
    row.interruptedWrite = s98.ReadFromBackup();
    if (!s98.TagExists)
        return row;
    const bool utf8 = s98.Utf8 == 1;
    row.sub[0] = TagMark();
    row.sub[1] = utf8 ? Utf8 : Ansi;
    row.loadedCharset = row.sub[1];
    for (int field = 0; field < CS98V3::TagFieldCount; ++field) {
        row.loadedBytes[field] = std::string(s98.OriginalValue(field));
        const char *value = s98.TagValue(field);
        row.sub[FileRow::FirstValueSubItem + field] =
            Decode(std::string_view(value, ::strnlen(value, CS98V3::ValueBufferSize)), utf8);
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
    if (!s98.LoadForUpdate(path))
        return fail();
    s98.ClearTag();
    if (row.sub[0] == TagMark()) {
        const bool utf8 = row.sub[1] != Ansi;
        s98.Utf8 = utf8 ? 1 : 0;
        const bool loaded = !row.loadedCharset.isEmpty();
        const bool loadedUtf8 = row.loadedCharset != Ansi;
        bool anyValue = false;
        for (int field = 0; field < CS98V3::TagFieldCount; ++field) {
            const QString &text = row.sub[FileRow::FirstValueSubItem + field];
            if (text.isEmpty())
                continue;
            // A value whose text is still what loading showed is untouched: in the same
            // character set it goes back with every byte it had in the file, however long
            // and whether or not it decoded cleanly; in the other one its whole original is
            // converted. Either way the row's texts count, not the file's tag of today.
            const std::string &whole = row.loadedBytes[field];
            const bool untouched = loaded && Decode(CS98V3::HeldPart(whole), loadedUtf8) == text;
            if (untouched && utf8 == loadedUtf8)
                s98.StoreWholeValue(field, whole);
            else
                s98.StoreTagValue(field,
                                  Encode(untouched ? Decode(whole, loadedUtf8) : text, utf8));
            anyValue = anyValue || s98.HasValue(field);
        }
        s98.TagExists = anyValue;
    }
    return s98.Save(path) || fail();
}

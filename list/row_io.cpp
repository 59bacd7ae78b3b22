// SPDX-License-Identifier: MIT
#include "row_io.h"

#include "reason_text.h"
#include "s98v3.h"

#include <QFile>

#include <string_view>

namespace {
QString Decode(std::string_view bytes, TagCharset charset) {
    return QString::fromStdU16String(DecodeTagTextUtf16(bytes, charset));
}
}  // namespace

std::filesystem::path LocalPath(const QString &path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

FileRow BuildFileRow(const QString &path, const CS98V3 &s98) {
    FileRow row;
    row.caption = FileListModel::FileNamePart(path);
    row.path = path;
    row.interruptedWrite = s98.ReadFromBackup();
    row.loadedAsLink = s98.ReadThroughLink();
    const S98Tag &tag = s98.Tag;
    // A block of only other kinds of lines gives no tag, but the character set a tag gained
    // in the list is written in.
    row.tag.charset = WrittenCharset(tag, {});
    if (!tag.hasTag)
        return row;
    row.tag.hasTag = true;
    for (int field = 0; field < TagTextFieldCount; ++field)
        if (!tag.values[field].empty())
            row.tag.values[field] = Decode(tag.values[field], tag.charset);
    row.tag.others.reserve(tag.others.size());
    for (const TagOtherLine &other : tag.others)
        row.tag.others.emplace_back(Decode(other.key, tag.charset),
                                    Decode(other.value, tag.charset));
    return row;
}

bool WriteFileRow(const FileRow &row, QString *reason) {
    const std::filesystem::path path = LocalPath(row.path);
    CS98V3 s98;
    auto fail = [&s98, reason] {
        if (reason != nullptr)
            *reason = ReasonText(s98.LastErrorText());
        return false;
    };
    // The links on the path are followed as the row was reached (see FileRow::walkedFrom).
    PathOrigin origin;
    origin.mayBeLink = row.loadedAsLink;
    if (const std::string folder = LocalPath(row.walkedFrom).native();
        !row.walkedFrom.isEmpty() && path.native().starts_with(folder))
        origin.named = folder.size();
    if (!s98.LoadForUpdate(path, CS98V3::LeftoverCheck::Look, origin))
        return fail();
    if (row.tag.removed || (!row.tag.hasTag && s98.Tag.hasTag)) {
        TagEdit remove;
        remove.removeTag = true;
        ApplyTagEdit(s98.Tag, remove);
    }
    if (row.tag.hasTag) {
        TagEdit edit;
        edit.charset = row.tag.charset;
        for (int field = 0; field < TagTextFieldCount; ++field)
            edit.values[field] = row.tag.values[field].toStdString();
        ApplyTagEdit(s98.Tag, edit);
    }
    return s98.Save(path) || fail();
}

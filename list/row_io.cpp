// SPDX-License-Identifier: MIT
#include "row_io.h"

#include "failure_words.h"
#include "s98v3.h"
#include "tag_save.h"

#include <string_view>

namespace {
QString Decode(std::string_view bytes, TagCharset charset) {
    return QString::fromStdU16String(DecodeTagTextUtf16(bytes, charset));
}

std::string Normal(const QString &value) {
    return NormalTagValue(value.toStdString());
}

// Every value of the row, in its character set.
TagEdit WholeTag(const RowTag &tag) {
    TagEdit edit;
    edit.readAs = tag.readAs;
    edit.charset = tag.charset;
    for (int field = 0; field < TagTextFieldCount; ++field)
        edit.values[field] = tag.values[field].toStdString();
    return edit;
}

TagEdit Removal() {
    TagEdit remove;
    remove.removeTag = true;
    return remove;
}

// A row that does not remember its file: its whole tag, as it stands.
TagSavePlan WholeRowPlan(const RowTag &row, const CS98V3 &file) {
    TagSavePlan plan;
    if (row.removed || (!row.hasTag && file.Tag.hasTag))
        plan.edits.push_back(Removal());
    if (row.hasTag)
        plan.edits.push_back(WholeTag(row));
    return plan;
}

// What the row changed since its file was read, applied to the file as it is now.
TagSavePlan MergedPlan(const RowTag &row, const LoadedFile &before, const RowTag &present) {
    const LoadedFile now = LoadedFileOf(present, before.music);
    TagSavePlan plan;
    if (row.removed || (before.hasTag && !row.hasTag)) {
        // A tag that another program removed too is no conflict: the removal is done.
        if (present.hasTag && now != before)
            return TagSavePlan::Refusing(FailureCode::ChangedByAnotherProgram);
        plan.edits.push_back(Removal());
        if (row.hasTag)
            plan.edits.push_back(WholeTag(row));
        return plan;
    }
    if (!row.hasTag)
        return plan;  // no tag then, none now: nothing changed
    // A tag the user had read again in another character set is read so before the edit;
    // the values are compared as read then (they differ from the file's reading only by it).
    TagEdit edit;
    edit.readAs = row.readAs;
    if (row.charset != before.charset) {
        if (present.charset != before.charset && present.charset != row.charset)
            return TagSavePlan::Refusing(FailureCode::ChangedByAnotherProgram);
        edit.charset = row.charset;
    }
    // A value counts as changed as it would be written: a space typed at its end is none.
    for (int field = 0; field < TagTextFieldCount; ++field) {
        if (ValuePrint(row.values[field]) == before.values[field])
            continue;
        if (now.values[field] != before.values[field] &&
            Normal(row.values[field]) != Normal(present.values[field]))
            return TagSavePlan::Refusing(FailureCode::ChangedByAnotherProgram);
        edit.values[field] = row.values[field].toStdString();
    }
    plan.edits.push_back(std::move(edit));
    return plan;
}
}  // namespace

RowTag RowTagOf(const S98Tag &tag) {
    RowTag row;
    // A block of only other kinds of lines gives no tag, but the character set a tag gained
    // in the list is written in.
    row.charset = WrittenCharset(tag, {});
    if (!tag.hasTag)
        return row;
    row.hasTag = true;
    row.withoutMark = tag.charset == TagCharset::Utf8 && !tag.byteOrderMark;
    row.undecodable = tag.undecodable;
    for (int field = 0; field < TagTextFieldCount; ++field)
        if (!tag.values[field].empty())
            row.values[field] = Decode(tag.values[field], tag.charset);
    row.others.reserve(tag.others.size());
    for (const TagOtherLine &other : tag.others)
        row.others.emplace_back(Decode(other.key, tag.charset), Decode(other.value, tag.charset));
    return row;
}

FileRow BuildFileRow(const ListPath &path, const CS98V3 &s98, const MusicPrint *music) {
    FileRow row;
    SetRowPath(row, path);
    row.caption = FileListModel::FileNamePart(row.path);
    row.interruptedWrite = s98.ReadFromBackup();
    row.loadedAsLink = s98.ReadThroughLink();
    row.tag = RowTagOf(s98.Tag);
    if (music)
        row.loaded = LoadedFileOf(row.tag, *music);
    return row;
}

RowWrite WriteFileRow(const FileRow &row) {
    MusicPrint music;
    bool printed = false;
    CS98V3 s98;
    const std::filesystem::path path = LocalPath(row);
    // The links on the path are followed as the row was reached (see FileRow::walkedFrom).
    TagSaveOptions options;
    options.origin.mayBeLink = row.loadedAsLink;
    if (!row.walkedFrom.isEmpty() && RowPathBytes(row).startsWith(row.walkedFrom))
        options.origin.named = static_cast<std::size_t>(row.walkedFrom.size());
    const TagSaveResult saved = SaveTagChange(
        path,
        [&](const CS98V3 &file) {
            printed = file.LockedMusicPrint(music);
            if (!row.loaded)
                return WholeRowPlan(row.tag, file);
            if (!printed)
                return TagSavePlan::Refusing(FailureCode::Damaged);
            if (music != row.loaded->music)
                return TagSavePlan::Refusing(FailureCode::ChangedByAnotherProgram);
            return MergedPlan(row.tag, *row.loaded, RowTagOf(file.Tag));
        },
        s98, options);
    RowWrite result;
    result.written = saved.written;
    result.reason = FailureWords(saved.failure);
    if (saved.written) {
        result.tag = RowTagOf(s98.Tag);
        if (printed)
            result.file = LoadedFileOf(result.tag, music);
        result.unmappable = saved.unmappable;
    }
    return result;
}

// SPDX-License-Identifier: MIT
#pragma once

#include "filelist_model.h"
#include "music_print.h"
#include "row_path.h"
#include "tag_block.h"

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

class CS98V3;

// The typed values of a tag as the list holds them: whole values and the other lines,
// decoded from UTF-8 or code page 932.
RowTag RowTagOf(const S98Tag &tag);

// The list row of a loaded file: caption, path (the bytes it was loaded by, see SetRowPath) and
// the tag (see RowTagOf). A file read from the backup of an interrupted write is marked so.
// With the print of the file's music the row remembers what the file held (see LoadedFile), so
// a write applies only what the row changed.
FileRow BuildFileRow(const ListPath &path, const CS98V3 &s98, const MusicPrint *music = nullptr);

// What the write of a row did.
struct RowWrite {
    bool written = false;
    QString reason;  // why not, in the window's words
    // The file as written, for the row to show and to remember (see LoadedFile).
    RowTag tag;
    std::optional<LoadedFile> file;
    // The fields (by their keys: a field name, or another line's key) whose characters code
    // page 932 cannot hold, written as "?", with how many.
    std::vector<TagUnmappable> unmappable;
};

// Writes the row's tag into its file (see SaveTagChange: the file is loaded again under the
// writers' lock). A row that remembers what its file held applies to the file as it is now
// only what the row changed since: each value that differs, the character set when it
// changed, the removal of the tag (before the values the row gained after it). A change made
// meanwhile by another program to other values stays. The file is not written when the
// other program changed a value the row changed too (to another value), when the row removes
// a tag that changed, or when the file holds other music now. A row without that record
// writes its whole tag: only the values that differ from the file's, its character set, and
// a row without a tag removes the file's tag block. The row is not changed.
RowWrite WriteFileRow(const FileRow &row);

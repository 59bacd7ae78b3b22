// SPDX-License-Identifier: MIT
#pragma once

#include "filelist_model.h"
#include "row_path.h"

#include <QByteArray>
#include <QString>

class CS98V3;

// The list row of a loaded file: caption, path (the bytes it was loaded by, see SetRowPath) and
// the tag's typed values (whole values and the other lines, decoded from UTF-8 or code page
// 932). A file read from the backup of an interrupted write is marked so.
FileRow BuildFileRow(const QByteArray &path, const CS98V3 &s98);

// Writes the row's tag into its file: the file is loaded again under the writers' lock and
// only what differs from it changes (see ApplyTagEdit): the values that differ from the
// file's, and the character set. A row without a tag whose file has one removes the file's
// whole tag block; so does a row whose tag was removed, before the values it has gained.
// True when the file was loaded and its new image written; otherwise `reason`, when given,
// receives why, in the file model's words. The row is not changed.
bool WriteFileRow(const FileRow &row, QString *reason = nullptr);

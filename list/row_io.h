#pragma once

#include "filelist_model.h"

#include <QString>

#include <filesystem>

class CS98V3;

// The file-system path of a path held as text in the list.
std::filesystem::path LocalPath(const QString &path);

// The list row of a loaded file: caption, tag state, character set, the nine values decoded
// (from UTF-8 or code page 932) and the path; each value's whole original bytes are kept
// beside the texts. A file read from the backup of an interrupted write is marked so.
FileRow BuildFileRow(const QString &path, const CS98V3 &s98);

// Rebuilds the tag of the row's file from the row's texts alone and rewrites the file: the
// file is loaded again under the writers' lock, its old tag is forgotten, the nine values
// are converted to the row's character set ("ANSI" means code page 932, any other text
// UTF-8) and the file is saved safely. A value whose text is as loading showed it keeps all
// its original bytes. A tag block is written only for a row marked "○" with at least one
// non-empty value.
// True when the file was loaded and its new image written; otherwise `reason`, when given,
// receives why, in the file model's words. The row is not changed.
bool WriteFileRow(const FileRow &row, QString *reason = nullptr);

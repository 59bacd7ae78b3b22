// SPDX-License-Identifier: MIT
#include "row_reread.h"

#include "failure_words.h"
#include "row_io.h"
#include "row_path.h"
#include "s98v3.h"

RereadResult RereadRowsAs(FileListModel &rows, const QList<int> &list, TagCharset charset) {
    RereadResult result;
    for (const int row : list) {
        const FileRow &current = rows.row(row);
        const QByteArray path = RowPathBytes(current);
        CS98V3 s98;
        if (!s98.Load(LocalPath(path))) {
            result.failed.push_back(
                QStringLiteral("%1: %2").arg(current.path, FailureWords(s98.LastFailure())));
            continue;
        }
        // A row read again before (or one that does not remember its file) is compared with
        // the file as it reads it, so it can be read again in the other set; any other row
        // with its record of the file.
        bool unwritten = HasUnwrittenChanges(current);
        if (current.tag.readAs || !current.loaded) {
            S98Tag asRead = s98.Tag;
            if (current.tag.readAs)
                ReadTagAs(asRead, *current.tag.readAs);
            RowTag tag = RowTagOf(asRead);
            tag.readAs = current.tag.readAs;
            unwritten = current.tag.removed || TagDiffers(current.tag, tag);
        }
        if (unwritten) {
            result.unwritten.push_back(current.path);
            continue;
        }
        // Without a tag line there is no value to read again.
        if (!s98.Tag.hasTag)
            continue;
        ReadTagAs(s98.Tag, charset);
        RowTag tag = RowTagOf(s98.Tag);
        tag.readAs = charset;
        rows.setTag(row, std::move(tag));
        rows.setChecked(row, true);
        ++result.reread;
    }
    return result;
}

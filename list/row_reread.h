// SPDX-License-Identifier: MIT
#pragma once

#include "charset_name.h"
#include "filelist_model.h"

#include <QList>
#include <QStringList>

// What RereadRowsAs did.
struct RereadResult {
    int reread = 0;
    // "PATH" of each row left alone because it holds changes not yet written.
    QStringList unwritten;
    // "PATH: REASON" of each row whose file could not be read.
    QStringList failed;
};

// Reads the tag of each listed row again from its file, the tag's bytes taken in `charset`
// whatever the block says (see TagEdit::readAs), to mend a tag read in the wrong character
// set. The row then holds that character set and is checked, so that a write stores the text
// as it now shows. A row whose tag differs from its file's (a change not yet written) is left
// as it is; so is a row whose file has no tag line.
RereadResult RereadRowsAs(FileListModel &rows, const QList<int> &list, TagCharset charset);

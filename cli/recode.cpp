// SPDX-License-Identifier: MIT
// s98tag recode: reads the bytes of each file's tag again in a chosen character set, to mend a
// tag that was read in the wrong one, and writes it in the set it should be in.
#include "commands.h"

namespace {

// Whether the edit changes what the file's tag block holds: its lines, their character set or
// the byte-order mark.
bool ChangesTheBlock(const S98Tag &tag, const TagEdit &edit) {
    if (tag.lines.empty())
        return false;
    S98Tag after = tag;
    ApplyTagEdit(after, edit);
    return after.lines != tag.lines || after.charset != tag.charset ||
           after.byteOrderMark != tag.byteOrderMark;
}

}  // namespace

int RecodeFiles(const std::vector<std::string> &paths, bool recursive, TagCharset from,
                TagCharset to, bool dryRun, int jobs) {
    TagChange change;
    change.readAs = from;
    change.charset = to;
    const TagChangeOf changeOf = [&change](const CS98V3 &file) -> std::optional<TagChange> {
        if (!ChangesTheBlock(file.Tag, change))
            return std::nullopt;
        return change;
    };
    return SaveEachListedFile(paths, recursive, jobs,
                              [&](const std::string &file, CS98V3::LeftoverCheck leftovers,
                                  const PathOrigin &origin, std::string &reason) {
                                  return ChangeFileTag(file, leftovers, origin, dryRun, changeOf,
                                                       reason);
                              });
}

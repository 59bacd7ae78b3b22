// SPDX-License-Identifier: MIT
#pragma once

#include "s98v3.h"
#include "tag_block.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// What a save does with a file once it is loaded and locked, decided from the file as it is
// then (see SaveTagChange).
struct TagSavePlan {
    enum Action {
        Write,   // apply the edits and write the file
        Leave,   // nothing to change: the file is not written
        Refuse,  // the file is not written, for `failure`
    };
    Action action = Write;
    // Applied in order: a removal of the tag block may come before values set after it.
    std::vector<TagEdit> edits;
    Failure failure;  // Refuse: why

    static TagSavePlan Writing(TagEdit edit) { return {Write, {std::move(edit)}, {}}; }
    static TagSavePlan Leaving() { return {Leave, {}, {}}; }
    static TagSavePlan Refusing(FailureCode why) { return {Refuse, {}, MakeFailure(why)}; }
};

// How a save treats the file it is given.
struct TagSaveOptions {
    // See CS98V3::LoadForUpdate.
    CS98V3::LeftoverCheck leftovers = CS98V3::LeftoverCheck::Look;
    // Which links on the path the save may follow (see PathOrigin).
    PathOrigin origin;
};

struct TagSaveResult {
    bool written = false;  // the file now holds the new image
    // Characters of the written lines that code page 932 cannot hold, written as "?", by the
    // key of their lines; only for a file written.
    std::vector<TagUnmappable> unmappable;
    // Why the file was not written (see CS98V3::LastFailure, TagSavePlan::failure); none when
    // it was written or left alone.
    Failure failure;
};

// Saves a change of a file's tag, the one way every writer of tags does it: loads the file
// for update (it stays locked until it is replaced, so no other writer comes in between),
// asks `plan` what to do with it as it is now, applies the edits (see ApplyTagEdit) and
// replaces the file safely (see CS98V3::Save). `s98` holds the file afterwards, its tag as
// written when it was.
TagSaveResult SaveTagChange(const std::filesystem::path &path,
                            const std::function<TagSavePlan(const CS98V3 &file)> &plan, CS98V3 &s98,
                            const TagSaveOptions &options = {});

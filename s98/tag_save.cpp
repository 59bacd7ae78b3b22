// SPDX-License-Identifier: MIT
#include "tag_save.h"

#include <algorithm>

// Runs load, plan, edit and save on the caller's `s98` in that order, returning early with
// `written` still false when a step fails or the plan is not to write. The plan is asked only
// after the load, so it judges the file as read under the lock. Its edits change `s98.Tag` in
// memory, and nothing reaches the file before Save.
TagSaveResult SaveTagChange(const std::filesystem::path &path,
                            const std::function<TagSavePlan(const CS98V3 &file)> &plan, CS98V3 &s98,
                            const TagSaveOptions &options) {
    TagSaveResult result;
    if (!s98.LoadForUpdate(path, options.leftovers, options.origin)) {
        result.failure = s98.LastFailure();
        return result;
    }
    TagSavePlan planned = plan(s98);
    if (planned.action != TagSavePlan::Write) {
        s98.Clear();  // releases the lock
        if (planned.action == TagSavePlan::Refuse)
            result.failure = std::move(planned.failure);
        return result;
    }
    // Merged by key across edits: 2 found by one edit and 3 by a later one give one entry of 5.
    // Kept local until the save succeeds.
    std::vector<TagUnmappable> unmappable;
    for (const TagEdit &edit : planned.edits)
        for (TagUnmappable &found : ApplyTagEdit(s98.Tag, edit).unmappable) {
            auto same = std::find_if(unmappable.begin(), unmappable.end(),
                                     [&](const TagUnmappable &u) { return u.key == found.key; });
            if (same != unmappable.end())
                same->count += found.count;
            else
                unmappable.push_back(std::move(found));
        }
    if (!s98.Save(path)) {
        result.failure = s98.LastFailure();
        return result;
    }
    result.written = true;
    result.unmappable = std::move(unmappable);
    return result;
}

// SPDX-License-Identifier: MIT
#include "file_naming.h"

#include "codepage.h"
#include "rename_noreplace.h"
#include "safe_file.h"

#include <cerrno>
#include <cstdint>
#include <set>
#include <system_error>
#include <utility>

namespace {

// Turns tag texts into file names and carries out the renames. A name is the filled pattern with
// forbidden bytes replaced, trimmed at both ends, cut to length and given the old extension.
// PlanRenames then sorts a batch into steps by comparing names alone, without looking at the disk,
// and RenameInFolder does one rename and turns an error number into a Failure.
bool IsReplacedByte(uint8_t byte) {
    if (byte < 0x20 || byte == 0x7F)
        return true;
    switch (byte) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return true;
        default:
            return false;
    }
}

// The name with the characters a file name must not hold replaced by "_".
std::string ReplaceForbidden(std::string_view name) {
    std::string result;
    result.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const uint8_t byte = static_cast<uint8_t>(name[i]);
        // C1 control characters, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < name.size() && static_cast<uint8_t>(name[i + 1]) >= 0x80 &&
            static_cast<uint8_t>(name[i + 1]) <= 0x9F) {
            result += '_';
            // The character's second byte is skipped too, so its two bytes give a single "_".
            ++i;
        } else {
            result += IsReplacedByte(byte) ? '_' : name[i];
        }
    }
    return result;
}

bool IsTrimmed(char c) {
    return c == ' ' || c == '.';
}

std::string_view TrimEnd(std::string_view text) {
    while (!text.empty() && IsTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

// Leading dots go as well as trailing ones: " .a.b. " becomes "a.b".
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsTrimmed(text.front()))
        text.remove_prefix(1);
    return TrimEnd(text);
}

}  // namespace

NewFileName FileNameFromTags(const TagPattern &pattern, const TagTexts &texts,
                             std::string_view oldName) {
    NewFileName result;
    std::string filled;
    for (const PatternPiece &piece : pattern.pieces) {
        switch (piece.kind) {
            case PatternPiece::Kind::Literal:
                filled += piece.text;
                break;
            case PatternPiece::Kind::Field:
                filled += texts[piece.field];
                break;
            case PatternPiece::Kind::AnyText:
                // A piece that matches any text has nothing to fill in, so the pattern cannot
                // build a name; `name` stays empty.
                result.error.code = FailureCode::AnyTokenInName;
                return result;
        }
    }
    const std::string replaced = ReplaceForbidden(filled);
    // `stem` is a view into `replaced`, which must stay alive and unchanged until the name is put
    // together.
    std::string_view stem = Trim(replaced);

    const std::string_view extension = FileExtension(oldName);
    // The sizes are unsigned: without the test, an extension longer than the limit would wrap
    // round to a huge room instead of 0.
    const size_t room =
        extension.size() < MaxFileNameBytes ? MaxFileNameBytes - extension.size() : 0;
    // The cut can leave a space or dot at the end, so the end is trimmed again: "abc def" with
    // room for 4 bytes is cut to "abc " and becomes "abc".
    stem = TrimEnd(stem.substr(0, Utf8PrefixLength(stem, room)));
    if (stem.empty()) {
        result.error.code = FailureCode::EmptyName;
        return result;
    }
    result.name = std::string(stem) + std::string(extension);
    return result;
}

std::vector<RenameStep> PlanRenames(std::span<const RenameRequest> requests) {
    std::vector<RenameStep> steps;
    steps.reserve(requests.size());
    // Holds the folder and new name of the renames planned so far, as views into `requests`. The
    // first request for a name gets it; a later one for the same name in the same folder is a
    // clash, while another folder may use it too.
    std::set<std::pair<std::string_view, std::string_view>> given;
    for (const RenameRequest &request : requests) {
        if (request.newName.empty())
            steps.push_back(RenameStep::NoName);
        else if (request.newName == request.oldName)
            steps.push_back(RenameStep::Unchanged);
        else if (!given.emplace(request.folder, request.newName).second)
            steps.push_back(RenameStep::Clash);
        else
            steps.push_back(RenameStep::Rename);
    }
    return steps;
}

bool FileNameTaken(const std::filesystem::path &folder, std::string_view name) {
    return PathEntryExists(folder / PathFromUtf8(name));
}

// Two error numbers have a failure code of their own; the others carry the system's message.
Failure RenameFailure(int errorNumber) {
    if (errorNumber == EEXIST)
        return MakeFailure(FailureCode::NameTaken);
    if (errorNumber == EINVAL)
        return MakeFailure(FailureCode::RenameWouldReplace);
    return MakeFailure(FailureCode::CannotRename, std::generic_category().message(errorNumber));
}

Failure RenameInFolder(const std::filesystem::path &folder, std::string_view oldName,
                       std::string_view newName) {
    const int error =
        RenameNoReplace(folder / PathFromUtf8(oldName), folder / PathFromUtf8(newName));
    if (error != 0)
        return RenameFailure(error);
    // Renamed only once the folder's entries are on disk.
    Failure reason;
    // The rename has already happened here: a failure from this step means the file bears its new
    // name, but the folder could not be synced.
    if (!SyncFolder(folder, reason))
        return Because(FailureCode::CannotWrite, std::move(reason));
    return {};
}

// SPDX-License-Identifier: MIT
#include "failure.h"

namespace {

// Turns a failure record into one line of English. The code picks the fixed words and the record's
// other fields fill in names, numbers, paths and the system's words. A failure that has a cause is
// worded in two passes over the same record, first for its code and then for its cause, so the two
// functions here call each other and one has to be declared ahead. The public function at the end
// starts the first pass and adds where the old contents went. Nothing is stored between calls.
std::string CodeText(const Failure &failure, FailureCode code);

// What follows "cannot open: " and the like: the cause's words, or the system's.
std::string CauseText(const Failure &failure) {
    // A cause takes precedence over the system's words, which are then not printed by this
    // function. With CannotOpen as the code and NotRegularFile as the cause the line reads "cannot
    // open: not a regular file"; with no cause, the text in `system` follows the colon.
    return failure.cause == FailureCode::None ? failure.system : CodeText(failure, failure.cause);
}

// The code is a parameter of its own, not read from the record, so that the cause can be worded
// with the same details. A cause must not be a code that words its cause in turn (CannotOpen,
// CannotRead, CannotWrite or the two Malformed ones): the cause stays the same on each pass, so
// the calls would not end.
std::string CodeText(const Failure &failure, FailureCode code) {
    switch (code) {
        case FailureCode::None:
            return {};
        case FailureCode::CannotOpen:
            return "cannot open: " + CauseText(failure);
        case FailureCode::CannotRead:
            return "cannot read: " + CauseText(failure);
        case FailureCode::NotRegularFile:
            return "not a regular file";
        case FailureCode::EmptyFile:
            return "empty file";
        case FailureCode::MalformedColumnNames:
            // Only the cause is asked for here, without falling back on `system`: with no cause
            // the text ends after the colon.
            return "malformed column names: " + CodeText(failure, failure.cause);
        case FailureCode::MalformedLine:
            return "malformed line: " + CodeText(failure, failure.cause);
        case FailureCode::UnterminatedQuote:
        case FailureCode::TextAfterQuote:
        case FailureCode::QuoteInUnquotedField: {
            std::string text = code == FailureCode::UnterminatedQuote ? "unterminated quote"
                               : code == FailureCode::TextAfterQuote
                                   ? "text after a closing quote"
                                   : "quote inside an unquoted field";
            if (failure.line != 0)
                text += " on line " + std::to_string(failure.line);
            return text;
        }
        case FailureCode::RecordTooLong:
            return "record longer than 16 MiB";
        case FailureCode::FieldCount:
            // With count 5 and expected 4: "5 fields where the header has 4".
            return std::to_string(failure.count) + " fields where the header has " +
                   std::to_string(failure.expected);
        case FailureCode::NoPathColumn:
            return "no \"path\" column";
        case FailureCode::ColumnTwice:
            return "column \"" + failure.name + "\" appears more than once";
        case FailureCode::EmptyPath:
            return "empty path";
        case FailureCode::PathHoldsZeroByte:
            return "path holds a zero byte";
        case FailureCode::UnknownCharset:
            return "unknown character set \"" + failure.name + "\"";
        case FailureCode::ValueHoldsZeroByte:
        case FailureCode::ValueNotUtf8:
            // The field is a prefix only when there is one, so no stray colon leads the text.
            return (failure.field.empty() ? std::string() : failure.field + ": ") +
                   (code == FailureCode::ValueHoldsZeroByte ? "holds a zero byte"
                                                            : "is not valid UTF-8");
        case FailureCode::EmptyPattern:
            return "empty pattern";
        case FailureCode::UnclosedPercent:
            return "\"%\" without a closing \"%\"";
        case FailureCode::UnknownToken:
            return "unknown token \"" + failure.name + "\"";
        case FailureCode::TokenTwice:
            return failure.name + " appears more than once";
        case FailureCode::TokensTouch:
            return failure.name + " and " + failure.other + " need text between them";
        case FailureCode::EmptyPatternPart:
            return "empty part between \"/\" in the pattern";
        case FailureCode::AnyTokenInName:
            return "%*% cannot name a file";
        case FailureCode::NameDoesNotMatch:
            return "name does not match the pattern";
        case FailureCode::EmptyName:
            return "empty name";
        case FailureCode::EmptyValue:
            return "empty value";
        case FailureCode::NameTaken:
            return "name already taken";
        case FailureCode::NameClash:
            return "name given to another file of this run";
        case FailureCode::CannotRename:
            // Unlike CannotWrite, this takes the system's words directly and ignores `cause`.
            return "cannot rename: " + failure.system;
        case FailureCode::RenameWouldReplace:
            return "cannot rename: the file system cannot rename without the risk of overwriting";
        case FailureCode::CannotWrite:
            return "cannot write: " + CauseText(failure);
        case FailureCode::EmptyFind:
            return "the text to find is empty";
        case FailureCode::BadExpression:
            // Here `system` holds the words for the bad expression and `count` the offset in it.
            return failure.system + " at offset " + std::to_string(failure.count);
        case FailureCode::MissingGroup:
            // With count 3 and expected 1: "$3: the expression has only 1 group". Zero groups
            // takes the plural.
            return std::string("$").append(std::to_string(failure.count)) +
                   ": the expression has only " + std::to_string(failure.expected) +
                   (failure.expected == 1 ? " group" : " groups");
        case FailureCode::DollarWithoutDigit:
            return "\"$\" must be followed by a digit or \"$\"";
        case FailureCode::MatchFailed:
            return failure.system;
        case FailureCode::UnreplaceableMatch:
            return "the expression gave a match that cannot be replaced";
        case FailureCode::OutOfMemory:
            return "out of memory";
        case FailureCode::OddUtf16Length:
            return "the UTF-16 text has an odd number of bytes";
        case FailureCode::LineHoldsZeroByte:
            return "line " + std::to_string(failure.line) + " holds a zero byte";
        case FailureCode::LineNotUtf8:
            return "line " + std::to_string(failure.line) + " is not valid UTF-8";
        case FailureCode::SystemError:
            return failure.system;
        case FailureCode::NotS98:
            return "not an S98 file";
        case FailureCode::UnsupportedVersion:
            return "unsupported S98 version " + failure.name;
        case FailureCode::Damaged:
            return "damaged S98 file";
        case FailureCode::TagTooLarge:
            return "tag block larger than 16 MiB";
        case FailureCode::FileTooLarge:
            return "file too large";
        case FailureCode::NotLoadedForWriting:
            return "the file was not loaded for writing";
        case FailureCode::ReadOnlyFile:
            return "read-only file";
        case FailureCode::ChangedWhileWriting:
            return "file changed while it was being written";
        case FailureCode::KeepsBeingReplaced:
            return "file keeps being replaced";
        case FailureCode::FolderNotWritable:
            return "folder not writable: " + failure.system;
        case FailureCode::UntrustedBackup:
            return "an untrusted file has the backup name: " + failure.path;
        case FailureCode::OtherOwnersLink:
            return "link to a file of another owner: " + failure.path;
        case FailureCode::ChangedSinceLoad:
            return "file changed since it was loaded";
        case FailureCode::ChangedByAnotherProgram:
            return "file changed by another program since it was loaded";
        case FailureCode::NameDiffersOnlyInCase:
            return "another file's name differs from this one's only in case";
    }
    // Reached only by a value that is no enumerator, since each case returns. Without a default
    // label, compilers that check switches over enums can report a new code that has no words yet.
    return {};
}

}  // namespace

std::string FailureText(const Failure &failure) {
    std::string text = CodeText(failure, failure.code);
    // Added here and not in CodeText, so that it appears once, after the cause's words too, and
    // whatever the code is.
    if (!failure.keptIn.empty())
        text += " (the old contents are kept in " + failure.keptIn + ")";
    return text;
}

// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

// Why a job failed, as a code and the details it names. s98tag prints FailureText, the
// English words; the window words each code in the user's language (list/failure_words.h).
enum class FailureCode : std::uint8_t {
    None,
    // "cannot open: ", "cannot read: ", "cannot write: " and the words of `cause`, or without
    // one the system's words.
    CannotOpen,
    CannotRead,
    NotRegularFile,  // "not a regular file"
    // The CSV of tags.
    EmptyFile,             // "empty file"
    MalformedColumnNames,  // "malformed column names: " and what is wrong (`cause`)
    MalformedLine,         // "malformed line: " and what is wrong (`cause`)
    UnterminatedQuote,     // "unterminated quote"
    TextAfterQuote,        // "text after a closing quote"
    QuoteInUnquotedField,  // "quote inside an unquoted field"
    RecordTooLong,         // "record longer than 16 MiB"
    FieldCount,            // "N fields where the header has M"
    NoPathColumn,          // "no "path" column"
    ColumnTwice,           // "column "NAME" appears more than once"
    EmptyPath,             // "empty path"
    PathHoldsZeroByte,     // "path holds a zero byte"
    UnknownCharset,        // "unknown character set "NAME""
    // A value a tag cannot hold: "FIELD: " and the words, or the words alone without a field.
    ValueHoldsZeroByte,  // "holds a zero byte"
    ValueNotUtf8,        // "is not valid UTF-8"
    // Patterns of names.
    EmptyPattern,      // "empty pattern"
    UnclosedPercent,   // ""%" without a closing "%""
    UnknownToken,      // "unknown token "%NAME%"" (`name` holds "%NAME%")
    TokenTwice,        // "%title% appears more than once" (`name`)
    TokensTouch,       // "%title% and %artist% need text between them" (`name`, `other`)
    EmptyPatternPart,  // "empty part between "/" in the pattern"
    AnyTokenInName,    // "%*% cannot name a file"
    NameDoesNotMatch,  // "name does not match the pattern"
    // Naming files.
    EmptyName,           // "empty name"
    EmptyValue,          // "empty value": a token of the pattern has no value
    NameTaken,           // "name already taken"
    NameClash,           // "name given to another file of this run"
    CannotRename,        // "cannot rename: " and the system's words
    RenameWouldReplace,  // the file system cannot rename without replacing
    CannotWrite,         // "cannot write: " as CannotOpen
    // Finding and replacing text.
    EmptyFind,           // "the text to find is empty"
    BadExpression,       // the library's words and "at offset N" (`count`)
    MissingGroup,        // "$N: the expression has only K groups" (`count`, `expected`)
    DollarWithoutDigit,  // ""$" must be followed by a digit or "$""
    MatchFailed,         // matching failed: the library's words
    UnreplaceableMatch,  // "the expression gave a match that cannot be replaced"
    OutOfMemory,         // "out of memory"
    // A list of lines.
    OddUtf16Length,     // "the UTF-16 text has an odd number of bytes"
    LineHoldsZeroByte,  // "line N holds a zero byte" (`line`)
    LineNotUtf8,        // "line N is not valid UTF-8" (`line`)
    // Loading and saving a file of music.
    SystemError,          // the system's words alone
    NotS98,               // "not an S98 file"
    UnsupportedVersion,   // "unsupported S98 version V" (`name` holds V)
    Damaged,              // "damaged S98 file"
    TagTooLarge,          // "tag block larger than 16 MiB"
    FileTooLarge,         // "file too large"
    NotLoadedForWriting,  // "the file was not loaded for writing"
    ReadOnlyFile,         // "read-only file"
    ChangedWhileWriting,  // "file changed while it was being written"
    KeepsBeingReplaced,   // "file keeps being replaced"
    FolderNotWritable,    // "folder not writable: " and the system's words
    UntrustedBackup,      // "an untrusted file has the backup name: PATH" (`path`)
    OtherOwnersLink,      // "link to a file of another owner: PATH" (`path`, the link's target)
    ChangedSinceLoad,     // "file changed since it was loaded": a file that became a link
    // "file changed by another program since it was loaded": the window's changes of a row
    // cannot be joined with what another program wrote.
    ChangedByAnotherProgram,
    // "another file's name differs from this one's only in case": on Windows, where a file
    // beside such a name cannot be replaced by name without touching the other.
    NameDiffersOnlyInCase,
};

struct Failure {
    FailureCode code = FailureCode::None;
    // What is wrong with a malformed line or column names (one of the quote faults,
    // RecordTooLong or FieldCount); why a file cannot be opened, read or written.
    FailureCode cause = FailureCode::None;
    std::string system;  // the system's (or a library's) words, already in the user's locale
    std::string name;    // the column, character set or pattern token the failure names
    std::string other;   // TokensTouch: the second token
    std::string field;   // the tag field whose value is at fault
    std::string path;    // the file the failure names
    // A write that failed part-way and could not put the file's old bytes back: the backup
    // that holds them (" (the old contents are kept in PATH)" follows the words).
    std::string keptIn;
    // A quote fault found on a later line than the record's first: that line (else 0); the
    // line of a list at fault.
    std::size_t line = 0;
    // FieldCount: the record's fields; BadExpression: the offset; MissingGroup: the group.
    std::size_t count = 0;
    // FieldCount: the header's fields; MissingGroup: the expression's groups.
    std::size_t expected = 0;

    bool Failed() const { return code != FailureCode::None; }
};

// A failure with its code and, where the system gave them, the system's words.
inline Failure MakeFailure(FailureCode code, std::string system = {}) {
    Failure failure;
    failure.code = code;
    failure.system = std::move(system);
    return failure;
}

// A failure of `code` (CannotOpen, CannotRead, CannotWrite) for the reason `why`, whose code
// becomes the cause and whose details stay.
inline Failure Because(FailureCode code, Failure why) {
    why.cause = why.code;
    why.code = code;
    return why;
}

// s98tag's English words for a failure; empty for none.
std::string FailureText(const Failure &failure);

// SPDX-License-Identifier: MIT
#include "commands.h"

#include "codepage.h"
#include "file_io.h"
#include "file_list.h"
#include "ordered_work.h"
#include "play_length.h"
#include "safe_file.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// m:ss.mmm, minutes not limited to two digits.
std::string FormatMilliseconds(uint64_t ms) {
    // Large enough for any input: the highest uint64_t gives 15 digits of minutes, so at most 22
    // characters and the terminator.
    char text[48];
    // 125045 ms becomes "2:05.045": 125045 / 60000 = 2 minutes, 125 % 60 = 5 seconds, 45 ms left
    // over.
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ".%03" PRIu64, ms / 60000,
                  ms / 1000 % 60, ms % 1000);
    return text;
}

// The playing time as JSON values (null when unknown or without loop) and as text.
struct PlayTimes {
    // These hold finished JSON, digits or null, and ShowJson pastes them in without quotes;
    // anything else put here must be valid JSON too.
    std::string ticks = "null", lengthMs = "null", loopTicks = "null", loopLengthMs = "null";
    std::string lengthText = "unknown";
    std::string loopText = "unknown";
};

// Starts from the "unknown" defaults and replaces only what can be worked out, so an early return
// or a failed conversion still leaves every member printable.
PlayTimes TimesOf(const PlayLength &length, const CS98V3 &s98) {
    PlayTimes times;
    if (!length.known)
        return times;
    times.ticks = std::to_string(length.ticks);
    // The tick count above stays even when the timer gives no time in milliseconds: JSON then has
    // a number in "ticks" and null in "length_ms".
    if (const auto ms =
            TicksToMilliseconds(length.ticks, s98.TimerNumerator, s98.TimerDenominator)) {
        times.lengthMs = std::to_string(*ms);
        times.lengthText = FormatMilliseconds(*ms);
    }
    // From here the length is known, so a missing loop is a fact and not a gap. In JSON both cases
    // are null; only the text tells "none" from "unknown".
    times.loopText = "none";
    if (length.hasLoop) {
        times.loopTicks = std::to_string(length.loopTicks);
        // Back to "unknown" until the conversion succeeds, or a loop whose time cannot be computed
        // would read as "none".
        times.loopText = "unknown";
        if (const auto ms =
                TicksToMilliseconds(length.loopTicks, s98.TimerNumerator, s98.TimerDenominator)) {
            times.loopLengthMs = std::to_string(*ms);
            times.loopText = FormatMilliseconds(*ms);
        }
    }
    return times;
}

// The character set of a tag with a tag line as show and a dry run name it: "ANSI",
// "UTF-8", or "UTF-8 (no byte-order mark)" for a UTF-8 block read without the mark.
std::string CharsetLabel(const S98Tag &tag) {
    std::string label(CharsetName(tag.charset));
    if (tag.charset == TagCharset::Utf8 && !tag.byteOrderMark)
        label += " (no byte-order mark)";
    return label;
}

// The JSON line of a file, one object written field by field in a fixed order (written
// directly, as building a JSON tree per file would cost more than reading the file).
std::string ShowJson(const std::string &file, const CS98V3 &s98, const PlayLength &length) {
    auto number = [](uint64_t value) { return std::to_string(value); };
    // The object and its "devices" array stay open here; the code below must close both on each
    // way out.
    std::string json =
        "{" + JsonFileMembers(file) +
        ",\"ok\":true,\"version\":" + JsonString(std::string(1, s98.Version)) + ",\"timer\":[" +
        number(s98.TimerNumerator) + "," + number(s98.TimerDenominator) +
        "],\"tag_offset\":" + number(s98.TagOffset) + ",\"dump_offset\":" + number(s98.DumpOffset) +
        ",\"dump_size\":" + number(s98.DumpSize) + ",\"loop_offset\":" + number(s98.LoopOffset) +
        ",\"file_size\":" + std::to_string(s98.FileSize) +
        ",\"device_count\":" + number(s98.DeviceCount) + ",\"devices\":[";
    for (uint32_t i = 0; i < s98.DeviceCount; ++i) {
        const DeviceInfo &device = s98.Devices[i];
        json += i == 0 ? "{\"type\":" : ",{\"type\":";
        json += number(device.Type) + ",\"name\":";
        // The bound keeps a type number from the file inside the DeviceName table. A type beyond
        // it gets a null name, and its number is still given in "type".
        json += device.Type < static_cast<uint32_t>(CS98V3::DeviceNameCount)
                    ? JsonString(s98.DeviceName[device.Type])
                    : "null";
        json += ",\"clock\":" + number(device.Clock) + ",\"pan\":" + number(device.Pan) + "}";
    }
    const PlayTimes times = TimesOf(length, s98);
    json += "],\"ticks\":" + times.ticks + ",\"length_ms\":" + times.lengthMs +
            ",\"loop_ticks\":" + times.loopTicks + ",\"loop_length_ms\":" + times.loopLengthMs +
            ",\"tag\":";
    const S98Tag &tag = s98.Tag;
    // Without a tag the line ends in "tag":null}, so a reader finds the "tag" member in both
    // cases.
    if (!tag.hasTag)
        return json + "null}";
    json += "{\"charset\":" + JsonString(std::string(CharsetName(tag.charset)));
    if (tag.charset == TagCharset::Utf8)
        json += tag.byteOrderMark ? ",\"bom\":true" : ",\"bom\":false";
    // Written only when something failed to decode; a missing member means zero.
    if (tag.undecodable > 0)
        json += ",\"undecodable\":" + std::to_string(tag.undecodable);
    for (int field = 0; field < TagTextFieldCount; ++field)
        json += ",\"" + std::string(TagFieldNames[field]) +
                "\":" + JsonString(TagFieldText(tag, field));
    // An array of [key, value] pairs and not an object, so that repeated keys and the order of the
    // lines survive.
    json += ",\"other\":[";
    for (std::size_t i = 0; i < tag.others.size(); ++i)
        json += (i == 0 ? "[" : ",[") + JsonString(DecodeTagText(tag.others[i].key, tag.charset)) +
                "," + JsonString(DecodeTagText(tag.others[i].value, tag.charset)) + "]";
    // Closes the "other" array, the tag object and the file's object. The line break is added by
    // ShowFiles.
    return json + "]}}";
}

std::string ShowText(const std::string &file, const CS98V3 &s98, const PlayLength &length) {
    std::string text = EscapePathForText(file) + "\n";
    // Adds the value as it is, so a caller must escape text that comes from the file first, as is
    // done for the version.
    auto line = [&text](const std::string &label, const std::string &value) {
        text += "  " + label + ": " + value + "\n";
    };
    line("version", EscapeForText(std::string(1, s98.Version)));
    line("timer", std::to_string(s98.TimerNumerator) + "/" + std::to_string(s98.TimerDenominator));
    line("dump",
         "offset " + std::to_string(s98.DumpOffset) + ", size " + std::to_string(s98.DumpSize));
    line("loop offset", std::to_string(s98.LoopOffset));
    const PlayTimes times = TimesOf(length, s98);
    line("length", times.lengthText);
    line("loop", times.loopText);
    line("tag offset", std::to_string(s98.TagOffset));
    line("file size", std::to_string(s98.FileSize));
    line("devices", std::to_string(s98.DeviceCount));
    for (uint32_t i = 0; i < s98.DeviceCount; ++i) {
        const DeviceInfo &device = s98.Devices[i];
        // Same bound as in ShowJson, but a type outside the table is shown by its number, such as
        // "type 99".
        const std::string name = device.Type < static_cast<uint32_t>(CS98V3::DeviceNameCount)
                                     ? s98.DeviceName[device.Type]
                                     : "type " + std::to_string(device.Type);
        text += "    " + name + ", clock " + std::to_string(device.Clock) + " Hz, pan " +
                std::to_string(device.Pan) + "\n";
    }
    const S98Tag &tag = s98.Tag;
    if (!tag.hasTag) {
        line("tag", "none");
        return text;
    }
    std::string charset = CharsetLabel(tag);
    // One lost byte in an ANSI tag gives "ANSI (1 byte not decoded)", two give "(2 bytes not
    // decoded)".
    if (tag.undecodable > 0)
        charset += " (" + std::to_string(tag.undecodable) + " byte" +
                   (tag.undecodable == 1 ? "" : "s") + " not decoded)";
    line("tag", charset);
    // A value of several lines: each following line indented under the first.
    auto value = [&text](const std::string &label, const std::string &value) {
        // Its length is also the indent of the following lines: for "other" that is 4 + 5 + 2 = 11
        // spaces.
        const std::string head = "    " + label + ": ";
        text += head;
        std::size_t start = 0;
        while (true) {
            const std::size_t end = value.find('\n', start);
            // Split first and escape afterwards: EscapeForText would turn the line breaks into a
            // visible \n and leave nothing to split at. On the last piece end is npos, and substr
            // cuts the oversized count down to the rest of the text.
            text += EscapeForText(value.substr(start, end - start)) + "\n";
            if (end == std::string::npos)
                break;
            text += std::string(head.size(), ' ');
            // May equal value.size() when the value ends in a line break; substr then gives an
            // empty last line and the loop ends.
            start = end + 1;
        }
    };
    for (int field = 0; field < TagTextFieldCount; ++field)
        value(std::string(TagFieldNames[field]), TagFieldText(tag, field));
    for (const TagOtherLine &other : tag.others)
        value("other", DecodeTagText(other.key, tag.charset) + "=" +
                           DecodeTagText(other.value, tag.charset));
    return text;
}

// What a file's tag shows, for a dry run's lines.
struct Shown {
    std::string charset;  // as CharsetLabel names it, empty without a tag
    TagTexts values;
};

// Returns its own copies of the texts, so a result taken before an edit of s98.Tag still holds the
// old values afterwards.
Shown ShownTag(const CS98V3 &s98) {
    return {s98.Tag.hasTag ? CharsetLabel(s98.Tag) : std::string(), ShownTexts(s98)};
}

void PrintChanges(const std::string &file, const Shown &before, const Shown &after) {
    const std::string name = EscapePathForText(file);
    auto change = [&name](std::string_view what, const std::string &old, const std::string &now) {
        // Equal values print nothing, so a dry run that changes nothing is silent. A changed one
        // reads like: a.s98: charset: "ANSI" -> "UTF-8".
        if (old != now)
            PrintOut(name + ": " + std::string(what) + ": \"" + EscapeForText(old) + "\" -> \"" +
                     EscapeForText(now) + "\"\n");
    };
    // Compares labels and not the character sets themselves, so a UTF-8 tag that only gains its
    // byte-order mark is listed as a change too.
    change("charset", before.charset, after.charset);
    for (int field = 0; field < TagTextFieldCount; ++field)
        change(TagFieldNames[field], before.values[field], after.values[field]);
}

// Used after a dry run's edit and after a real save alike, one line on the error output for each
// entry.
void PrintWarnings(const std::string &file, const std::vector<TagUnmappable> &warnings) {
    for (const TagUnmappable &w : warnings)
        PrintErr("s98tag: " + EscapePathForText(file) + ": warning: " + EscapeForText(w.key) +
                 ": " + std::to_string(w.count) + " character" + (w.count == 1 ? "" : "s") +
                 " not in code page 932 written as \"?\"\n");
}

bool SetOne(const std::string &file, CS98V3::LeftoverCheck leftovers, const PathOrigin &origin,
            const TagChange &change, const TagPattern *fromName, bool dryRun, std::string &reason) {
    // A copy for this file: the change passed in is shared by all the jobs, while the values taken
    // from the name differ from file to file.
    TagChange merged = change;
    if (fromName) {
        // Only the text matched depends on dropping ".." here; the file is the one named. The
        // pattern's "/" stands for the separator of the system's paths.
        const NameMatch match = MatchTagsFromPath(
            *fromName, GenericUtf8FromPath(PathFromUtf8(AbsolutePath(file)).lexically_normal()));
        // A path that does not fit the pattern fails here, before the file is opened, even if the
        // command gave other values to set.
        if (!match.matched) {
            reason = FailureText(match.error);
            return false;
        }
        // A value given explicitly wins over one from the name; the name fills only the fields
        // that were left unset.
        for (int field = 0; field < TagTextFieldCount; ++field)
            if (!merged.values[field])
                merged.values[field] = match.values[field];
    }
    return ChangeFileTag(
        file, leftovers, origin, dryRun, [&merged](const CS98V3 &) { return merged; }, reason);
}

bool RemoveOne(const std::string &file, CS98V3::LeftoverCheck leftovers, const PathOrigin &origin,
               bool dryRun, std::string &reason) {
    // A removal is an edit like any other, so it shares the dry run, the saving and the failure
    // reports of ChangeFileTag with SetOne.
    TagEdit remove;
    remove.removeTag = true;
    return ChangeFileTag(
        file, leftovers, origin, dryRun, [&remove](const CS98V3 &) { return remove; }, reason);
}

// The code point of a valid UTF-8 sequence of the given length.
char32_t DecodeSequence(const std::string &text, std::size_t at, std::size_t length) {
    // Indexed by sequence length, to strip the length bits from the first byte. For E2 80 AE: E2 &
    // 0F = 2, then six bits from each following byte give 0x202E. Nothing is checked here, so the
    // length must come from Utf8SequenceLength and not be 0.
    static const unsigned leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t value = static_cast<unsigned char>(text[at]) & leadMask[length];
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return value;
}

// Unicode's format characters (general category Cf): invisible, and some of them (the
// bidirectional overrides and isolates) reorder the text around them on a terminal.
bool IsFormatCharacter(char32_t c) {
    // Both ends of a range belong to it; a single character is written as a range of one.
    static const std::pair<char32_t, char32_t> ranges[] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
        {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
        {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
        {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
        {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    for (const auto &[first, last] : ranges)
        if (c >= first && c <= last)
            return true;
    return false;
}

void AppendCodePoint(std::string &out, unsigned value, const char *format) {
    // The longest escape used, \U with eight digits, takes 10 characters and the terminator. The
    // format must take exactly one unsigned value.
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, format, value);
    out += escaped;
}

}  // namespace

// Only the first argument is escaped; the reason is printed as given. It need not be a bare path:
// the CSV import passes the file with a line number, such as "list.csv:12".
void ReportFailure(const std::string &what, const std::string &reason) {
    PrintErr("s98tag: " + EscapePathForText(what) + ": " + reason + "\n");
}

CS98V3::BackupCheck BackupCheckOf(const ListedFile &file) {
    return file.noBackupListed ? CS98V3::BackupCheck::ListingHasNone : CS98V3::BackupCheck::Look;
}

CS98V3::LeftoverCheck LeftoverCheckOf(const ListedFile &file) {
    return file.noLeftoverListed ? CS98V3::LeftoverCheck::ListingHasNone
                                 : CS98V3::LeftoverCheck::Look;
}

// One key for the different spellings of a path, handed to OrderedWork::Add with each job that
// writes: "a.s98", "./a.s98" and "b/../a.s98" come out equal. lexically_normal works on the text
// alone, so it does not follow links.
std::string WriteKey(const std::string &file) {
    return Utf8FromPath(PathFromUtf8(AbsolutePath(file)).lexically_normal());
}

// To be called once the jobs have finished. A failure here makes the whole command fail, even when
// each file was saved without an error.
bool FlushFolders(FolderSyncBatch &batch) {
    std::string folder;
    Failure reason;
    if (batch.Flush(folder, reason))
        return true;
    ReportFailure(folder, FailureText(Because(FailureCode::CannotWrite, std::move(reason))));
    return false;
}

// Makes sense only after a successful Load. It goes to the error output, so the JSON lines on the
// standard output stay parseable.
void WarnIfReadFromBackup(const std::string &file, const CS98V3 &s98) {
    if (s98.ReadFromBackup())
        PrintErr("s98tag: " + EscapePathForText(file) +
                 ": warning: an interrupted write was found; showing the file as it was before "
                 "it\n");
}

// An empty result means "no tag", which ChangeFromCsv must tell apart from a tag in either
// character set.
std::optional<TagCharset> TagCharsetOf(const CS98V3 &s98) {
    if (!s98.Tag.hasTag)
        return std::nullopt;
    return s98.Tag.charset;
}

// Also called for files without a tag, by ShownTag and the CSV export among others.
TagTexts ShownTexts(const CS98V3 &s98) {
    return TagFieldTexts(s98.Tag);
}

// changeOf gets the loaded file and may answer nullopt to leave it alone, which counts as success.
// On false, reason holds the text to report; on true it is not touched.
bool ChangeFileTag(const std::string &file, CS98V3::LeftoverCheck leftovers,
                   const PathOrigin &origin, bool dryRun, const TagChangeOf &changeOf,
                   std::string &reason) {
    CS98V3 s98;
    if (dryRun) {
        // The dry run only reads, so leftovers and origin play no part in it.
        if (!s98.Load(PathFromUtf8(file))) {
            reason = FailureText(s98.LastFailure());
            return false;
        }
        WarnIfReadFromBackup(file, s98);
        const std::optional<TagChange> change = changeOf(s98);
        if (!change)
            return true;
        // Must be taken before ApplyTagEdit, which changes s98.Tag in memory; afterwards the old
        // values are gone and no difference would show.
        const Shown before = ShownTag(s98);
        const TagEditResult result = ApplyTagEdit(s98.Tag, *change);
        PrintChanges(file, before, ShownTag(s98));
        PrintWarnings(file, result.unmappable);
        return true;
    }
    TagSaveOptions options;
    options.leftovers = leftovers;
    options.origin = origin;
    // The change is worked out inside the save, from the file as SaveTagChange presents it, and
    // not from a copy loaded earlier.
    const TagSaveResult saved = SaveTagChange(
        PathFromUtf8(file),
        [&changeOf](const CS98V3 &present) {
            std::optional<TagChange> change = changeOf(present);
            return change ? TagSavePlan::Writing(std::move(*change)) : TagSavePlan::Leaving();
        },
        s98, options);
    if (saved.failure.Failed()) {
        reason = FailureText(saved.failure);
        return false;
    }
    // Only after a successful save, as the warnings say that characters were written as "?".
    PrintWarnings(file, saved.unmappable);
    return true;
}

std::string EscapeForText(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8SequenceLength(text, i);
        // Not valid UTF-8 at this point: show the one byte and go on with the next, so the valid
        // text after it is still read properly. "a", FF, "b" becomes a\xffb.
        if (length == 0) {
            AppendCodePoint(out, byte, "\\x%02x");
            ++i;
            continue;
        }
        if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            AppendCodePoint(out, static_cast<unsigned char>(text[i + 1]), "\\u%04x");
        } else if (length > 1 && IsFormatCharacter(DecodeSequence(text, i, length))) {
            const char32_t c = DecodeSequence(text, i, length);
            AppendCodePoint(out, c, c > 0xFFFF ? "\\U%08x" : "\\u%04x");
        } else if (byte == '\\') {
            // Doubled, so that a backslash in the text cannot be mistaken for the start of one of
            // the escapes made here.
            out += "\\\\";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            AppendCodePoint(out, byte, "\\x%02x");
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out;
}

std::string EscapePathForText(const std::string &path) {
    // Where "\" separates names it stays single, so that a printed path can be used as it is;
    // elsewhere it is an ordinary character and gets doubled.
    if (!BackslashSeparatesNames)
        return EscapeForText(path);
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = path.find('\\', start);
        // The last piece passes npos as its count, which means up to the end. Cutting at "\"
        // cannot split a character, as UTF-8 never uses that byte inside a longer sequence.
        out += EscapeForText(path.substr(start, at == std::string::npos ? at : at - start));
        if (at == std::string::npos)
            return out;
        out += '\\';
        start = at + 1;
    }
}

// Returns the text with its quotes, as valid UTF-8 whatever bytes come in.
std::string JsonString(const std::string &text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            // One for each bad byte, so the original bytes are lost; JsonFileMembers adds them
            // separately for paths.
            out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
            ++i;
            continue;
        }
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            AppendCodePoint(out, byte, "\\u%04x");
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out + "\"";
}

std::string Base64(std::string_view bytes) {
    static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four digits for each group of three bytes, a begun group included: 4 bytes give (4 + 2) / 3
    // * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = std::min<std::size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        // Missing bytes of the last group count as zero, so the shifts below are the same for a
        // full and a short group.
        for (std::size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < left ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // A group of n bytes fills n + 1 digits and "=" pads the rest. "M" is 4D, the group
        // 4D0000: its first two digits are 19 (T) and 16 (Q), giving "TQ==".
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= left ? Digits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

// Gives members without braces, so the caller can put them at the start of its own object, for a
// shown file and for a failed one.
std::string JsonFileMembers(const std::string &file) {
    std::string members = "\"file\":" + JsonString(file);
    for (std::size_t i = 0, length = 0; i < file.size(); i += length) {
        length = Utf8SequenceLength(file, i);
        // The first bad byte settles it: "file" has lost information, so "file_bytes" carries the
        // whole path, not just the bad part.
        if (length == 0)
            return members + ",\"file_bytes\":\"" + Base64(file) + "\"";
    }
    return members;
}

int ShowFiles(const std::vector<std::string> &paths, bool recursive, bool json, int jobs) {
    // Atomic because the jobs set it from several threads. It only ever goes from 0 to 1, so the
    // order of failures does not matter.
    std::atomic<int> status{0};
    // A plain bool, as only the second callback of each job uses it; this relies on those
    // callbacks running one at a time and in the order of the files.
    bool first = true;
    OrderedWork work(jobs);
    ForEachListedFile(paths, recursive, jobs, [&](const ListedFile &listed) {
        // Carries the finished text from the first callback to the second, and stays empty when
        // the file could not be loaded.
        auto shown = std::make_shared<std::optional<std::string>>();
        work.Add(
            [&status, file = listed.path, backup = BackupCheckOf(listed), json, shown] {
                CS98V3 s98;
                PlayLength length;
                if (!s98.Load(PathFromUtf8(file), &length, backup)) {
                    const std::string reason = FailureText(s98.LastFailure());
                    // With JSON a failed file still gets its line on the standard output, with
                    // "ok":false, besides the message on the error output.
                    if (json)
                        PrintOut("{" + JsonFileMembers(file) +
                                 ",\"ok\":false,\"error\":" + JsonString(reason) + "}\n");
                    ReportFailure(file, reason);
                    status = 1;
                    return;
                }
                WarnIfReadFromBackup(file, s98);
                *shown = json ? ShowJson(file, s98, length) + "\n" : ShowText(file, s98, length);
            },
            // A blank line between two files' blocks.
            [&first, json, shown] {
                // A failed file leaves first as it is, so the first block really shown has no
                // blank line above it.
                if (!*shown)
                    return;
                PrintOut(json || first ? **shown : "\n" + **shown);
                first = false;
            });
    });
    // Must come before status is read, and before the locals that the callbacks hold by reference
    // go away.
    work.Finish();
    return status;
}

int SaveEachListedFile(const std::vector<std::string> &paths, bool recursive, int jobs,
                       const std::function<bool(const std::string &, CS98V3::LeftoverCheck,
                                                const PathOrigin &, std::string &)> &save) {
    // Declared outside the block below, so that it outlives the jobs that join it and can be
    // flushed after them.
    FolderSyncBatch batch;
    std::atomic<int> status{0};
    {
        OrderedWork work(jobs);
        ForEachListedFile(paths, recursive, jobs, [&](const ListedFile &listed) {
            // The parts of listed are copied into the job, which may run after this callback has
            // returned; batch, status and save outlive the work and are taken by reference.
            work.Add(
                [&, file = listed.path, leftovers = LeftoverCheckOf(listed),
                 origin = listed.origin] {
                    // Held for the whole save, so that it must be made before save is called.
                    const FolderSyncBatch::Join join(batch);
                    std::string reason;
                    if (!save(file, leftovers, origin, reason)) {
                        ReportFailure(file, reason);
                        status = 1;
                    }
                },
                {}, WriteKey(listed.path));
        });
        work.Finish();
    }
    // The flush runs even if some files failed, as others may have been written. If it fails the
    // result is 1, whatever status says.
    return FlushFolders(batch) ? status.load() : 1;
}

int SetFiles(const std::vector<std::string> &paths, bool recursive, const TagChange &change,
             const TagPattern *fromName, bool dryRun, int jobs) {
    // The lambda runs on several threads at once with the same change and fromName, so SetOne must
    // not modify either.
    return SaveEachListedFile(paths, recursive, jobs,
                              [&](const std::string &file, CS98V3::LeftoverCheck leftovers,
                                  const PathOrigin &origin, std::string &reason) {
                                  return SetOne(file, leftovers, origin, change, fromName, dryRun,
                                                reason);
                              });
}

int RemoveFiles(const std::vector<std::string> &paths, bool recursive, bool dryRun, int jobs) {
    return SaveEachListedFile(
        paths, recursive, jobs,
        [&](const std::string &file, CS98V3::LeftoverCheck leftovers, const PathOrigin &origin,
            std::string &reason) { return RemoveOne(file, leftovers, origin, dryRun, reason); });
}

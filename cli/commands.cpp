#include "commands.h"

#include "codepage.h"
#include "file_list.h"
#include "play_length.h"
#include "safe_file.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace {

const char *const FieldNames[CS98V3::TagFieldCount] = {
    "title", "artist", "game", "year", "genre", "comment", "copyright", "s98by", "system",
};

// The held bytes of a value: up to its terminating zero, never past its buffer.
std::string_view HeldBytes(const CS98V3 &s98, int field) {
    const char *value = s98.TagValue(field);
    return std::string_view(value, strnlen(value, CS98V3::ValueBufferSize));
}

std::u16string Decode(std::string_view bytes, bool utf8) {
    return utf8 ? Utf8ToUtf16(bytes) : Cp932ToUtf16(bytes);
}

std::string Encode(const std::u16string &text, bool utf8, std::size_t &unmappable) {
    unmappable = 0;
    return utf8 ? Utf16ToUtf8(text) : Utf16ToCp932(text, unmappable);
}

std::string DisplayText(const CS98V3 &s98, int field) {
    return Utf16ToUtf8(Decode(HeldBytes(s98, field), s98.Utf8 == 1));
}

// m:ss.mmm, minutes not limited to two digits.
std::string FormatMilliseconds(uint64_t ms) {
    char text[48];
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ".%03" PRIu64, ms / 60000,
                  ms / 1000 % 60, ms % 1000);
    return text;
}

// The playing time as JSON values (null when unknown or without loop) and as text.
struct PlayTimes {
    std::string ticks = "null", lengthMs = "null", loopTicks = "null", loopLengthMs = "null";
    std::string lengthText = "unknown";
    std::string loopText = "unknown";
};

PlayTimes TimesOf(const PlayLength &length, const CS98V3 &s98) {
    PlayTimes times;
    if (!length.known)
        return times;
    times.ticks = std::to_string(length.ticks);
    if (const auto ms =
            TicksToMilliseconds(length.ticks, s98.TimerNumerator, s98.TimerDenominator)) {
        times.lengthMs = std::to_string(*ms);
        times.lengthText = FormatMilliseconds(*ms);
    }
    times.loopText = "none";
    if (length.hasLoop) {
        times.loopTicks = std::to_string(length.loopTicks);
        times.loopText = "unknown";
        if (const auto ms =
                TicksToMilliseconds(length.loopTicks, s98.TimerNumerator, s98.TimerDenominator)) {
            times.loopLengthMs = std::to_string(*ms);
            times.loopText = FormatMilliseconds(*ms);
        }
    }
    return times;
}

// The JSON line of a file, one object written field by field in a fixed order (written
// directly, as building a JSON tree per file would cost more than reading the file).
std::string ShowJson(const std::string &file, const CS98V3 &s98, const PlayLength &length) {
    auto number = [](uint64_t value) { return std::to_string(value); };
    std::string json =
        "{\"file\":" + JsonString(file) +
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
        json += device.Type < static_cast<uint32_t>(CS98V3::DeviceNameCount)
                    ? JsonString(s98.DeviceName[device.Type])
                    : "null";
        json += ",\"clock\":" + number(device.Clock) + ",\"pan\":" + number(device.Pan) + "}";
    }
    const PlayTimes times = TimesOf(length, s98);
    json += "],\"ticks\":" + times.ticks + ",\"length_ms\":" + times.lengthMs +
            ",\"loop_ticks\":" + times.loopTicks + ",\"loop_length_ms\":" + times.loopLengthMs +
            ",\"tag\":";
    if (!s98.TagExists)
        return json + "null}";
    json += std::string("{\"charset\":") + (s98.Utf8 == 1 ? "\"UTF-8\"" : "\"ANSI\"");
    for (int field = 0; field < CS98V3::TagFieldCount; ++field)
        json +=
            std::string(",\"") + FieldNames[field] + "\":" + JsonString(DisplayText(s98, field));
    return json + "}}";
}

std::string ShowText(const std::string &file, const CS98V3 &s98, const PlayLength &length) {
    std::string text = EscapeForText(file) + "\n";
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
        const std::string name = device.Type < static_cast<uint32_t>(CS98V3::DeviceNameCount)
                                     ? s98.DeviceName[device.Type]
                                     : "type " + std::to_string(device.Type);
        text += "    " + name + ", clock " + std::to_string(device.Clock) + " Hz, pan " +
                std::to_string(device.Pan) + "\n";
    }
    if (!s98.TagExists) {
        line("tag", "none");
        return text;
    }
    line("tag", s98.Utf8 == 1 ? "UTF-8" : "ANSI");
    for (int field = 0; field < CS98V3::TagFieldCount; ++field)
        text += "    " + std::string(FieldNames[field]) + ": " +
                EscapeForText(DisplayText(s98, field)) + "\n";
    return text;
}

// What a file's tag shows, for a dry run's lines.
struct Shown {
    std::optional<TagCharset> charset;
    TagTexts values;
};

Shown ShownTag(const CS98V3 &s98) {
    return {TagCharsetOf(s98), ShownTexts(s98)};
}

void PrintChanges(const std::string &file, const Shown &before, const Shown &after) {
    const std::string name = EscapeForText(file);
    auto change = [&name](std::string_view what, const std::string &old, const std::string &now) {
        if (old != now)
            std::printf("%s: %.*s: \"%s\" -> \"%s\"\n", name.c_str(), int(what.size()), what.data(),
                        EscapeForText(old).c_str(), EscapeForText(now).c_str());
    };
    auto charsetName = [](std::optional<TagCharset> charset) {
        return charset ? std::string(CharsetName(*charset)) : std::string();
    };
    change("charset", charsetName(before.charset), charsetName(after.charset));
    for (int field = 0; field < CS98V3::TagFieldCount; ++field)
        change(TagFieldNames[field], before.values[field], after.values[field]);
}

struct Warning {
    int field;
    std::size_t count;
};

void PrintWarnings(const std::string &file, const std::vector<Warning> &warnings) {
    for (const Warning &w : warnings)
        std::fprintf(stderr,
                     "s98tag: %s: warning: %s: %zu character%s not in code page 932 written as "
                     "\"?\"\n",
                     EscapeForText(file).c_str(), FieldNames[w.field], w.count,
                     w.count == 1 ? "" : "s");
}

bool SetOne(const std::string &file, const TagChange &change, const TagPattern *fromName,
            bool dryRun, CS98V3 &s98, std::string &reason) {
    TagChange merged = change;
    if (fromName) {
        // Only the text matched depends on dropping ".." here; the file is the one named.
        const NameMatch match = MatchTagsFromPath(
            *fromName, std::filesystem::path(AbsolutePath(file)).lexically_normal().string());
        if (!match.matched) {
            reason = match.error;
            return false;
        }
        for (int field = 0; field < CS98V3::TagFieldCount; ++field)
            if (!merged.values[field])
                merged.values[field] = match.values[field];
    }
    const bool loaded = dryRun ? s98.Load(file) : s98.LoadForUpdate(file);
    WarnIfReadFromBackup(file, s98);
    if (!loaded || !ApplyTagChange(file, merged, dryRun, s98)) {
        reason = s98.LastErrorText();
        return false;
    }
    return true;
}

bool RemoveOne(const std::string &file, bool dryRun, CS98V3 &s98) {
    if (!(dryRun ? s98.Load(file) : s98.LoadForUpdate(file)))
        return false;
    WarnIfReadFromBackup(file, s98);
    if (dryRun) {
        PrintChanges(file, ShownTag(s98), Shown{});
        return true;
    }
    s98.ClearTag();
    return s98.Save(file);
}

// The code point of a valid UTF-8 sequence of the given length.
char32_t DecodeSequence(const std::string &text, std::size_t at, std::size_t length) {
    static const unsigned leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t value = static_cast<unsigned char>(text[at]) & leadMask[length];
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return value;
}

// Unicode's format characters (general category Cf): invisible, and some of them (the
// bidirectional overrides and isolates) reorder the text around them on a terminal.
bool IsFormatCharacter(char32_t c) {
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
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, format, value);
    out += escaped;
}

}  // namespace

bool TagChange::Empty() const {
    return !charset &&
           std::ranges::none_of(values, [](const auto &value) { return value.has_value(); });
}

void ReportFailure(const std::string &what, const std::string &reason) {
    std::fprintf(stderr, "s98tag: %s: %s\n", EscapeForText(what).c_str(), reason.c_str());
}

bool FlushFolders(FolderSyncBatch &batch) {
    std::string folder;
    std::string reason;
    if (batch.Flush(folder, reason))
        return true;
    ReportFailure(folder, "cannot write: " + reason);
    return false;
}

void WarnIfReadFromBackup(const std::string &file, const CS98V3 &s98) {
    if (s98.ReadFromBackup())
        std::fprintf(stderr,
                     "s98tag: %s: warning: an interrupted write was found; showing the file as it "
                     "was before it\n",
                     EscapeForText(file).c_str());
}

std::optional<TagCharset> TagCharsetOf(const CS98V3 &s98) {
    if (!s98.TagExists)
        return std::nullopt;
    return s98.Utf8 == 1 ? TagCharset::Utf8 : TagCharset::Ansi;
}

TagTexts ShownTexts(const CS98V3 &s98) {
    TagTexts texts;
    if (s98.TagExists)
        for (int field = 0; field < CS98V3::TagFieldCount; ++field)
            texts[field] = DisplayText(s98, field);
    return texts;
}

bool ApplyTagChange(const std::string &file, const TagChange &change, bool dryRun, CS98V3 &s98) {
    const Shown before = ShownTag(s98);
    const bool hadTag = s98.TagExists;
    const bool wasUtf8 = s98.Utf8 == 1;
    const bool utf8 =
        change.charset ? *change.charset == TagCharset::Utf8 : (hadTag ? wasUtf8 : true);

    s98.ClearTag();
    s98.Utf8 = utf8 ? 1 : 0;
    std::vector<Warning> warnings;
    for (int field = 0; field < CS98V3::TagFieldCount; ++field) {
        std::size_t unmappable = 0;
        if (change.values[field]) {
            s98.StoreTagValue(field, Encode(Utf8ToUtf16(*change.values[field]), utf8, unmappable));
        } else if (!hadTag) {
            continue;
        } else if (utf8 == wasUtf8) {
            s98.KeepOriginalValue(field);  // untouched: every byte it had
        } else {
            // The whole original value converted, then cut to the buffer at a character
            // boundary.
            s98.StoreTagValue(field,
                              Encode(Decode(s98.OriginalValue(field), wasUtf8), utf8, unmappable));
        }
        if (unmappable > 0)
            warnings.push_back({field, unmappable});
        if (s98.HasValue(field))
            s98.TagExists = true;
    }
    if (dryRun) {
        PrintChanges(file, before, ShownTag(s98));
    } else if (!s98.Save(file)) {
        return false;
    }
    PrintWarnings(file, warnings);
    return true;
}

std::string EscapeForText(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8SequenceLength(text, i);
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

std::string JsonString(const std::string &name) {
    std::string out = "\"";
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const std::size_t length = Utf8SequenceLength(name, i);
        if (length == 0) {
            AppendCodePoint(out, 0xDC00 + byte, "\\u%04x");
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
            out.append(name, i, length);
        }
        i += length;
    }
    return out + "\"";
}

int ShowFiles(const std::vector<std::string> &paths, bool recursive, bool json) {
    int status = 0;
    bool first = true;
    ForEachFile(paths, recursive, [&](const std::string &file) {
        CS98V3 s98;
        PlayLength length;
        if (!s98.Load(file, &length)) {
            const std::string reason = s98.LastErrorText();
            if (json)
                std::printf("{\"file\":%s,\"ok\":false,\"error\":%s}\n", JsonString(file).c_str(),
                            JsonString(reason).c_str());
            ReportFailure(file, reason);
            status = 1;
            return;
        }
        WarnIfReadFromBackup(file, s98);
        if (json) {
            std::printf("%s\n", ShowJson(file, s98, length).c_str());
        } else {
            std::printf("%s%s", first ? "" : "\n", ShowText(file, s98, length).c_str());
            first = false;
        }
    });
    return status;
}

int SetFiles(const std::vector<std::string> &paths, bool recursive, const TagChange &change,
             const TagPattern *fromName, bool dryRun) {
    FolderSyncBatch batch;
    int status = 0;
    ForEachFile(paths, recursive, [&](const std::string &file) {
        CS98V3 s98;
        std::string reason;
        if (!SetOne(file, change, fromName, dryRun, s98, reason)) {
            ReportFailure(file, reason);
            status = 1;
        }
    });
    return FlushFolders(batch) ? status : 1;
}

int RemoveFiles(const std::vector<std::string> &paths, bool recursive, bool dryRun) {
    FolderSyncBatch batch;
    int status = 0;
    ForEachFile(paths, recursive, [&](const std::string &file) {
        CS98V3 s98;
        if (!RemoveOne(file, dryRun, s98)) {
            ReportFailure(file, s98.LastErrorText());
            status = 1;
        }
    });
    return FlushFolders(batch) ? status : 1;
}

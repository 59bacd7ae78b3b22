#include "commands.h"

#include "codepage.h"
#include "file_list.h"
#include "safe_file.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

using Json = nlohmann::ordered_json;

const char *const FieldNames[CS98V3::TagFieldCount] = {
    "title", "artist", "game", "year", "genre", "comment", "copyright", "s98by", "system",
};

void ReportFailure(const std::string &file, const std::string &reason) {
    std::fprintf(stderr, "s98tag: %s: %s\n", file.c_str(), reason.c_str());
}

// The held bytes of a value: up to its terminating zero, never past its buffer.
std::string_view HeldBytes(const CS98V3 &s98, int field) {
    const char *value = s98.TagValue(field);
    return std::string_view(value, strnlen(value, CS98V3::ValueBufferSize));
}

std::u16string Decode(std::string_view bytes, bool utf8) {
    return utf8 ? Utf8ToUtf16(bytes) : Cp932ToUtf16(bytes);
}

std::string Encode(const std::u16string &text, bool utf8) {
    return utf8 ? Utf16ToUtf8(text) : Utf16ToCp932(text);
}

std::string DisplayText(const CS98V3 &s98, int field) {
    return Utf16ToUtf8(Decode(HeldBytes(s98, field), s98.Utf8 == 1));
}

std::string Dump(const Json &json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json ShowJson(const std::string &file, const CS98V3 &s98) {
    Json devices = Json::array();
    for (uint32_t i = 0; i < s98.DeviceCount; ++i) {
        const DeviceInfo &device = s98.Devices[i];
        Json name = nullptr;
        if (device.Type < static_cast<uint32_t>(CS98V3::DeviceNameCount))
            name = s98.DeviceName[device.Type];
        devices.push_back(
            {{"type", device.Type}, {"name", name}, {"clock", device.Clock}, {"pan", device.Pan}});
    }
    Json tag = nullptr;
    if (s98.TagExists) {
        tag = Json::object();
        tag["charset"] = s98.Utf8 == 1 ? "UTF-8" : "ANSI";
        for (int field = 0; field < CS98V3::TagFieldCount; ++field)
            tag[FieldNames[field]] = DisplayText(s98, field);
    }
    return Json{{"file", file},
                {"ok", true},
                {"version", std::string(1, s98.Version)},
                {"timer", {s98.TimerNumerator, s98.TimerDenominator}},
                {"tag_offset", s98.TagOffset},
                {"dump_offset", s98.DumpOffset},
                {"dump_size", s98.DumpSize},
                {"loop_offset", s98.LoopOffset},
                {"file_size", s98.FileSize},
                {"device_count", s98.DeviceCount},
                {"devices", devices},
                {"tag", tag}};
}

std::string ShowText(const std::string &file, const CS98V3 &s98) {
    std::string text = file + "\n";
    auto line = [&text](const std::string &label, const std::string &value) {
        text += "  " + label + ": " + value + "\n";
    };
    line("version", std::string(1, s98.Version));
    line("timer", std::to_string(s98.TimerNumerator) + "/" + std::to_string(s98.TimerDenominator));
    line("dump",
         "offset " + std::to_string(s98.DumpOffset) + ", size " + std::to_string(s98.DumpSize));
    line("loop offset", std::to_string(s98.LoopOffset));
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
        text += "    " + std::string(FieldNames[field]) + ": " + DisplayText(s98, field) + "\n";
    return text;
}

bool SetOne(const std::string &file, const TagChange &change, CS98V3 &s98) {
    if (!s98.Load(file))
        return false;
    const bool hadTag = s98.TagExists;
    const bool wasUtf8 = s98.Utf8 == 1;
    const bool utf8 = change.charset ? *change.charset != "ANSI" : (hadTag ? wasUtf8 : true);

    std::string values[CS98V3::TagFieldCount];
    for (int field = 0; field < CS98V3::TagFieldCount; ++field) {
        const std::string_view held = hadTag ? HeldBytes(s98, field) : std::string_view();
        if (change.values[field])
            values[field] = Encode(Utf8ToUtf16(*change.values[field]), utf8);
        else if (utf8 == wasUtf8)
            values[field] = std::string(held);  // same character set: exact bytes
        else
            values[field] = Encode(Decode(held, wasUtf8), utf8);
    }

    s98.ClearTag();
    s98.Utf8 = utf8 ? 1 : 0;
    for (int field = 0; field < CS98V3::TagFieldCount; ++field) {
        s98.StoreTagValue(field, values[field]);
        if (s98.TagValue(field)[0] != 0)
            s98.TagExists = true;
    }
    return s98.Save(file);
}

bool RemoveOne(const std::string &file, CS98V3 &s98) {
    if (!s98.Load(file))
        return false;
    s98.ClearTag();
    return s98.Save(file);
}

}  // namespace

int ShowFiles(const std::vector<std::string> &paths, bool recursive, bool json) {
    int status = 0;
    bool first = true;
    ForEachFile(paths, recursive, [&](const std::string &file) {
        CS98V3 s98;
        if (!s98.Load(file)) {
            const std::string reason = s98.LastErrorText();
            if (json)
                std::printf("%s\n",
                            Dump(Json{{"file", file}, {"ok", false}, {"error", reason}}).c_str());
            ReportFailure(file, reason);
            status = 1;
            return;
        }
        if (json) {
            std::printf("%s\n", Dump(ShowJson(file, s98)).c_str());
        } else {
            std::printf("%s%s", first ? "" : "\n", ShowText(file, s98).c_str());
            first = false;
        }
    });
    return status;
}

int SetFiles(const std::vector<std::string> &paths, bool recursive, const TagChange &change) {
    FolderSyncBatch batch;
    int status = 0;
    ForEachFile(paths, recursive, [&](const std::string &file) {
        CS98V3 s98;
        if (!SetOne(file, change, s98)) {
            ReportFailure(file, s98.LastErrorText());
            status = 1;
        }
    });
    return status;
}

int RemoveFiles(const std::vector<std::string> &paths, bool recursive) {
    FolderSyncBatch batch;
    int status = 0;
    ForEachFile(paths, recursive, [&](const std::string &file) {
        CS98V3 s98;
        if (!RemoveOne(file, s98)) {
            ReportFailure(file, s98.LastErrorText());
            status = 1;
        }
    });
    return status;
}

// SPDX-License-Identifier: MIT
// Loads arbitrary bytes as an S98 file for update; when they load, checks that the tag block
// reads back the same when written, applies an edit derived from the input (values, character
// set, a reading in another character set, removal), saves, and checks that the written file
// loads again with what was saved, in the character set it was saved in.
#include "codepage.h"
#include "play_length.h"
#include "s98v3.h"
#include "tag_block.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path &Folder() {
    static fs::path folder;
    return folder;
}

void RemoveFolder() {
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
}

void Check(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

bool WriteFile(const fs::path &path, const uint8_t *data, size_t size) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

// Reads the input from its end, so the choices do not disturb the file's header bytes.
class Choices {
  public:
    Choices(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return size_ == 0 ? 0 : data_[--size_]; }
    std::string Text(size_t length) {
        std::string text;
        while (text.size() < length && size_ > 0)
            text.push_back(static_cast<char>(Byte()));
        return text;
    }

  private:
    const uint8_t *data_;
    size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // A folder of this process's own; tmpfs where there is one, as every save flushes.
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "noku-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    Folder() = pattern;
    std::atexit(RemoveFolder);
    return 0;
}

// The input's bytes as a dump: walked whole (blocks of commands at a time) and a byte at a
// time (one command at a time), the walks agree, a loop point included.
void CheckWalk(const uint8_t *data, size_t size) {
    constexpr uint32_t DumpAt = 48;
    const uint32_t loop = size < 2 ? 0 : DumpAt + (data[0] | data[1] << 8) % (size + 1);
    DumpWalker whole(DumpAt, loop);
    whole.Feed(data, size);
    DumpWalker single(DumpAt, loop);
    for (size_t i = 0; i < size; ++i)
        single.Feed(data + i, 1);
    const PlayLength a = whole.Finish();
    const PlayLength b = single.Finish();
    Check(a.known == b.known && a.ticks == b.ticks && a.hasLoop == b.hasLoop &&
              a.loopTicks == b.loopTicks,
          "walks agree");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CheckWalk(data, size);
    const fs::path path = Folder() / "input.s98";
    if (!WriteFile(path, data, size))
        std::abort();

    CS98V3 s98;
    if (!s98.LoadForUpdate(path))
        return 0;
    Check(std::memcmp(s98.Magic, "S98", 3) == 0, "magic");
    Check(s98.DeviceCount >= 1 && s98.DeviceCount <= 64, "device count");
    Check(s98.TimerNumerator != 0 && s98.TimerDenominator != 0, "timer");

    // The block as written reads back with the same lines.
    const S98Tag read = s98.Tag;
    const std::string block = TagBlockBytes(read);
    Check(block.empty() == read.lines.empty(), "block written when it has lines");
    if (!block.empty()) {
        const S98Tag again =
            ReadTagBlock(std::string_view(block).substr(0, block.size() - 1), false);
        Check(again.values == read.values && again.hasTag == read.hasTag &&
                  again.others.size() == read.others.size(),
              "block round trip");
    }

    Choices choices(data, size);
    const uint8_t mode = choices.Byte();
    TagEdit edit;
    edit.removeTag = (mode & 7) == 7;
    if (mode & 2)
        edit.charset = (mode & 4) ? TagCharset::Utf8 : TagCharset::Ansi;
    if (mode & 32)
        edit.readAs = (mode & 64) ? TagCharset::Utf8 : TagCharset::Ansi;
    for (int field = 0; field < TagTextFieldCount; ++field) {
        if (!(choices.Byte() & 1))
            continue;
        std::string text = choices.Text(choices.Byte() % 64);
        std::erase(text, '\0');
        edit.values[field] = Utf16ToUtf8(Utf8ToUtf16(text));  // well-formed UTF-8
    }
    // The tag as the edit reads it: in the character set it names, if any.
    S98Tag base = read;
    if (edit.readAs)
        ReadTagAs(base, *edit.readAs);
    const TagCharset target = WrittenCharset(base, edit);
    ApplyTagEdit(s98.Tag, edit);
    if (!edit.removeTag && target == base.charset) {
        Check(s98.Tag.others.size() == read.others.size(), "other lines kept");
        for (int field = 0; field < TagTextFieldCount; ++field) {
            const std::string now = NormalTagValue(TagFieldText(s98.Tag, field));
            const std::string want = edit.values[field] ? NormalTagValue(*edit.values[field])
                                                        : NormalTagValue(TagFieldText(base, field));
            Check(target == TagCharset::Ansi || now == want, "values as set");
        }
    }
    const S98Tag applied = s98.Tag;
    const uint32_t deviceCount = s98.DeviceCount;
    const uint32_t dumpSize = s98.DumpSize;
    const bool tagExists = !applied.lines.empty();
    // A second name makes the save rewrite the file in place behind a backup.
    const fs::path link = Folder() / "link.s98";
    std::error_code ignored;
    fs::remove(link, ignored);
    if (mode & 16)
        fs::create_hard_link(path, link, ignored);
    if (!s98.Save(path))
        return 0;

    CS98V3 saved;
    Check(saved.Load(path), "saved file loads");
    Check(saved.Version == '3', "saved version");
    Check(saved.DeviceCount == deviceCount, "saved devices");
    Check(saved.DumpOffset == (deviceCount <= 6 ? 128 : 32 + 16 * deviceCount), "dump offset");
    Check(saved.DumpSize == dumpSize || saved.DumpSize == dumpSize + 1, "dump size");
    Check(tagExists == (saved.TagOffset != 0), "tag offset");
    Check(!(mode & 16) || !fs::exists(link) || fs::file_size(link) == fs::file_size(path),
          "both names of a file rewritten in place");
    Check(saved.Tag.values == applied.values && saved.Tag.hasTag == applied.hasTag,
          "saved tag reads back");
    // Code page 932 is never written so that it reads as UTF-8 (nor the other way round).
    Check(!tagExists || saved.Tag.charset == applied.charset, "saved tag keeps its character set");
    return 0;
}

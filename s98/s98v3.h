// SPDX-License-Identifier: MIT
#pragma once

#include "failure.h"
#include "music_print.h"
#include "play_length.h"
#include "safe_file.h"
#include "tag_block.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Why a load or a save failed; Load and Save themselves only answer true or false.
enum class S98Error {
    None,
    CannotOpen,          // the file cannot be opened for reading
    NotS98,              // the first three bytes are not "S98"
    UnsupportedVersion,  // the version character is neither '1' nor '3'
    Damaged,             // the header, device table or dump does not fit the file
    TagTooLarge,         // the tag block runs on past MaxTagBlockSize without its zero byte
    CannotWrite,         // the new image could not be written safely; the file is unchanged
};

struct DeviceInfo {
    uint32_t Type = 0;
    uint32_t Clock = 0;
    uint32_t Pan = 0;
    uint32_t Reserved = 0;
};

// In-memory image of one S98 file: header, device table, where the dump lies, and the tag as
// its lines (see S98Tag): the raw bytes of the file, in code page 932 or UTF-8 as the tag
// says. An object lives for one load and at most one save.
//
// A save is one read-modify-write: LoadForUpdate opens the file under an exclusive lock that
// is held until Save has replaced it (or the object ends), and Save builds the new image from
// that same open file. Load, for showing a file, takes no lock: a save replaces a file with
// one rename, so a reader sees the old file or the new one.
class CS98V3 {
  public:
    static constexpr int MaxDevices = 64;
    static constexpr int DeviceNameCount = 17;

    char Magic[3];
    char Version;
    uint32_t TimerNumerator;
    uint32_t TimerDenominator;
    uint32_t Compression;
    uint32_t TagOffset;
    uint32_t DumpOffset;
    uint32_t LoopOffset;
    uint32_t DeviceCount;
    DeviceInfo Devices[MaxDevices];
    // The tag as read; Save writes its lines (none: no tag block).
    S98Tag Tag;
    uint32_t DumpSize;
    std::filesystem::path FilePath;  // kept whole, however long
    int32_t FileSize;
    const char *DeviceName[DeviceNameCount];

    CS98V3();
    CS98V3(const CS98V3 &) = delete;
    CS98V3 &operator=(const CS98V3 &) = delete;

    void Clear();
    // Reads the file for showing it: one open, and for a file of up to WholeReadLimit bytes one
    // read of the whole file, from which header, devices, tag and (with `playLength`) the walk
    // of the dump are taken; a larger file is read in large blocks, only what is needed.
    // Objects share nothing, so distinct objects may load on different threads at once.
    // Where a write to the file was interrupted, reads the backup of its old bytes instead
    // (see OpenForReading) and ReadFromBackup tells so.
    // With BackupCheck::ListingHasNone (the caller has just listed the file's folder and no
    // backup name was in it) the backup is not looked for, which saves a question to a slow
    // file system per file. With `music`, the print of the file's music is taken too (see
    // MusicPrint).
    enum class BackupCheck { Look, ListingHasNone };
    bool Load(const std::filesystem::path &path, PlayLength *playLength = nullptr,
              BackupCheck backup = BackupCheck::Look, MusicPrint *music = nullptr);
    // Reads the file to change it: the file stays open and locked for the following Save. A
    // write to it that was interrupted is rolled back first (see
    // LockedFile::RecoverInterruptedWrite); when that cannot be done the load fails with
    // CannotWrite. With LeftoverCheck::ListingHasNone (the caller has just listed the file's
    // folder and no left-over replacement file was in it) no such file is looked for to be
    // removed; the backup of an interrupted in-place write always is. `origin` tells which
    // links on the path may be followed (see PathOrigin): a file it refuses fails with
    // CannotWrite and the reason, unread.
    enum class LeftoverCheck { Look, ListingHasNone };
    bool LoadForUpdate(const std::filesystem::path &path,
                       LeftoverCheck leftovers = LeftoverCheck::Look,
                       const PathOrigin &origin = {});
    // The print of the music of the file held by LoadForUpdate, from its locked bytes; false
    // when they cannot be read (nothing is held, or the read failed).
    bool LockedMusicPrint(MusicPrint &print) const;
    // Whether the last Load read the backup that an interrupted write left, not the file.
    bool ReadFromBackup() const { return fromBackup_; }
    // Whether the path's own name was a symbolic link that the last Load followed.
    bool ReadThroughLink() const { return throughLink_; }
    // Rewrites the file loaded by LoadForUpdate (path names it) with the held tag, safely
    // (see ReplaceLockedFile), and releases the lock. Fails with CannotWrite, the file
    // unchanged, when the object was not loaded for update, when the path no longer names the
    // loaded file, for a read-only file, and for an image over 2,147,483,647 bytes.
    bool Save(const std::filesystem::path &path);

    S98Error LastError() const { return lastError_; }
    // The last failure with its details, as s98tag and the window report it (see FailureText):
    // CannotOpen, CannotRead or CannotWrite with its cause (the system's words, or what the
    // safe save refused), NotS98, UnsupportedVersion with the version, Damaged; nothing after
    // a success.
    Failure LastFailure() const;

    // Files up to this length are read whole, in one request.
    static constexpr int64_t WholeReadLimit = 4 * 1024 * 1024;

  private:
    // An open file being read: its descriptor and length, and its bytes when held whole.
    struct Source {
        FileHandle fd = NoFile;
        int64_t size = 0;
        const uint8_t *bytes = nullptr;
        std::size_t ReadUpTo(uint64_t offset, void *buffer, std::size_t length) const;
    };
    // Whether the source is read whole: a file of up to WholeReadLimit bytes.
    static bool ReadsWhole(const Source &source);
    // Reads the file whole into `buffer` (room for source.size bytes) and points the source at
    // it.
    static void ReadWholeInto(Source &source, uint8_t *buffer);
    // Reads a file of up to WholeReadLimit bytes whole into `into` and points the source at it.
    static void ReadWhole(Source &source, std::vector<uint8_t> &into);
    bool ReadHeader(const Source &source);
    bool ReadTag(const Source &source);
    bool ReadMusicPrint(const Source &source, MusicPrint &print) const;
    static uint32_t GetDword(const uint8_t *buffer, uint32_t position);
    bool Rewrite(const std::filesystem::path &path);
    static void SetDword(uint8_t *image, uint32_t position, uint32_t value);
    bool Fail(S98Error error, Failure cause = {});

    S98Error lastError_ = S98Error::None;
    Failure lastCause_;          // CannotOpen, CannotWrite: why
    LockedFile lockedFile_;      // open and locked from LoadForUpdate to Save
    std::vector<uint8_t> held_;  // the locked file's bytes, when it was read whole
    bool fromBackup_ = false;
    bool throughLink_ = false;
};

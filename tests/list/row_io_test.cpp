// SPDX-License-Identifier: MIT
// Writing list rows back into files, checked against the bytes on disk.
#include "row_io.h"
#include "filelist_model.h"
#include "s98v3.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

// Writes the lowest byte first: 1000 is 0x3E8 and becomes E8 03 00 00. The image must already
// reach four bytes past the position, as nothing is enlarged here.
void PutDword(std::string &image, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        image[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The length is given because the dump begins with a zero byte, at which a plain literal would end
// and leave the string empty.
const std::string Dump("\x00\x01\x02\xFD", 4);

// A version-3 file with one device, the dump at 128 and, when tagBlock is not empty, that
// block right after the dump. This is also exactly the layout the writer produces.
std::string S98Image(const std::string &tagBlock) {
    std::string image(128, '\0');
    image.replace(0, 4, "S983");
    PutDword(image, 4, 10);
    PutDword(image, 8, 1000);
    // The tag position is 128 + 4 = 132, right after the dump, or 0 for a file without a tag
    // block. The tests compare whole files, so a wrong position fails them as surely as a wrong
    // tag.
    PutDword(image, 16, tagBlock.empty() ? 0 : 128 + static_cast<uint32_t>(Dump.size()));
    PutDword(image, 20, 128);
    PutDword(image, 28, 1);
    PutDword(image, 32, 4);
    PutDword(image, 36, 7987200);
    return image + Dump + tagBlock;
}

// Binary mode keeps line ends and zero bytes as they are on disk. A file that cannot be opened
// reads as an empty string.
std::string ReadAll(const QString &path) {
    std::ifstream in(LocalPath(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncating matters when a shorter file replaces a longer one, as the old tail would otherwise
// remain.
void WriteAll(const QString &path, const std::string &bytes) {
    std::ofstream out(LocalPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Stands right after "[S98]" and marks the block as UTF-8; the blocks here without it load as
// Ansi.
const std::string Bom("\xEF\xBB\xBF");

// The zero byte that ends a tag block. It is built by count because the literal "\0" would give an
// empty string.
const std::string Z(1, '\0');

// Builds a row without reading the file, so the values not given here are empty and the row
// carries none of the file's other lines.
FileRow Row(const QString &path, TagCharset charset, const QString &title,
            const QString &year = {}) {
    FileRow row;
    row.caption = FileListModel::FileNamePart(path);
    row.path = path;
    row.tag.hasTag = true;
    row.tag.charset = charset;
    row.tag.values[0] = title;
    row.tag.values[3] = year;
    return row;
}

// The row of a file as the list reads it, remembering what the file held.
FileRow Loaded(const QString &path) {
    CS98V3 s98;
    MusicPrint music;
    EXPECT_TRUE(s98.Load(LocalPath(path), nullptr, CS98V3::BackupCheck::Look, &music));
    return BuildFileRow(QFile::encodeName(path), s98, &music);
}

class RowIoTest : public ::testing::Test {
  protected:
    // Must be declared before path, whose initial value is made from it.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("song.s98"));
    void SetUp() override {
        WriteAll(path, S98Image("[S98]title=old\nfoo=bar\ncomment=old comment\n" + Z));
    }
};

TEST_F(RowIoTest, BuildsTypedValuesWholeWithTheOtherLines) {
    std::string longTitle;
    // 600 characters of three bytes each give 1800 bytes, enough to show a value cut at some
    // shorter fixed size.
    for (int i = 0; i < 600; ++i)
        longTitle += "\xE6\x9B\xB2";
    // The carriage return and the spaces around "Ripper" and "R" must not reach the values, and
    // the two comment lines become one value of two lines.
    WriteAll(path, S98Image("[S98]" + Bom + "title=" + longTitle + "\r\nRipper = R \ncomment=a\n" +
                            "comment=b\n" + Z));
    const FileRow row = Loaded(path);
    EXPECT_TRUE(row.tag.hasTag);
    EXPECT_EQ(row.tag.charset, TagCharset::Utf8);
    EXPECT_EQ(row.tag.values[0], QString(600, QChar(0x66F2)));
    EXPECT_EQ(row.tag.values[5], QStringLiteral("a\nb"));
    ASSERT_EQ(row.tag.others.size(), 1u);
    EXPECT_EQ(row.tag.others[0], std::pair(QStringLiteral("Ripper"), QStringLiteral("R")));

    // Only other kinds of lines: no tag, but the block's character set for a tag to come.
    WriteAll(path, S98Image("[S98]notes\n" + Z));
    const FileRow plain = Loaded(path);
    EXPECT_FALSE(plain.tag.hasTag);
    EXPECT_EQ(plain.tag.charset, TagCharset::Ansi);
}

TEST_F(RowIoTest, WritesOnlyWhatDiffersFromTheFile) {
    struct Case {
        const char *name;
        std::function<void(RowTag &)> change;
        std::string expectedBlock;  // empty: no tag block at all
    };
    const Case cases[] = {
        {"nothing changed", [](RowTag &) {}, "[S98]title=old\nfoo=bar\ncomment=old comment\n"},
        {"one value in code page 932", [](RowTag &t) { t.values[0] = QStringLiteral("あ"); },
         "[S98]title=\x82\xA0\nfoo=bar\ncomment=old comment\n"},
        {"a new value and the character set",
         [](RowTag &t) {
             t.charset = TagCharset::Utf8;
             t.values[3] = QStringLiteral("1987");
         },
         "[S98]" + Bom + "title=old\nfoo=bar\ncomment=old comment\nyear=1987\n"},
        {"a value of two lines", [](RowTag &t) { t.values[5] = QStringLiteral("a\nb"); },
         "[S98]title=old\nfoo=bar\ncomment=a\ncomment=b\n"},
        {"every value emptied keeps the other lines", [](RowTag &t) { t.values = {}; },
         "[S98]foo=bar\n"},
        {"no tag: the block goes", [](RowTag &t) { t = RowTag{}; }, ""},
        {"removed, then a value set",
         [](RowTag &t) {
             t = RowTag{};
             t.removed = true;
             t.hasTag = true;
             t.values[0] = QStringLiteral("new");
         },
         "[S98]" + Bom + "title=new\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FileRow row = Loaded(path);
        c.change(row.tag);
        EXPECT_TRUE(WriteFileRow(row).written);
        EXPECT_EQ(ReadAll(path), S98Image(c.expectedBlock.empty() ? "" : c.expectedBlock + Z));
    }
}

TEST_F(RowIoTest, MissingFileFailsAndCreatesNothing) {
    const QString gone = dir.filePath(QStringLiteral("gone.s98"));
    EXPECT_FALSE(WriteFileRow(Row(gone, TagCharset::Ansi, QStringLiteral("x"))).written);
    EXPECT_FALSE(QFile::exists(gone));
}

TEST_F(RowIoTest, UntouchedValuesKeepBytesThatDoNotDecodeCleanly) {
    // A broken code page 932 pair in the title, a clean artist.
    const std::string brokenTitle("ab\x81\x20z", 5);
    WriteAll(path, S98Image("[S98]title=" + brokenTitle + "\nartist=me\n" + Z));
    FileRow row = Loaded(path);
    ASSERT_TRUE(row.tag.hasTag);
    ASSERT_EQ(row.tag.charset, TagCharset::Ansi);

    row.tag.values[1] = QStringLiteral("you");  // the artist changes, the title does not
    ASSERT_TRUE(WriteFileRow(row).written);
    EXPECT_EQ(ReadAll(path), S98Image("[S98]title=" + brokenTitle + "\nartist=you\n" + Z));

    // A new character set converts every line, except one that does not decode.
    row.tag.charset = TagCharset::Utf8;
    ASSERT_TRUE(WriteFileRow(row).written);
    EXPECT_EQ(ReadAll(path),
              S98Image("[S98]" + Bom + "title=" + brokenTitle + "\nartist=you\n" + Z));
}

// A block in UTF-8 without the mark reads as UTF-8 and is written with the mark, its lines as
// they were; a damaged block says how many bytes did not decode.
TEST_F(RowIoTest, Utf8WithoutTheMarkIsReadAsUtf8AndWrittenWithIt) {
    WriteAll(path, S98Image("[S98]title=テスト\nripper=誰\n" + Z));
    FileRow row = Loaded(path);
    EXPECT_EQ(row.tag.charset, TagCharset::Utf8);
    EXPECT_TRUE(row.tag.withoutMark);
    EXPECT_EQ(row.tag.undecodable, 0u);
    EXPECT_EQ(row.tag.values[0], QStringLiteral("テスト"));
    row.tag.values[3] = QStringLiteral("1990");
    ASSERT_TRUE(WriteFileRow(row).written);
    EXPECT_EQ(ReadAll(path), S98Image("[S98]" + Bom + "title=テスト\nripper=誰\nyear=1990\n" + Z));
    EXPECT_FALSE(Loaded(path).tag.withoutMark);

    WriteAll(path, S98Image("[S98]title=\x93\xfa\xFD\xFE\n" + Z));
    row = Loaded(path);
    EXPECT_EQ(row.tag.charset, TagCharset::Ansi);
    EXPECT_EQ(row.tag.undecodable, 2u);
}

// A row whose tag was read again in another character set writes the file's lines in it, with
// what the user changed after; a write in code page 932 reads back as code page 932.
TEST_F(RowIoTest, TagReadAgainInAnotherSetIsWrittenAsItShows) {
    const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本 in UTF-8, valid in both
    struct Case {
        const char *name;
        std::string block;
        TagCharset readAs;
        std::string written;
    };
    const Case cases[] = {
        {"UTF-8 that code page 932 reads too", "[S98]title=" + nihon + "\nripper=" + nihon + "\n",
         TagCharset::Utf8,
         "[S98]" + Bom + "title=" + nihon + "\nripper=" + nihon + "\nyear=1990\n"},
        {"UTF-8 read as code page 932", "[S98]title=テスト\n", TagCharset::Ansi,
         "[S98]title=\xE3\x83?\xE3\x82\xB9\xE3\x83?\nyear=1990\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(path, S98Image(c.block + Z));
        FileRow row = Loaded(path);
        CS98V3 s98;
        ASSERT_TRUE(s98.Load(LocalPath(path)));
        ReadTagAs(s98.Tag, c.readAs);
        row.tag = RowTagOf(s98.Tag);
        row.tag.readAs = c.readAs;
        const RowTag shown = row.tag;
        row.tag.values[3] = QStringLiteral("1990");
        ASSERT_TRUE(WriteFileRow(row).written);
        EXPECT_EQ(ReadAll(path), S98Image(c.written + Z));
        const FileRow again = Loaded(path);
        EXPECT_EQ(again.tag.charset, c.readAs);
        if (c.readAs == TagCharset::Utf8) {
            EXPECT_EQ(again.tag.values[0], shown.values[0]);
        }
    }
}

TEST_F(RowIoTest, LongValuesAreWrittenWhole) {
    const QString text = QStringLiteral("a") + QString(600, QChar(0x3042));
    ASSERT_TRUE(WriteFileRow(Row(path, TagCharset::Utf8, text)).written);
    std::string expectedTitle = "a";
    for (int i = 0; i < 600; ++i)
        expectedTitle += "\xE3\x81\x82";
    // The row's empty comment empties the file's.
    EXPECT_EQ(ReadAll(path),
              S98Image("[S98]" + Bom + "title=" + expectedTitle + "\nfoo=bar\n" + Z));
    const FileRow row = Loaded(path);
    EXPECT_EQ(row.tag.values[0], text);
}

TEST_F(RowIoTest, ValuesAreWrittenAsPlayersReadThemBack) {
    const QString text = QStringLiteral(" a\r\nb \"q\" \n\n");
    ASSERT_TRUE(WriteFileRow(Row(path, TagCharset::Ansi, text)).written);
    EXPECT_EQ(ReadAll(path), S98Image("[S98]title=a\ntitle=b \"q\"\nfoo=bar\n" + Z));
}

TEST_F(RowIoTest, FailureSaysWhy) {
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const std::string before = ReadAll(path);
    RowWrite result = WriteFileRow(Row(path, TagCharset::Ansi, QStringLiteral("x")));
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.reason, QStringLiteral("書き込めません: 読み取り専用のファイルです"));
    EXPECT_EQ(ReadAll(path), before);
    result = WriteFileRow(
        Row(dir.filePath(QStringLiteral("gone.s98")), TagCharset::Ansi, QStringLiteral("x")));
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.reason, QStringLiteral("開けません: No such file or directory"));
}

// What a write killed in place leaves: the new bytes over the old ones, the old tail after
// them, and the backup of the old bytes beside the file.
TEST_F(RowIoTest, RowOfATornFileShowsTheBackupAndTheWriteRestoresIt) {
    const std::string old = S98Image("[S98]title=old\n" + std::string(1, '\0'));
    const std::string torn = S98Image("[S98]title=torn and longer\n");
    WriteAll(path, torn);
    WriteAll(dir.filePath(QStringLiteral(".song.s98.noku-backup")), old);

    CS98V3 s98;
    ASSERT_TRUE(s98.Load(LocalPath(path)));
    FileListModel model;
    model.appendRow(BuildFileRow(QFile::encodeName(path), s98));
    EXPECT_EQ(model.row(0).tag.values[0], QStringLiteral("old"));
    EXPECT_EQ(model.data(model.index(0, 3), Qt::ToolTipRole).toString(),
              QStringLiteral("書き込みが中断されました: 次の書き込みで元に戻します"));
    EXPECT_EQ(model.data(model.index(0, 3), Qt::DisplayRole).toString(), QStringLiteral("old"));

    FileRow row = model.row(0);
    row.tag.values[3] = QStringLiteral("1990");
    ASSERT_TRUE(WriteFileRow(row).written);
    EXPECT_EQ(ReadAll(path), S98Image("[S98]title=old\nyear=1990\n" + std::string(1, '\0')));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("song.s98")});
}

// Another program's crash-safe save of the file: the new bytes under the same name, in a new
// file (another inode).
void ReplaceFile(const QString &path, const std::string &bytes) {
    const QString fresh = path + QStringLiteral(".other");
    WriteAll(fresh, bytes);
    std::error_code error;
    std::filesystem::rename(LocalPath(fresh), LocalPath(path), error);
    ASSERT_FALSE(error) << error.message();
}

// A file changed by another program between the row's load and its write: what the row
// changed is applied to the file as it is now, or the file is left as the other program made
// it when the two changes cannot both stay.
TEST_F(RowIoTest, ChangesMadeMeanwhileByAnotherProgramAreKeptOrTheWriteIsRefused) {
    const std::string loadedBlock = "[S98]title=old\nfoo=bar\ncomment=old comment\n";
    struct Case {
        const char *name;
        std::function<void(RowTag &)> change;  // in the list
        std::string meanwhile;                 // the file's tag block as the other program left it
        std::string written;                   // the block after the write; empty: refused
    };
    auto title = [](const char *value) {
        return [value](RowTag &t) { t.values[0] = QString::fromUtf8(value); };
    };
    auto remove = [](RowTag &t) {
        t = RowTag{};
        t.removed = true;
    };
    const Case cases[] = {
        {"unchanged on disk but for a new inode", title("new"), loadedBlock,
         "[S98]title=new\nfoo=bar\ncomment=old comment\n"},
        {"another field changed", title("new"), "[S98]title=old\nartist=EXT\nfoo=bar\n",
         "[S98]title=new\nartist=EXT\nfoo=bar\n"},
        {"another line changed", title("new"), "[S98]title=old\nfoo=baz\ncomment=old comment\n",
         "[S98]title=new\nfoo=baz\ncomment=old comment\n"},
        {"the same field to the same value", title("new"), "[S98]title=new\nfoo=bar\n",
         "[S98]title=new\nfoo=bar\n"},
        {"the character set changed there, a value here", title("曲"),
         "[S98]" + Bom + "title=old\nfoo=bar\ncomment=old comment\n",
         "[S98]" + Bom + "title=曲\nfoo=bar\ncomment=old comment\n"},
        {"the character set changed here, a value there",
         [](RowTag &t) { t.charset = TagCharset::Utf8; }, "[S98]title=old\nartist=\x8B\xC8\n",
         "[S98]" + Bom + "title=old\nartist=曲\n"},
        {"removed here and there", remove, "", "-"},
        {"removed here, unchanged there", remove, loadedBlock, "-"},
        {"the same field to another value", title("new"), "[S98]title=other\nfoo=bar\n", ""},
        {"removed here, changed there", remove, "[S98]title=old\nfoo=bar\nyear=1990\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FileRow row = Loaded(path);
        c.change(row.tag);
        const std::string meanwhile = S98Image(c.meanwhile.empty() ? "" : c.meanwhile + Z);
        ReplaceFile(path, meanwhile);
        const RowWrite result = WriteFileRow(row);
        if (c.written.empty()) {
            EXPECT_FALSE(result.written);
            EXPECT_EQ(result.reason,
                      QStringLiteral("ファイルが読み込み後に別のプログラムで変更されました"));
            EXPECT_EQ(ReadAll(path), meanwhile);
            continue;
        }
        ASSERT_TRUE(result.written) << result.reason.toStdString();
        const std::string block = c.written == "-" ? "" : c.written + Z;
        EXPECT_EQ(ReadAll(path), S98Image(block));
        // The row learns the file as written, as a new load would show it.
        ASSERT_TRUE(result.file);
        const FileRow reread = Loaded(path);
        EXPECT_FALSE(TagDiffers(result.tag, reread.tag));
        EXPECT_EQ(result.file, reread.loaded);
    }
}

// The list and the file show the tag "title=old" but the file now holds other music (another
// file moved over it): the row's values are not written into it.
TEST_F(RowIoTest, AFileNowHoldingOtherMusicIsNotWritten) {
    FileRow row = Loaded(path);
    row.tag.values[0] = QStringLiteral("new");
    std::string other = S98Image("[S98]title=old\nfoo=bar\ncomment=old comment\n" + Z);
    other[129] = '\x05';  // one register write differs
    ReplaceFile(path, other);
    const RowWrite result = WriteFileRow(row);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.reason,
              QStringLiteral("ファイルが読み込み後に別のプログラムで変更されました"));
    EXPECT_EQ(ReadAll(path), other);
}

// Characters code page 932 cannot hold are written as "?" and named by their fields.
TEST_F(RowIoTest, CharactersWrittenAsQuestionMarksAreNamed) {
    FileRow row = Loaded(path);
    row.tag.values[0] = QStringLiteral("a\U0001F3B5b\U0001F3B5");
    row.tag.values[1] = QStringLiteral("\U0001F600");
    const RowWrite result = WriteFileRow(row);
    ASSERT_TRUE(result.written);
    ASSERT_EQ(result.unmappable.size(), 2u);
    EXPECT_EQ(result.unmappable[0].key, "title");
    EXPECT_EQ(result.unmappable[0].count, 2u);
    EXPECT_EQ(result.unmappable[1].key, "artist");
    EXPECT_EQ(result.unmappable[1].count, 1u);
    EXPECT_EQ(result.tag.values[0], QStringLiteral("a?b?"));
}

}  // namespace

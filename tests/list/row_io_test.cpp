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
#include <fstream>
#include <iterator>
#include <string>

namespace {

void PutDword(std::string &image, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        image[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

const std::string Dump("\x00\x01\x02\xFD", 4);

// A version-3 file with one device, the dump at 128 and, when tagBlock is not empty, that
// block right after the dump. This is also exactly the layout the writer produces.
std::string S98Image(const std::string &tagBlock) {
    std::string image(128, '\0');
    image.replace(0, 4, "S983");
    PutDword(image, 4, 10);
    PutDword(image, 8, 1000);
    PutDword(image, 16, tagBlock.empty() ? 0 : 128 + static_cast<uint32_t>(Dump.size()));
    PutDword(image, 20, 128);
    PutDword(image, 28, 1);
    PutDword(image, 32, 4);
    PutDword(image, 36, 7987200);
    return image + Dump + tagBlock;
}

std::string ReadAll(const QString &path) {
    std::ifstream in(LocalPath(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const QString &path, const std::string &bytes) {
    std::ofstream out(LocalPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const std::string Bom("\xEF\xBB\xBF");

FileRow Row(const QString &path, const QString &state, const QString &charset, const QString &title,
            const QString &year = {}) {
    FileRow row;
    row.caption = FileListModel::FileNamePart(path);
    row.sub[0] = state;
    row.sub[1] = charset;
    row.sub[2] = title;
    row.sub[5] = year;
    row.sub[FileRow::PathSubItem] = path;
    return row;
}

class RowIoTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("song.s98"));
    void SetUp() override {
        // The old tag carries keys the row does not hold; none of them may survive a write.
        WriteAll(path,
                 S98Image("[S98]title=old\nfoo=bar\ncomment=old comment\n" + std::string(1, '\0')));
    }
};

struct WriteCase {
    const char *name;
    QString state;
    QString charset;
    QString title;
    QString year;
    std::string expectedBlock;  // empty: no tag block at all
};

TEST_F(RowIoTest, WritesExactlyTheRowsTexts) {
    const std::string shiftJisA("\x82\xA0");  // "あ" in code page 932
    const WriteCase cases[] = {
        {"ANSI", TagMark(), "ANSI", QStringLiteral("あ"), "1987",
         "[S98]title=" + shiftJisA + "\nyear=1987\n" + std::string(1, '\0')},
        {"UTF-8", TagMark(), "UTF-8", QStringLiteral("あ"), "",
         "[S98]" + Bom + "title=\xE3\x81\x82\n" + std::string(1, '\0')},
        {"empty charset means UTF-8", TagMark(), "", QStringLiteral("x"), "",
         "[S98]" + Bom + "title=x\n" + std::string(1, '\0')},
        {"lower-case charset means UTF-8", TagMark(), "ansi", QStringLiteral("x"), "",
         "[S98]" + Bom + "title=x\n" + std::string(1, '\0')},
        {"tag mark with nine empty values", TagMark(), "ANSI", "", "", ""},
        {"no tag mark although values are set", "", "ANSI", QStringLiteral("x"), "1990", ""},
        {"another tag state text", QStringLiteral("o"), "ANSI", QStringLiteral("x"), "", ""},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EXPECT_TRUE(WriteFileRow(Row(path, c.state, c.charset, c.title, c.year)));
        EXPECT_EQ(ReadAll(path), S98Image(c.expectedBlock));
    }
}

TEST_F(RowIoTest, MissingFileFailsAndCreatesNothing) {
    const QString gone = dir.filePath(QStringLiteral("gone.s98"));
    EXPECT_FALSE(WriteFileRow(Row(gone, TagMark(), "ANSI", QStringLiteral("x"))));
    EXPECT_FALSE(QFile::exists(gone));
}

TEST_F(RowIoTest, UntouchedValuesKeepBytesThatDoNotDecodeCleanly) {
    // A broken code page 932 pair in the title, a clean artist.
    const std::string brokenTitle("ab\x81\x20", 4);
    WriteAll(path, S98Image("[S98]title=" + brokenTitle + "\nartist=me\n" + std::string(1, '\0')));
    CS98V3 s98;
    ASSERT_TRUE(s98.Load(LocalPath(path)));
    FileRow row = BuildFileRow(path, s98);
    ASSERT_EQ(row.sub[0], TagMark());
    ASSERT_EQ(row.sub[1], QStringLiteral("ANSI"));

    row.sub[3] = QStringLiteral("you");  // the artist changes, the title does not
    ASSERT_TRUE(WriteFileRow(row));
    EXPECT_EQ(ReadAll(path),
              S98Image("[S98]title=" + brokenTitle + "\nartist=you\n" + std::string(1, '\0')));

    // Once the character set changes, every value is converted from its text.
    row.sub[1] = QStringLiteral("UTF-8");
    ASSERT_TRUE(WriteFileRow(row));
    const std::string written = ReadAll(path);
    EXPECT_EQ(written.find(brokenTitle), std::string::npos);
    EXPECT_NE(written.find("[S98]" + Bom + "title=ab"), std::string::npos);
}

TEST_F(RowIoTest, LongUntouchedValueKeepsAllItsBytes) {
    // 330 three-byte characters and a CR: 991 bytes, shown as the first 512 (which end
    // inside a character).
    std::string longTitle;
    for (int i = 0; i < 330; ++i)
        longTitle += "\xE6\x9B\xB2";
    longTitle += "\r";
    WriteAll(path,
             S98Image("[S98]" + Bom + "title=" + longTitle + "\ngame=g\n" + std::string(1, '\0')));
    CS98V3 s98;
    ASSERT_TRUE(s98.Load(LocalPath(path)));
    FileRow row = BuildFileRow(path, s98);
    ASSERT_EQ(row.loadedBytes[0], longTitle);
    ASSERT_EQ(row.sub[2].size(), 171);  // 170 characters and the cut one's replacement
    row.sub[4] = QStringLiteral("h");
    ASSERT_TRUE(WriteFileRow(row));
    EXPECT_EQ(ReadAll(path),
              S98Image("[S98]" + Bom + "title=" + longTitle + "\ngame=h\n" + std::string(1, '\0')));

    // In the other character set the whole original is converted and cut at a character
    // boundary; a converted value carries no CR (the CR LF line's end is dropped).
    row.sub[1] = QStringLiteral("ANSI");
    ASSERT_TRUE(WriteFileRow(row));
    std::string ansi;
    for (int i = 0; i < 330; ++i)
        ansi += "\x8b\xc8";
    EXPECT_EQ(ReadAll(path), S98Image("[S98]title=" + ansi + "\ngame=h\n" + std::string(1, '\0')));
}

TEST_F(RowIoTest, ConvertedTextNeverCarriesLineBreaksQuotesOrZeros) {
    const QString text = QStringLiteral("a\nartist=x\rb\"c") + QChar(0) + QStringLiteral("d");
    ASSERT_TRUE(WriteFileRow(Row(path, TagMark(), "UTF-8", text)));
    EXPECT_EQ(ReadAll(path),
              S98Image("[S98]" + Bom + "title=a artist=x b c d\n" + std::string(1, '\0')));
}

TEST_F(RowIoTest, FailureSaysWhy) {
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const std::string before = ReadAll(path);
    QString reason;
    EXPECT_FALSE(WriteFileRow(Row(path, TagMark(), "ANSI", QStringLiteral("x")), &reason));
    EXPECT_EQ(reason, QStringLiteral("cannot write: read-only file"));
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_FALSE(WriteFileRow(
        Row(dir.filePath(QStringLiteral("gone.s98")), TagMark(), "ANSI", QStringLiteral("x")),
        &reason));
    EXPECT_EQ(reason, QStringLiteral("cannot open: No such file or directory"));
}

TEST_F(RowIoTest, OverlongValueIsCutAtACharacterBoundary) {
    // One ASCII letter and 600 three-byte characters: 1801 bytes, more than the 1023 that fit.
    const QString text = QStringLiteral("a") + QString(600, QChar(0x3042));
    ASSERT_TRUE(WriteFileRow(Row(path, TagMark(), "UTF-8", text)));
    std::string expectedTitle = "a";
    for (int i = 0; i < 340; ++i)
        expectedTitle += "\xE3\x81\x82";  // 1 + 340 * 3 = 1021 bytes; one more would be 1024
    EXPECT_EQ(ReadAll(path),
              S98Image("[S98]" + Bom + "title=" + expectedTitle + "\n" + std::string(1, '\0')));

    // The same in code page 932: two-byte characters after one ASCII byte end at 1023.
    ASSERT_TRUE(WriteFileRow(Row(path, TagMark(), "ANSI", text)));
    std::string expectedAnsi = "a";
    for (int i = 0; i < 511; ++i)
        expectedAnsi += "\x82\xA0";
    EXPECT_EQ(ReadAll(path), S98Image("[S98]title=" + expectedAnsi + "\n" + std::string(1, '\0')));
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
    model.appendRow(BuildFileRow(path, s98));
    EXPECT_EQ(model.subItem(0, 2), QStringLiteral("old"));
    EXPECT_EQ(model.data(model.index(0, 3), Qt::ToolTipRole).toString(),
              QStringLiteral("書き込みが中断されました: 次の書き込みで元に戻します"));
    EXPECT_EQ(model.data(model.index(0, 3), Qt::DisplayRole).toString(), QStringLiteral("old"));

    FileRow row = model.row(0);
    row.sub[5] = QStringLiteral("1990");
    ASSERT_TRUE(WriteFileRow(row));
    EXPECT_EQ(ReadAll(path), S98Image("[S98]title=old\nyear=1990\n" + std::string(1, '\0')));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("song.s98")});
}

}  // namespace

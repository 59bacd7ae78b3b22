// SPDX-License-Identifier: MIT
// The settings file: UTF-16 text, reading rules, rewriting rules.
#include "ini_file.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <limits>
#include <optional>

#include <unistd.h>

namespace {

// Encodes text the way the settings file is stored: the mark FF FE, then the low and the high byte
// of each UTF-16 unit, so 曲 (U+66F2) becomes F2 66. A character beyond U+FFFF is already two units
// in a QString and needs no special handling.
QByteArray Utf16File(const QString &text) {
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Undoes Utf16File: checks the two-byte mark, then reads the rest two bytes at a time. A failed
// check does not stop the test. The units are read in the machine's own byte order, which must be
// low byte first to match the file.
QString TextOf(const QByteArray &bytes) {
    EXPECT_TRUE(bytes.startsWith(QByteArray("\xFF\xFE", 2)));
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                              (bytes.size() - 2) / 2);
}

TEST(IniFile, IntegersInDecimalAndHexadecimal) {
    // Hexadecimal digits fill a 32-bit pattern, so $FFFFFFFF comes back as -1, while the decimal
    // 2147483648 is one above the largest int and gives no value. $100000000 needs a 33rd bit and
    // is refused too. A prefix without digits is not zero.
    struct Case {
        const char *text;
        std::optional<int> value;
    } cases[] = {
        {"120", 120},
        {"-5", -5},
        {"+7", 7},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$10", 16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"2147483648", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"1 2", std::nullopt},
        {"$100000000", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IniFile::ParseInteger(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(IniFile, ReadingTrimsIgnoresCommentsAndMatchesNamesWithoutCase) {
    // The lines end in CR LF, in LF alone and in CR alone, so all three must count as line ends.
    const IniFile ini =
        IniFile::FromBytes(Utf16File("X=1\r\n"  // before the first section: ignored
                                     "  [main]  \r\n"
                                     "; Y=2\r\n"
                                     "\r\n"
                                     "  y =  0x20  \r\n"
                                     "Dir = /music/s98/ \n"
                                     "W=abc\r\n"
                                     "Title=曲名=二つ目\r"
                                     "[Other]\r\n"
                                     "H=9\r\n"));
    EXPECT_EQ(ini.ReadInteger("Main", "X", 100), 100);
    EXPECT_EQ(ini.ReadInteger("MAIN", "Y", 100), 32);
    EXPECT_EQ(ini.ReadString("Main", "dir", ""), "/music/s98/");
    // W is present but not a number, which gives the default just as a missing key does.
    EXPECT_EQ(ini.ReadInteger("Main", "W", 1000), 1000);
    // The first equals sign splits the line; later ones belong to the value.
    EXPECT_EQ(ini.ReadString("Main", "Title", ""), QString("曲名=二つ目"));
    EXPECT_EQ(ini.ReadInteger("Main", "H", 300), 300);
    EXPECT_EQ(ini.ReadInteger("other", "h", 300), 9);
    // Y holds 32 here, so a number other than 1 also reads as true.
    EXPECT_TRUE(ini.ReadBool("Main", "Y", false));
    EXPECT_FALSE(ini.ReadBool("Main", "missing", false));
}

TEST(IniFile, RewriteKeepsOtherSectionsAndKeysDropsCommentsAppendsNewKeys) {
    IniFile ini =
        IniFile::FromBytes(Utf16File("junk before\r\n"
                                     "[Main]\r\n"
                                     "; hand-written comment\r\n"
                                     "Extra=keep me\r\n"
                                     "x=5\r\n"
                                     "\r\n"
                                     "[Mine]\r\n"
                                     "A=1\r\n"));
    // Finds x=5 in spite of the case. The line keeps its place after Extra but takes the spelling
    // passed in.
    ini.WriteInteger("Main", "X", -12);
    ini.WriteString("Main", "Dir", "/tmp/");
    ini.WriteBool("Main", "DirRecursive", true);
    ini.WriteInteger("New", "K", 3);
    EXPECT_EQ(TextOf(ini.ToBytes()), QString("[Main]\r\n"
                                             "Extra=keep me\r\n"
                                             "X=-12\r\n"
                                             "Dir=/tmp/\r\n"
                                             "DirRecursive=1\r\n"
                                             "\r\n"
                                             "[Mine]\r\n"
                                             "A=1\r\n"
                                             "\r\n"
                                             "[New]\r\n"
                                             "K=3\r\n"
                                             "\r\n"));
}

// Taken in pairs, the bytes 5B 4D of "[M" become the one unit U+4D5B, so no line begins with a
// bracket.
TEST(IniFile, TextInAnotherEncodingFindsNothing) {
    // Saved by a text editor as UTF-8: still read as UTF-16, so no section is found.
    const IniFile ini = IniFile::FromBytes(QByteArray("[Main]\r\nX=5\r\nY=6\r\n"));
    EXPECT_EQ(ini.ReadInteger("Main", "X", 100), 100);
    EXPECT_EQ(ini.ReadInteger("Main", "Y", 100), 100);
    IniFile rewritten = ini;
    // Nothing was read, so the rewritten file holds just this key and Y=6 is gone.
    rewritten.WriteInteger("Main", "X", 1);
    EXPECT_EQ(TextOf(rewritten.ToBytes()), QString("[Main]\r\nX=1\r\n\r\n"));
}

TEST(IniFile, MissingFileReadsEmptyAndSaveCreatesFolder) {
    // The process id keeps test runs going on at the same time out of each other's folders.
    const QString folder = QString::fromLocal8Bit(::testing::TempDir().c_str()) +
                           QStringLiteral("/ini_file_test_%1").arg(::getpid());
    const QString path = folder + QStringLiteral("/sub/NOKU.ini");
    const std::optional<IniFile> missing = IniFile::Load(path);
    ASSERT_TRUE(missing.has_value());
    IniFile ini = *missing;
    ini.WriteInteger("Main", "X", 7);
    // Two levels of folders have to be made here, the test's own and "sub" inside it.
    ASSERT_TRUE(ini.Save(path));
    const std::optional<IniFile> back = IniFile::Load(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->ReadInteger("Main", "X", 0), 7);
    // A folder where the file should be cannot be read as a settings file.
    EXPECT_FALSE(IniFile::Load(folder).has_value());
}

}  // namespace

// SPDX-License-Identifier: MIT
// The settings file: UTF-16 text, reading rules, rewriting rules.
#include "ini_file.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Builds a settings file as UTF-16 little-endian: the mark FF FE, then the low byte of each unit
// before the high one. 曲 (U+66F2) becomes F2 66.
QByteArray Utf16File(const QString &text) {
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QString TextOf(const QByteArray &bytes) {
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(bytes.startsWith(QByteArray("\xFF\xFE", 2)));
    // The two bytes of the mark are skipped and the rest counted in units of two: 12 bytes hold 5
    // units.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                              (bytes.size() - 2) / 2);
}

// Hexadecimal takes any 32-bit pattern, so $FFFFFFFF is -1, while $100000000 needs 33 bits and
// fails. Decimal must lie within int: 2147483647 is read, one more is not.
TEST(IniFile, IntegersInDecimalAndHexadecimal) {
    struct Case {
        const char *text;
        // nullopt means that the text is no integer, which keeps it apart from a real 0.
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
    // The lines end in CR LF, in LF alone and in CR alone, and all three must separate keys. In
    // the Title line only the first "=" divides name from value.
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
    // 0x20 is 32; the commented-out Y=2 does not count.
    EXPECT_EQ(ini.ReadInteger("MAIN", "Y", 100), 32);
    EXPECT_EQ(ini.ReadString("Main", "dir", ""), "/music/s98/");
    // A value that is no integer gives the caller's default, not 0.
    EXPECT_EQ(ini.ReadInteger("Main", "W", 1000), 1000);
    EXPECT_EQ(ini.ReadString("Main", "Title", ""), QString("曲名=二つ目"));
    // H stands only in [Other], and a key is not looked up across sections.
    EXPECT_EQ(ini.ReadInteger("Main", "H", 300), 300);
    EXPECT_EQ(ini.ReadInteger("other", "h", 300), 9);
    // Y is 32, and a number other than 0 reads as true.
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
    // Matches "x=5" without regard to case: the line keeps its place after Extra but takes the
    // spelling of the write, X=-12.
    ini.WriteInteger("Main", "X", -12);
    ini.WriteString("Main", "Dir", "/tmp/");
    ini.WriteBool("Main", "DirRecursive", true);
    // The section does not exist yet and is added at the end.
    ini.WriteInteger("New", "K", 3);
    // "junk before" belongs to no section and is dropped like the comment. New keys follow the
    // existing ones of their section, and each section ends with one blank line.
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

TEST(IniFile, TextIsReadByItsMarkOrItsBytesAndWrittenAsUtf16Le) {
    const QString text = QStringLiteral("[Main]\r\nDir=/曲/\r\nX=5\n");
    // Gives the text without a mark, so the cases below can put one in front or leave it out. For
    // 曲 the bytes are 66 F2 in big-endian order and F2 66 in little-endian.
    auto utf16 = [&](bool bigEndian) {
        QByteArray bytes;
        for (QChar c : text) {
            const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
            bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
        }
        return bytes;
    };
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8 without a mark", text.toUtf8()},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"UTF-16 LE with its mark", QByteArray("\xFF\xFE", 2) + utf16(false)},
        {"UTF-16 BE with its mark", QByteArray("\xFE\xFF", 2) + utf16(true)},
        {"UTF-16 LE without a mark", utf16(false)},
        // 曲 in code page 932, as an editor saves "ANSI" on a Japanese system.
        {"code page 932", QByteArray("[Main]\r\nDir=/\x8B\xC8/\r\nX=5\n")},
    };
    // The code page 932 case can be told from UTF-8 because 曲 is 8B C8 there, and 8B cannot begin
    // a UTF-8 character.
    for (const auto &c : cases) {
        IniFile ini = IniFile::FromBytes(c.bytes);
        EXPECT_EQ(ini.ReadString("Main", "Dir", ""), QStringLiteral("/曲/")) << c.name;
        EXPECT_EQ(ini.ReadInteger("Main", "X", 100), 5) << c.name;
        ini.WriteInteger("Main", "Y", 6);
        // The output is the same for every input: the encoding of the source is not kept, and the
        // lone LF after X=5 becomes CR LF.
        EXPECT_EQ(TextOf(ini.ToBytes()), QStringLiteral("[Main]\r\nDir=/曲/\r\nX=5\r\nY=6\r\n\r\n"))
            << c.name;
    }
}

// Runs the body in a child process and gives back its exit status, or -1 when it has not ended
// within ten seconds (it is killed then): a read that blocks or never ends fails the test
// instead of hanging it.
int StatusWithin10s(const std::function<int()> &body) {
    const pid_t pid = ::fork();
    // _exit leaves without the exit handlers and stream flushing of the parent's copy, so the
    // child cannot repeat test output. Only the low 8 bits of the result reach the parent.
    if (pid == 0)
        ::_exit(body());
    // 1000 rounds of 10 ms make the ten seconds. WNOHANG lets waitpid return 0 while the child
    // still runs.
    for (int waited = 0; waited < 1000; ++waited) {
        int status = 0;
        // 102 stands for a child ended by a signal; the body used below returns only 0, 1 or 2.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 102;
        ::usleep(10 * 1000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // No exit status can be -1, as they run from 0 to 255. The child has been waited for by now,
    // so no zombie stays behind.
    return -1;
}

TEST(IniFile, OnlyARegularFileOfAtMostOneMebibyteIsReadAndOnlyARegularFileWritten) {
    namespace fs = std::filesystem;
    // The process id keeps runs at the same time out of each other's folder.
    const fs::path folder =
        fs::path(::testing::TempDir()) / ("ini_kinds_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "folder");
    // Opening a fifo for reading blocks until a writer comes, which is why each case runs in a
    // child with a time limit.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    // A device that never reaches an end of file.
    fs::create_symlink("/dev/zero", folder / "zero");
    fs::create_symlink(folder / "fifo", folder / "to-fifo");
    // A link to itself cannot be resolved, so opening it fails.
    fs::create_symlink(folder / "loop", folder / "loop");
    {
        // Over the limit: a key at its start is not read, and a save writes the file anew.
        QFile big(QString::fromStdString((folder / "big.ini").string()));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write("[Main]\r\nX=5\r\n");
        // With the 13 bytes before it the file is 13 bytes over the limit. It is closed at the end
        // of this block, so the bytes are on disk before Load runs.
        big.write(QByteArray(IniFile::MaxBytes, ';'));
    }
    const struct {
        const char *name;
        bool written;  // saved, or left as it is
    } cases[] = {
        {"fifo", false}, {"to-fifo", false}, {"folder", false},
        {"loop", false}, {"zero", false},    {"big.ini", true},
    };
    for (const auto &c : cases) {
        const QString path = QString::fromStdString((folder / c.name).string());
        // A failed EXPECT in the child would be lost to the parent, so the outcome travels as a
        // status: 1 for a wrong load, 2 for a save whose result is not the expected one.
        const int status = StatusWithin10s([&] {
            const std::optional<IniFile> ini = IniFile::Load(path);
            // Load must succeed with empty settings, so X gives its default of 100. A 5 would mean
            // that big.ini had been read.
            if (!ini || ini->ReadInteger("Main", "X", 100) != 100)
                return 1;
            // Never written through a link to a device: the test may run as root.
            if (std::string(c.name) == "zero")
                return 0;
            IniFile changed = *ini;
            changed.WriteInteger("Main", "X", 7);
            return changed.Save(path) == c.written ? 0 : 2;
        });
        EXPECT_EQ(status, 0) << c.name;
    }
    // A save that replaced its target would have left regular files in these places.
    EXPECT_TRUE(fs::is_fifo(folder / "fifo"));
    EXPECT_TRUE(fs::is_symlink(folder / "to-fifo"));
    EXPECT_TRUE(fs::is_directory(folder / "folder"));
    EXPECT_TRUE(fs::is_symlink(folder / "zero"));
    const std::optional<IniFile> rewritten =
        IniFile::Load(QString::fromStdString((folder / "big.ini").string()));
    ASSERT_TRUE(rewritten.has_value());
    // The child wrote this value, and the default 0 differs from it, so 7 can only come from the
    // file.
    EXPECT_EQ(rewritten->ReadInteger("Main", "X", 0), 7);

    // A link to a settings file stays a link; the file it names is replaced.
    fs::create_symlink(folder / "big.ini", folder / "to-file");
    const QString link = QString::fromStdString((folder / "to-file").string());
    IniFile changed = *rewritten;
    changed.WriteInteger("Main", "X", 8);
    ASSERT_TRUE(changed.Save(link));
    EXPECT_TRUE(fs::is_symlink(folder / "to-file"));
    EXPECT_EQ(IniFile::Load(link)->ReadInteger("Main", "X", 0), 8);
    fs::remove_all(folder);
}

TEST(IniFile, MissingFileReadsEmptyAndSaveCreatesFolder) {
    // Neither this folder nor "sub" in it exists yet, so the save has to create two levels.
    const QString folder = QString::fromLocal8Bit(::testing::TempDir().c_str()) +
                           QStringLiteral("/ini_file_test_%1").arg(::getpid());
    const QString path = folder + QStringLiteral("/sub/NOKU.ini");
    const std::optional<IniFile> missing = IniFile::Load(path);
    // A missing file counts as empty settings; nullopt is kept for a file that could not be read.
    ASSERT_TRUE(missing.has_value());
    IniFile ini = *missing;
    ini.WriteInteger("Main", "X", 7);
    ASSERT_TRUE(ini.Save(path));
    const std::optional<IniFile> back = IniFile::Load(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->ReadInteger("Main", "X", 0), 7);
    // A file that cannot be opened is no empty file.
    ::chmod(QFile::encodeName(path).constData(), 0);
    // Root may read a file whatever its mode, so the check would fail there.
    if (::geteuid() != 0) {
        EXPECT_FALSE(IniFile::Load(path).has_value());
    }
    // A name of 300 characters is over the usual limit of 255 bytes, so opening fails for a reason
    // other than a missing file, for root as well.
    const QString tooLong = folder + QLatin1Char('/') + QString(300, QLatin1Char('x'));
    EXPECT_FALSE(IniFile::Load(tooLong).has_value());
}

}  // namespace

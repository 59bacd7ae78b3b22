// SPDX-License-Identifier: MIT
#include "shoperation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#if defined(_WIN32)
#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>

// A file system that cannot rename without replacing, on request: renameat2 with
// RENAME_NOREPLACE is refused with EINVAL, as some network and FUSE file systems do; the
// plain renames still work, so a fallback to them would be seen replacing a file.
std::atomic<bool> refuseNoReplace{false};

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to,
                         unsigned int flags) noexcept {
    if (refuseNoReplace && (flags & RENAME_NOREPLACE) != 0) {
        errno = EINVAL;
        return -1;
    }
    using Real = int (*)(int, const char *, int, const char *, unsigned int);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "renameat2"));
    return real(fromFolder, from, toFolder, to, flags);
}
#endif

namespace {

#if defined(_WIN32)
// What the Recycle Bin holds, as the shell lists it: each item's name as shown and its name
// for parsing (where the bin keeps it).
struct BinItem {
    QString name;
    QString kept;
};

QString ItemName(IShellFolder *folder, PCUITEMID_CHILD item, SHGDNF form) {
    STRRET text;
    wchar_t buffer[4096];
    if (FAILED(folder->GetDisplayNameOf(item, form, &text)) ||
        FAILED(StrRetToBufW(&text, item, buffer, DWORD(std::size(buffer)))))
        return {};
    return QString::fromWCharArray(buffer);
}

std::vector<BinItem> RecycleBinItems() {
    std::vector<BinItem> items;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellFolder *desktop = nullptr;
    IShellFolder *bin = nullptr;
    IEnumIDList *list = nullptr;
    PIDLIST_ABSOLUTE binId = nullptr;
    if (SUCCEEDED(SHGetDesktopFolder(&desktop)) &&
        SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &binId)) &&
        SUCCEEDED(desktop->BindToObject(binId, nullptr, IID_PPV_ARGS(&bin))) &&
        bin->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN,
                         &list) == S_OK) {
        PITEMID_CHILD item = nullptr;
        while (list->Next(1, &item, nullptr) == S_OK) {
            items.push_back(
                {ItemName(bin, item, SHGDN_NORMAL), ItemName(bin, item, SHGDN_FORPARSING)});
            CoTaskMemFree(item);
        }
    }
    for (IUnknown *object : std::initializer_list<IUnknown *>{list, bin, desktop})
        if (object)
            object->Release();
    CoTaskMemFree(binId);
    if (SUCCEEDED(com))
        CoUninitialize();
    return items;
}
#endif

// A name no earlier run left in the trash, with Japanese text and a space in it.
QString UniqueName(const QString &stem) {
    return QStringLiteral("%1 ごみ箱 %2.s98")
        .arg(stem)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

class FileOperations : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
#if !defined(_WIN32)
        // The desktop's trash goes under the temporary folder, on the same file system as the
        // files, so nothing reaches the real trash or the root of the disk. (Windows's Recycle
        // Bin is the system's; under wine the test is given a home of its own.)
        savedHome = qgetenv("HOME");
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", QFile::encodeName(Path("home")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(Path("home/.local/share")));
        QDir().mkpath(Path("home/.local/share"));
#endif
    }
    void TearDown() override {
#if !defined(_WIN32)
        qputenv("HOME", savedHome);
        qputenv("XDG_DATA_HOME", savedDataHome);
#endif
    }

    // Whether the trash holds a file named `name` with this content.
    void ExpectInTrash(const QString &name, const QByteArray &content) {
#if defined(_WIN32)
        const std::vector<BinItem> items = RecycleBinItems();
        const auto found = std::find_if(items.begin(), items.end(), [&](const BinItem &item) {
            return item.name == name || item.kept.endsWith(name);
        });
        ASSERT_NE(found, items.end()) << name.toStdString() << " is not in the Recycle Bin";
        QFile kept(found->kept);
        if (kept.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(kept.readAll(), content);
        }
#else
        const QString trash = "home/.local/share/Trash/";
        EXPECT_EQ(Read(trash + "files/" + name), content);
        EXPECT_TRUE(Exists(trash + "info/" + name + ".trashinfo"));
#endif
    }

    QString Path(const QString &name) const {
        return dir.filePath(name);
    }
    void Write(const QString &name, const QByteArray &content) {
        QDir().mkpath(QFileInfo(Path(name)).path());
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray Read(const QString &name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    bool Exists(const QString &name) const {
        return QFileInfo::exists(Path(name));
    }
    QStringList Paths(const QStringList &names) const {
        QStringList paths;
        for (const QString &name : names)
            paths << (name.isEmpty() ? name : Path(name));
        return paths;
    }

    QTemporaryDir dir;
    QByteArray savedHome, savedDataHome;
    TSHOperation op{nullptr};
};

TEST(NameList, EachEntryEndsInNulAndOneMoreNulEndsTheList) {
    struct Case {
        QStringList list;
        std::u16string names;
    };
    // The lengths are given because a string built from the literal alone would stop at its first
    // NUL. In the third row, 8 + 1 units for the first name, 4 + 1 for the second and the closing
    // NUL make 15. An empty list gives no NUL at all.
    const Case cases[] = {
        {{}, std::u16string()},
        {{"a"}, std::u16string(u"a\0\0", 3)},
        {{"C:\\x.s98", "ファイル"}, std::u16string(u"C:\\x.s98\0ファイル\0\0", 15)},
        {{"a", "", "b"}, std::u16string(u"a\0\0b\0\0", 6)},
        {{""}, std::u16string(u"\0\0", 2)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TSHOperation::CreateNameList(c.list), c.names) << c.list.join('|').toStdString();
}

TEST_F(FileOperations, DeleteMovesToTheTrashAndDeleteNoUndoRemovesForGood) {
    const QString first = UniqueName("a"), second = UniqueName("b");
    Write(first, "A");
    Write(second, "B");
    Write("folder/c.s98", "C");
    EXPECT_TRUE(op.Delete(Paths({first, second})));
    EXPECT_TRUE(op.LastError.isEmpty());
    EXPECT_FALSE(Exists(first));
    EXPECT_FALSE(Exists(second));
    ExpectInTrash(first, "A");
    ExpectInTrash(second, "B");

    EXPECT_TRUE(op.DeleteNoUndo(Paths({"folder"})));
    EXPECT_FALSE(Exists("folder"));
#if !defined(_WIN32)
    EXPECT_EQ(QDir(Path("home/.local/share/Trash/files"))
                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name),
              (QStringList{first, second}));
#endif
}

#if !defined(_WIN32)
// The trash's info names the original path escaped as in URLs, so a name with "%" or a line
// break comes back as it was and adds no lines of its own.
TEST_F(FileOperations, TrashInfoHoldsTheOriginalPathEscaped) {
    for (const QString &name : {QStringLiteral("100%25 曲.s98"),
                                QStringLiteral("two\nPath=elsewhere\nDeletionDate=1.s98")}) {
        Write(name, "N");
        ASSERT_TRUE(op.Delete(Paths({name}))) << op.LastError.toStdString();
        QFile info(Path("home/.local/share/Trash/info/" + name + ".trashinfo"));
        ASSERT_TRUE(info.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = info.readAll().split('\n');
        ASSERT_EQ(lines.size(), 4) << name.toStdString();  // the last one empty
        EXPECT_EQ(lines[0], "[Trash Info]");
        EXPECT_EQ(QByteArray::fromPercentEncoding(lines[1]),
                  "Path=" + QFile::encodeName(Path(name)));
        EXPECT_FALSE(lines[1].contains(' '));
        EXPECT_TRUE(lines[2].startsWith("DeletionDate=20")) << lines[2].toStdString();
        EXPECT_EQ(lines[3], "");
    }
}
#endif

#if defined(_WIN32)
// The shell takes no path longer than MAX_PATH for the Recycle Bin: such a file is refused
// with the reason and stays, rather than deleted for good.
TEST_F(FileOperations, PathTooLongForTheRecycleBinIsRefusedAndStays) {
    const QString deep = QString(100, QLatin1Char('d')) + "/" + QString(100, QLatin1Char('e')) +
                         "/" + QString(100, QLatin1Char('f')) + "/long.s98";
    Write(deep, "L");
    ASSERT_EQ(Read(deep), "L");
    EXPECT_FALSE(op.Delete(Paths({deep})));
    EXPECT_TRUE(op.LastError.contains("259")) << op.LastError.toStdString();
    EXPECT_EQ(Read(deep), "L");
}
#else
// A trash that cannot be made (here a file stands where its folder belongs) leaves the file
// where it is: the delete fails and says why, and nothing is removed for good.
TEST_F(FileOperations, DeleteWithoutAUsableTrashLeavesTheFile) {
    Write("home/.local/share/Trash", "not a folder");
    Write("a.s98", "A");
    // Nothing may land in the working folder either.
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_FALSE(op.Delete(QStringList{"a.s98"}));
    EXPECT_FALSE(op.LastError.isEmpty());
    QDir::setCurrent(working);
    EXPECT_EQ(Read("a.s98"), "A");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name),
              (QStringList{"a.s98", "home"}));
}
#endif

TEST_F(FileOperations, DeletesFailOnMissingFilesAndEmptyLists) {
    EXPECT_FALSE(op.Delete(Paths({"missing"})));
    EXPECT_FALSE(op.LastError.isEmpty());
    EXPECT_FALSE(op.DeleteNoUndo(Paths({"missing"})));
    EXPECT_FALSE(op.Delete({}));
    EXPECT_FALSE(op.DeleteNoUndo({""}));
}

TEST_F(FileOperations, AnEmptyEntryEndsTheList) {
    Write("a", "A");
    Write("b", "B");
    // The call succeeds for "a" alone; "b" stands after the empty entry and is not touched.
    EXPECT_TRUE(op.DeleteNoUndo(Paths({"a", "", "b"})));
    EXPECT_FALSE(Exists("a"));
    EXPECT_TRUE(Exists("b"));

    Write("c", "C");
    QDir().mkpath(Path("to"));
    EXPECT_TRUE(op.Move(Path("to"), Paths({"b", "", "c"})));
    EXPECT_TRUE(Exists("to/b"));
    EXPECT_TRUE(Exists("c"));
}

TEST_F(FileOperations, OneDestinationTakesAllSourcesIntoOneFolder) {
    for (const char *name : {"1", "2", "3"})
        Write(name, name);
    // The copy comes first because the move takes the sources away.
    EXPECT_TRUE(op.Copy(Path("copies"), Paths({"1", "2", "3"})));  // created when missing
    // A list with one entry acts like the single path above: it names a folder for all three
    // files, not a new name for the first.
    EXPECT_TRUE(op.Move(QStringList{Path("moved")}, Paths({"1", "2", "3"})));
    for (const char *name : {"1", "2", "3"}) {
        EXPECT_EQ(Read(QString("copies/") + name), name);
        EXPECT_EQ(Read(QString("moved/") + name), name);
        EXPECT_FALSE(Exists(name));
    }
}

TEST_F(FileOperations, SeveralDestinationsPairOneToOne) {
    for (const char *name : {"1", "2", "3"})
        Write(name, name);
    EXPECT_TRUE(op.Copy(Paths({"c1", "c2", "c3"}), Paths({"1", "2", "3"})));
    EXPECT_FALSE(op.Move(Paths({"m1", "sub/m2", "m3"}), Paths({"1", "2", "3"})));
    // "sub" does not exist, so the second move fails; the first stays done.
    EXPECT_EQ(Read("m1"), "1");
    EXPECT_EQ(Read("2"), "2");
    // This works only if "2" and "3" are both still in place, so the failed call stopped at its
    // second pair and left the third alone.
    EXPECT_TRUE(op.Move(Paths({"m2", "m3"}), Paths({"2", "3"})));
    EXPECT_EQ(Read("c1") + Read("c2") + Read("c3"), "123");
    EXPECT_EQ(Read("m2") + Read("m3"), "23");

    // A count that pairs with nothing touches nothing.
    EXPECT_FALSE(op.Copy(Paths({"x", "y"}), Paths({"c1", "c2", "c3"})));
    EXPECT_FALSE(Exists("x"));
}

TEST_F(FileOperations, RenameTakesANewNameOrMovesIntoAnExistingFolder) {
    Write("old.s98", "S");
    // The new name comes first, then the old one.
    EXPECT_TRUE(op.Rename(Path("new.s98"), Path("old.s98")));
    EXPECT_FALSE(Exists("old.s98"));
    EXPECT_EQ(Read("new.s98"), "S");

    QDir().mkpath(Path("folder"));
    // The first path is an existing folder, so the file goes into it and keeps its own name.
    EXPECT_TRUE(op.Rename(Path("folder"), Path("new.s98")));
    EXPECT_EQ(Read("folder/new.s98"), "S");

    // The list form renames literally, one to one.
    EXPECT_TRUE(op.Rename(Paths({"renamed"}), Paths({"folder"})));
    EXPECT_EQ(Read("renamed/new.s98"), "S");
    EXPECT_FALSE(op.Rename(Paths({"one"}), Paths({"renamed", "other"})));
}

TEST_F(FileOperations, ExistingDestinationsAreNeverOverwritten) {
    Write("a", "new");
    Write("b", "old");
    Write("into/a", "old");
    Write("tree/leaf", "L");
    EXPECT_FALSE(op.Move(Path("b"), Paths({"a"})));
    EXPECT_FALSE(op.Copy(Paths({"b"}), Paths({"a"})));
    EXPECT_FALSE(op.Rename(Paths({"b"}), Paths({"a"})));
    EXPECT_FALSE(op.Copy(Path("into"), Paths({"a"})));
    EXPECT_EQ(Read("a") + Read("b") + Read("into/a"), "newoldold");
    // A folder copied or moved into itself would never end.
    EXPECT_FALSE(op.Copy(Path("tree/inner"), Paths({"tree"})));
    EXPECT_FALSE(op.Move(Path("tree/inner"), Paths({"tree"})));
    EXPECT_FALSE(Exists("tree/inner"));
    EXPECT_EQ(Read("tree/leaf"), "L");
}

#if !defined(_WIN32)
// Where the file system refuses to rename without replacing, a move or rename fails with the
// system's words and replaces nothing; it never falls back to a rename that can replace.
TEST_F(FileOperations, RenameThatCannotKeepFromReplacingFails) {
    Write("a", "new");
    refuseNoReplace = true;
    EXPECT_FALSE(op.Rename(Path("b"), Path("a")));
    EXPECT_EQ(op.LastError, QString::fromLocal8Bit(std::strerror(EINVAL)));
    EXPECT_FALSE(op.Move(Paths({"c"}), Paths({"a"})));
    EXPECT_EQ(op.LastError, QString::fromLocal8Bit(std::strerror(EINVAL)));
    refuseNoReplace = false;
    EXPECT_EQ(Read("a"), "new");
    EXPECT_FALSE(Exists("b"));
    EXPECT_FALSE(Exists("c"));
    EXPECT_TRUE(op.Rename(Path("b"), Path("a")));
    EXPECT_TRUE(op.LastError.isEmpty());
    EXPECT_EQ(Read("b"), "new");
}
#endif

}  // namespace

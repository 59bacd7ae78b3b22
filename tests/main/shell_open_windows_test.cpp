// SPDX-License-Identifier: MIT
// Opening a file with its program through the Windows shell, as the help texts and the
// associated program are opened: a path with Japanese text, spaces and characters that code
// page 932 lacks reaches the program whole, and a file the shell cannot open is reported.
#include "shell.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <string>
#include <utility>

namespace {

// An extension of the test's own whose "open" copies the file to `copy`, registered while it
// lives: for the user, as Windows reads it, and where wine reads the classes (it does not see
// the user's).
class TestAssociation {
  public:
    TestAssociation(const QString &extension, const QString &copy)
        : extension_(L"\\" + extension.toStdWString()) {
        wchar_t shell[MAX_PATH] = L"cmd.exe";
        GetEnvironmentVariableW(L"ComSpec", shell, MAX_PATH);
        const std::wstring command = L"\"" + std::wstring(shell) + LR"(" /c copy /y "%1" ")" +
                                     QDir::toNativeSeparators(copy).toStdWString() + L"\"";
        Register(HKEY_CURRENT_USER, L"Software\\Classes", command);
        HKEY seen = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, extension_.substr(1).c_str(), 0, KEY_READ, &seen) ==
            ERROR_SUCCESS)
            RegCloseKey(seen);
        else
            Register(HKEY_CLASSES_ROOT, L"", command);
    }
    ~TestAssociation() {
        for (const auto &[root, base] : {std::pair{HKEY_CURRENT_USER, L"Software\\Classes"},
                                         std::pair{HKEY_CLASSES_ROOT, L""}}) {
            RegDeleteTreeW(root, (std::wstring(base) + Class).c_str());
            RegDeleteTreeW(root, (std::wstring(base) + extension_).c_str());
            RegDeleteKeyW(root, (std::wstring(base) + Class).c_str());
            RegDeleteKeyW(root, (std::wstring(base) + extension_).c_str());
        }
    }

  private:
    static constexpr const wchar_t *Class = L"\\NOKU.ShellOpenTest";

    void Register(HKEY root, const std::wstring &base, const std::wstring &command) {
        Set(root, base + extension_, Class + 1);
        Set(root, base + Class + L"\\shell\\open\\command", command);
    }
    static void Set(HKEY root, std::wstring path, const std::wstring &value) {
        if (!path.empty() && path[0] == L'\\')
            path.erase(0, 1);
        HKEY key = nullptr;
        if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    std::wstring extension_;  // with a leading backslash
};

TEST(ShellOpen, AJapaneseNameWithSpacesReachesItsProgramWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("説明 フォルダ"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/読んでね café 🎵 1.nokuopen");
    const QString copy = dir.filePath(QStringLiteral("opened.txt"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("help text\r\n");
    }
    TestAssociation association(QStringLiteral(".nokuopen"), copy);
    SetOpenUrlHandler({});
    bool failed = false;
    QObject context;
    OpenLocalFile(file, &context, [&failed] { failed = true; });
    // The program runs on its own; its copy is whole once it has its full size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(copy).size() == 11; }, 20000));
    QFile in(copy);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), "help text\r\n");
    QTest::qWait(50);
    EXPECT_FALSE(failed);
}

TEST(ShellOpen, AFileTheShellCannotOpenIsReported) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetOpenUrlHandler({});
    QObject context;
    for (const QString &name : {QStringLiteral("ない ファイル.txt"),       // missing
                                QStringLiteral("関連 なし.noku-none")}) {  // no program
        if (name.endsWith(QStringLiteral(".noku-none"))) {
            QFile out(dir.filePath(name));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        }
        bool failed = false;
        OpenLocalFile(dir.filePath(name), &context, [&failed] { failed = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return failed; }, 5000)) << name.toStdString();
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// Where the settings file is kept: the user's configuration folder, a portable copy beside the
// program only when one is there already, and the carry-over of an earlier version's file.
#include "settings_path.h"
#include "ini_file.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

QString Q(const fs::path &path) {
    return QString::fromStdString(path.string());
}

void WriteSettings(const fs::path &path, const QString &dir) {
    fs::create_directories(path.parent_path());
    IniFile ini;
    ini.WriteString(QStringLiteral("Main"), QStringLiteral("Dir"), dir);
    ASSERT_TRUE(ini.Save(Q(path)));
}

QString DirIn(const fs::path &path) {
    const std::optional<IniFile> ini = IniFile::Load(Q(path));
    return ini ? ini->ReadString(QStringLiteral("Main"), QStringLiteral("Dir"), QString())
               : QStringLiteral("(unreadable)");
}

struct Places {
    TempDir dir;
    fs::path program = dir / "bin/NOKU";
    fs::path beside = dir / "bin/NOKU.ini";
    fs::path config = dir / "config";
    fs::path settings = dir / "config/noku/NOKU.ini";
    fs::path legacy = dir / "config/NOKU/NOKU.ini";

    Places() { fs::create_directories(dir / "bin"); }
    QString Chosen() const { return SettingsFilePathFor(Q(program), Q(config), Q(legacy)); }
};

TEST(SettingsPath, ConfigurationFolderUnlessAPortableCopyIsThere) {
    Places places;
    // The program's folder is writable, yet nothing is created beside the program.
    EXPECT_EQ(places.Chosen(), Q(places.settings));
    EXPECT_FALSE(fs::exists(places.beside));
    EXPECT_FALSE(fs::exists(places.settings));  // created by the first save, not by asking

    WriteSettings(places.beside, QStringLiteral("portable"));
    EXPECT_EQ(places.Chosen(), Q(places.beside));
}

TEST(SettingsPath, PortableCopyThatCannotBeWrittenIsNotUsed) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    Places places;
    WriteSettings(places.beside, QStringLiteral("portable"));
    fs::permissions(places.beside, fs::perms::owner_read);
    EXPECT_EQ(places.Chosen(), Q(places.settings));
    fs::permissions(places.beside, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(places.dir / "bin", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(places.Chosen(), Q(places.settings));
    fs::permissions(places.dir / "bin", fs::perms::owner_all);
}

TEST(SettingsPath, EarlierFileIsCarriedOverOnce) {
    Places places;
    WriteSettings(places.legacy, QStringLiteral("old"));
    EXPECT_EQ(places.Chosen(), Q(places.settings));
    EXPECT_EQ(DirIn(places.settings), QStringLiteral("old"));
    EXPECT_EQ(DirIn(places.legacy), QStringLiteral("old"));

    // From then on the file in the configuration folder is the one; the old one is not read.
    WriteSettings(places.legacy, QStringLiteral("changed later"));
    WriteSettings(places.settings, QStringLiteral("new"));
    EXPECT_EQ(places.Chosen(), Q(places.settings));
    EXPECT_EQ(DirIn(places.settings), QStringLiteral("new"));
}

TEST(SettingsPath, ConfigurationFolderFollowsXdgConfigHome) {
    TempDir dir;
    int argc = 1;
    char name[] = "NOKU";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const QByteArray home = qgetenv("HOME");
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(Q(dir.Path())));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Q(dir / "xdg")));
    EXPECT_EQ(SettingsFilePath(), Q(dir / "xdg/noku/NOKU.ini"));
    // A relative folder is not a valid XDG_CONFIG_HOME: ~/.config is used.
    qputenv("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(SettingsFilePath(), Q(dir / ".config/noku/NOKU.ini"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsFilePath(), Q(dir / ".config/noku/NOKU.ini"));
    qputenv("HOME", home);
    if (!xdg.isNull())
        qputenv("XDG_CONFIG_HOME", xdg);
}

}  // namespace

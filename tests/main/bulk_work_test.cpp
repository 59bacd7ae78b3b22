// SPDX-License-Identifier: MIT
// Bulk work in the main window, driven through its menu: tags from file names, file names from
// tags, and the CSV round trip.
#include "csv_file_dialog.h"
#include "filelist_model.h"
#include "ini_file.h"
#include "main_window.h"
#include "name_from_tag.h"
#include "s98_fixture.h"
#include "shell.h"
#include "tag_from_name.h"
#include "window_fixture.h"
#include "window_parts.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Answers every message box with Yes or OK and keeps what it showed.
class BoxAnswerer {
  public:
    struct Seen {
        QString caption, text, details;
        QMessageBox::Icon icon;
        QWidget *owner;
    };
    BoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            seen.push_back({box->windowTitle(), box->text(), box->detailedText(), box->icon(),
                            box->parentWidget()});
            QAbstractButton *yes = box->button(QMessageBox::Yes);
            (yes ? yes : box->buttons().value(0))->click();
        });
        timer_.start(2);
    }
    std::vector<Seen> seen;

  private:
    QTimer timer_;
};

// Runs `act` once on the first dialog of type T that comes up modal. A dialog that `act`
// leaves open is rejected, so a test never hangs.
template <class T>
class OnDialog {
  public:
    explicit OnDialog(std::function<void(T *)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || done)
                return;
            done = true;
            act_(dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        timer_.start(5);
    }
    bool done = false;

  private:
    std::function<void(T *)> act_;
    QTimer timer_;
};

template <class T>
T *Child(QWidget *parent, const char *name) {
    T *child = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Types a pattern and shows its preview at once.
template <class Dialog>
void SetPattern(Dialog *dialog, const QString &pattern) {
    Child<QLineEdit>(dialog, "E_Pattern")->setText(pattern);
    dialog->UpdatePreview();
}

// The preview's texts, one list of cells a row.
std::vector<QStringList> PreviewTexts(QWidget *dialog) {
    std::vector<QStringList> texts;
    auto *preview = Child<QTreeWidget>(dialog, "LV_Preview");
    for (int i = 0; i < preview->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int column = 0; column < preview->columnCount(); ++column)
            cells << preview->topLevelItem(i)->text(column);
        texts.push_back(cells);
    }
    return texts;
}

std::string Utf8Tag(const std::string &title) {
    FixtureTag tag{true, {{"title", title}}};
    return MakeS98(&tag);
}

class BulkWorkTest : public WindowTest {
  protected:
    // Writes a file (and its folders) and lists it.
    void List(const QString &name, const std::string &bytes) {
        QDir().mkpath(QFileInfo(Path(name)).path());
        WriteBytes(Path(name), bytes);
        Window().AddPath(Path(name));
    }
    // Sub-items 0..10 of a row: tag state, character set and the nine values.
    QStringList Texts(int row) {
        QStringList texts;
        for (int subItem = 0; subItem < FileRow::PathSubItem; ++subItem)
            texts << Rows().subItem(row, subItem);
        return texts;
    }
    static QStringList Tagged(const QString &charset, QStringList values) {
        values.resize(9);
        return QStringList{TagMark(), charset} + values;
    }
    QString StatusMessage() { return StatusBarOf(Window())->currentMessage(); }
    QString Counts() {
        QApplication::processEvents();
        return Window().findChild<QLabel *>(QStringLiteral("L_Count"))->text();
    }
};

TEST_F(BulkWorkTest, MenusHoldTheCommandsUnderTheirNames) {
    TNOKU_MAIN &window = Window();
    const struct {
        const char *name;
        const char *caption;
        QMenu *menu;
    } items[] = {{"S_TagFromName", "ファイル名からタグ(&N)...", Menu(window, "S_Edit")},
                 {"S_NameFromTag", "タグからファイル名(&M)...", Menu(window, "S_Edit")},
                 {"S_ExportCsv", "CSVに書き出す(&E)...", Menu(window, "S_File")},
                 {"S_ImportCsv", "CSVから読み込む(&I)...", Menu(window, "S_File")}};
    for (const auto &item : items) {
        auto *action = window.findChild<QAction *>(QString::fromLatin1(item.name));
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(item.caption));
        EXPECT_TRUE(item.menu->actions().contains(action)) << item.name;
    }
    // With no row selected the pattern commands open nothing and say what they need.
    List(QStringLiteral("a.s98"), MakeS98(nullptr));
    ListViewOf(Window())->selectionModel()->clearSelection();
    OnDialog<QDialog> anyDialog([](QDialog *) {});
    for (const char *command : {"S_TagFromName", "S_NameFromTag"}) {
        StatusBarOf(window)->clearMessage();
        Action(window, command)->trigger();
        EXPECT_EQ(StatusMessage(), QStringLiteral("行を選択してください")) << command;
    }
    QTest::qWait(20);
    EXPECT_FALSE(anyDialog.done);
}

// ---- Tags from file names ----

TEST_F(BulkWorkTest, TagsFromNamesTakeTheGameFromTheFolderAndMarkRowsThatDoNotMatch) {
    List(QStringLiteral("Ys II/03 Opening.s98"), MakeS98(nullptr));
    FixtureTag palace{true, {{"title", "old"}, {"artist", "A"}}};
    List(QStringLiteral("Ys II/04 Palace.s98"), MakeS98(&palace));
    List(QStringLiteral("Ys II/notes.s98"), MakeS98(nullptr));
    List(QStringLiteral("Ys II/05 Not selected.s98"), MakeS98(nullptr));
    Select({0, 1, 2});

    OnDialog<TNOKU_TAGFROMNAME> drive([&](TNOKU_TAGFROMNAME *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("ファイル名からタグ"));
        EXPECT_EQ(Child<QLineEdit>(dialog, "E_Pattern")->text(), QString()) << "no pattern yet";
        auto *apply = Child<QPushButton>(dialog, "B_Apply");
        auto *error = Child<QLabel>(dialog, "L_Error");

        SetPattern(dialog, QStringLiteral("%game%/%*%%title%"));
        EXPECT_FALSE(apply->isEnabled());
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(),
                  QStringLiteral("パターンの誤り: %*% と %title% の間には文字が必要です"));
        QTest::mouseClick(apply, Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible()) << "a broken pattern applies nothing";

        SetPattern(dialog, QStringLiteral("%game%/%*% %title%"));
        EXPECT_TRUE(apply->isEnabled());
        EXPECT_FALSE(error->isVisible());
        const std::vector<QStringList> expected = {
            {"03 Opening.s98", "変更", "", "Ys II", "", "Opening"},
            {"04 Palace.s98", "変更", "", "Ys II", "old", "Palace"},
            {"notes.s98", "名前がパターンに合いません", "", "", "", ""},
        };
        EXPECT_EQ(PreviewTexts(dialog), expected);
        QTest::mouseClick(apply, Qt::LeftButton);
    });
    Action(Window(), "S_TagFromName")->trigger();
    ASSERT_TRUE(drive.done);

    // A row that gets a tag shows at once the character set it will be written in.
    EXPECT_EQ(Texts(0), Tagged("UTF-8", {"Opening", "", "Ys II"}));
    EXPECT_EQ(Texts(1), Tagged("UTF-8", {"Palace", "A", "Ys II"}));
    EXPECT_EQ(Texts(2), QStringList(11)) << "a name that does not match is left alone";
    EXPECT_EQ(Texts(3), QStringList(11));
    EXPECT_EQ(QList<bool>({Rows().isChecked(0), Rows().isChecked(1), Rows().isChecked(2),
                           Rows().isChecked(3)}),
              QList<bool>({true, true, false, false}));

    // The pattern is kept after the other keys of the settings file and offered next time.
    Action(Window(), "S_UnCheckAll")->trigger();
    Window().close();
    const std::string settings = ReadBytes(Path(QStringLiteral("NOKU.ini")));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(settings.data() + 2),
                                            (settings.size() - 2) / 2);
    EXPECT_TRUE(text.contains(
        QStringLiteral("Column14=60\r\nNamePattern=%game%/%*% %title%\r\nRenamePattern=\r\n"
                       "Filter=\r\nColumnOrder=0,1,2,3,4,5,6,7,8,9,10,11,13,14,12\r\n"
                       "ColumnHidden=\r\n")))
        << text.toStdString();
    window_.reset();
    List(QStringLiteral("Ys II/06 Ending.s98"), MakeS98(nullptr));
    Select({0});
    OnDialog<TNOKU_TAGFROMNAME> reopen([](TNOKU_TAGFROMNAME *dialog) {
        EXPECT_EQ(dialog->pattern(), QStringLiteral("%game%/%*% %title%"));
    });
    Action(Window(), "S_TagFromName")->trigger();
    EXPECT_TRUE(reopen.done);
    EXPECT_EQ(Texts(0), QStringList(11)) << "a cancelled dialog changes nothing";
}

// ---- File names from tags ----

TEST_F(BulkWorkTest, NamesFromTagsRenameWithoutOverwritingAndTheRowsFollowTheirFiles) {
    List(QStringLiteral("a.s98"), Utf8Tag("Opening"));
    List(QStringLiteral("b.s98"), Utf8Tag("Ending"));
    List(QStringLiteral("c.s98"), Utf8Tag("Opening"));  // wants the name a.s98 gets first
    List(QStringLiteral("d.s98"), Utf8Tag("Taken"));
    List(QStringLiteral("e.s98"), Utf8Tag(" . "));    // nothing left of the name
    List(QStringLiteral("f.s98"), Utf8Tag("f"));      // its name does not change
    List(QStringLiteral("g.s98"), MakeS98(nullptr));  // no title to name it after
    WriteBytes(Path(QStringLiteral("Taken.s98")), "not listed, must survive");
    // An edit not yet written: the row keeps it, and its check, across the rename.
    Rows().setTagValue(1, 1, QStringLiteral("edited"));
    Rows().setChecked(1, true);
    Select({0, 1, 2, 3, 4, 5, 6});

    OnDialog<TNOKU_NAMEFROMTAG> drive([&](TNOKU_NAMEFROMTAG *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("タグからファイル名"));
        SetPattern(dialog, QStringLiteral("%*% %title%"));
        EXPECT_FALSE(Child<QPushButton>(dialog, "B_Rename")->isEnabled());
        EXPECT_EQ(Child<QLabel>(dialog, "L_Error")->text(),
                  QStringLiteral("パターンの誤り: %*% はファイル名に使えません"));

        SetPattern(dialog, QStringLiteral("%title%"));
        const std::vector<QStringList> expected = {
            {"a.s98", "Opening.s98", "変更"},
            {"b.s98", "Ending.s98", "変更"},
            {"c.s98", "Opening.s98", "その名前は同時に別のファイルに付けられます"},
            {"d.s98", "Taken.s98", "その名前は既に使われています"},
            {"e.s98", "", "名前が空です"},
            {"f.s98", "f.s98", "変更なし"},
            {"g.s98", "", "空の値があります"},
        };
        EXPECT_EQ(PreviewTexts(dialog), expected);
        EXPECT_EQ(Child<QLabel>(dialog, "L_Summary")->text(),
                  QStringLiteral("変更 2 件 / 変更なし 1 件 / 問題あり 4 件"));
        QTest::mouseClick(Child<QPushButton>(dialog, "B_Rename"), Qt::LeftButton);
    });
    BoxAnswerer boxes;
    Action(Window(), "S_NameFromTag")->trigger();
    ASSERT_TRUE(drive.done);

    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].caption, QStringLiteral("エラー"));
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.seen[0].owner, &Window());
    EXPECT_EQ(boxes.seen[0].details, Path("c.s98: その名前は同時に別のファイルに付けられます\n") +
                                         Path("d.s98: その名前は既に使われています\n") +
                                         Path("e.s98: 名前が空です\n") +
                                         Path("g.s98: 空の値があります"));

    const std::vector<std::pair<QString, QString>> rows = {{"Opening.s98", "Opening.s98"},
                                                           {"Ending.s98", "Ending.s98"},
                                                           {"c.s98", "c.s98"},
                                                           {"d.s98", "d.s98"},
                                                           {"e.s98", "e.s98"},
                                                           {"f.s98", "f.s98"},
                                                           {"g.s98", "g.s98"}};
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(Rows().row(row).caption, rows[row].first) << row;
        EXPECT_EQ(Rows().subItem(row, FileRow::PathSubItem), Path(rows[row].second)) << row;
        EXPECT_TRUE(QFile::exists(Path(rows[row].second))) << row;
    }
    EXPECT_FALSE(QFile::exists(Path("a.s98")));
    EXPECT_EQ(ReadBytes(Path("Taken.s98")), "not listed, must survive");
    EXPECT_TRUE(Rows().containsPath(QFile::encodeName(Path("Opening.s98"))));
    EXPECT_FALSE(Rows().containsPath(QFile::encodeName(Path("a.s98"))))
        << "the duplicate test follows the rename";
    EXPECT_EQ(Rows().subItem(1, 3), QStringLiteral("edited"));
    EXPECT_TRUE(Rows().isChecked(1));
    EXPECT_FALSE(Rows().isChecked(0));

    // The renamed file is written under its new name.
    BoxAnswerer more;
    Action(Window(), "S_WriteCheckAll")->trigger();
    EXPECT_NE(TagBlockOf(Path("Ending.s98")).find("artist=edited"), std::string::npos);
}

// ---- The CSV round trip ----

TEST_F(BulkWorkTest, ExportWritesEveryRowAndImportingItBackChangesNothing) {
    FixtureTag ansi{false, {{"title", "\x8B\xC8"}, {"comment", "a, b"}}};  // 曲
    List(QStringLiteral("x/ansi.s98"), MakeS98(&ansi));
    List(QStringLiteral("utf8.s98"), Utf8Tag("日本語"));
    List(QStringLiteral("none.s98"), MakeS98(nullptr));
    List(QStringLiteral("filled.s98"), MakeS98(nullptr));
    // As a fill leaves it: a tag with a title, in UTF-8 as the file had no tag.
    RowTag filled = Rows().tag(3);
    filled.hasTag = true;
    filled.values[0] = QStringLiteral("filled");
    Rows().setTag(3, filled);
    // Lines ending in CR LF leave a CR at the end of each value, which the CSV leaves out.
    FixtureTag crlf{false, {{"title", "Song\r"}}};
    List(QStringLiteral("crlf.s98"), MakeS98(&crlf));
    // A value of two lines is one quoted field; the other line is not in the CSV.
    FixtureTag multi{true, {{"comment", "one"}, {"comment", "two"}, {"ripper", "R"}}};
    List(QStringLiteral("multi.s98"), MakeS98(&multi));

    csvAnswer_ = Path("tags.csv");
    WriteBytes(csvAnswer_, "old content");
    Action(Window(), "S_ExportCsv")->trigger();
    ASSERT_EQ(askedCsv_, std::vector<CsvFileAction>{CsvFileAction::Export});
    const std::string expected =
        "\xEF\xBB\xBFpath,charset,title,artist,game,year,genre,comment,copyright,s98by,system\r\n" +
        Path("x/ansi.s98").toStdString() + ",ANSI,曲,,,,,\"a, b\",,,\r\n" +
        Path("utf8.s98").toStdString() + ",UTF-8,日本語,,,,,,,,\r\n" +
        Path("none.s98").toStdString() + ",,,,,,,,,,\r\n" + Path("filled.s98").toStdString() +
        ",UTF-8,filled,,,,,,,,\r\n" + Path("crlf.s98").toStdString() + ",ANSI,Song,,,,,,,,\r\n" +
        Path("multi.s98").toStdString() + ",UTF-8,,,,,,\"one\ntwo\",,,\r\n";
    EXPECT_EQ(ReadBytes(csvAnswer_), expected);
    EXPECT_FALSE(QDir(dir_.path())
                     .entryList(QDir::Hidden | QDir::Files)
                     .join(' ')
                     .contains(QStringLiteral("tags.csv.")))
        << "no temporary file is left";

    BoxAnswerer boxes;
    Action(Window(), "S_ImportCsv")->trigger();
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(StatusMessage(), QStringLiteral("tags.csv から 0 ファイルのタグを変更しました"));
    EXPECT_EQ(Rows().count(), 6);
    for (int row = 0; row < 6; ++row)
        EXPECT_FALSE(Rows().isChecked(row)) << row;
    EXPECT_EQ(Texts(3), Tagged("UTF-8", {"filled"}));
    EXPECT_EQ(Rows().tag(5).values[5], QStringLiteral("one\ntwo"));
    EXPECT_EQ(Counts(), QStringLiteral("6 ファイル / チェック 0"));

    // A file that cannot be written or read is reported, and nothing else happens.
    csvAnswer_ = Path("no such folder/tags.csv");
    Action(Window(), "S_ExportCsv")->trigger();
    csvAnswer_ = Path("x");
    Action(Window(), "S_ImportCsv")->trigger();
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[0].caption, QStringLiteral("エラー"));
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("tags.csvに書き出せません"));
    EXPECT_EQ(boxes.seen[1].text, QStringLiteral("xを開けません"));
    EXPECT_FALSE(QFile::exists(Path("no such folder")));
    EXPECT_EQ(Rows().count(), 6);
}

#if !defined(_WIN32)  // symbolic links and named pipes in folders are POSIX's
// The CSV export writes where s98tag's export -o would: a link stays a link and its target
// gets the text, a named pipe's reader gets it, and nothing is put in their place.
TEST_F(BulkWorkTest, ExportWritesThroughALinkAndAPipe) {
    List(QStringLiteral("a.s98"), Utf8Tag("A"));
    const auto exported = [&](const QString &path) {
        csvAnswer_ = path;
        Action(Window(), "S_ExportCsv")->trigger();
    };
    exported(Path("plain.csv"));
    const std::string csv = ReadBytes(Path("plain.csv"));
    ASSERT_NE(csv.find(",UTF-8,A,"), std::string::npos) << csv;

    QDir().mkpath(Path("elsewhere"));
    WriteBytes(Path("elsewhere/target.csv"), "old");
    fs::create_symlink(Path("elsewhere/target.csv").toStdString(), Path("link.csv").toStdString());
    exported(Path("link.csv"));
    EXPECT_TRUE(fs::is_symlink(Path("link.csv").toStdString()));
    EXPECT_EQ(ReadBytes(Path("elsewhere/target.csv")), csv);

    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe")).constData(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        std::ifstream pipe(Path("pipe").toStdString(), std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(pipe), {});
    });
    exported(Path("pipe"));
    reader.join();
    EXPECT_EQ(received, csv);
    EXPECT_TRUE(fs::is_fifo(Path("pipe").toStdString()));
    EXPECT_EQ(QDir(Path("elsewhere")).entryList(QDir::Hidden | QDir::Files | QDir::System),
              QStringList{QStringLiteral("target.csv")});
}
#endif

TEST_F(BulkWorkTest, ImportSetsWhatDiffersLoadsUnlistedFilesAndReportsFailedLines) {
    FixtureTag a{false, {{"title", "A"}, {"artist", "kept"}}};
    List(QStringLiteral("a.s98"), MakeS98(&a));
    FixtureTag b{true, {{"title", "B"}}};
    QDir().mkpath(Path("sub"));
    WriteBytes(Path("sub/b.s98"), MakeS98(&b));  // not listed yet
    WriteBytes(Path("text.s98"), "not an S98 file");

    // Columns in another order and case, one unknown; relative and absolute paths.
    csvAnswer_ = Path("tags.csv");
    WriteBytes(csvAnswer_,
               "TITLE,Path,Extra,charset\n"
               "A2,a.s98,x,\n"             // line 2: the title changes
               "B,sub/b.s98,y,sjis\n"      // line 3: loaded, then ANSI
               "X,missing.s98,z,\n"        // line 4: no such file
               "X,text.s98,z,\n"           // line 5: not an S98 file
               "\"two\nlines\",a.s98,,\n"  // line 6: a value of two lines
               "A2," +
                   Path("a.s98").toStdString() +
                   ",,UTF8\n"            // line 8: same row, now UTF-8
                   "Y,a.s98,\"open\n");  // line 9: unterminated quote
    BoxAnswerer boxes;
    Action(Window(), "S_ImportCsv")->trigger();

    ASSERT_EQ(Rows().count(), 2);
    EXPECT_EQ(Texts(0), Tagged("UTF-8", {"A2", "kept"}));
    EXPECT_EQ(Rows().subItem(1, FileRow::PathSubItem), Path("sub/b.s98"));
    EXPECT_EQ(Texts(1), Tagged("ANSI", {"B"}));
    // The added row's playing time comes from the same read, not from a second one later.
    EXPECT_EQ(Rows().row(1).length.state, RowLength::Known);
    EXPECT_TRUE(Rows().isChecked(0));
    EXPECT_TRUE(Rows().isChecked(1));
    EXPECT_EQ(StatusMessage(), QStringLiteral("tags.csv から 2 ファイルのタグを変更しました"));
    EXPECT_EQ(Counts(), QStringLiteral("2 ファイル / チェック 2"));

    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].caption, QStringLiteral("エラー"));
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
    const QStringList details = boxes.seen[0].details.split('\n');
    ASSERT_EQ(details.size(), 3) << boxes.seen[0].details.toStdString();
    EXPECT_TRUE(details[0].startsWith("tags.csv:4: 開けません")) << details[0].toStdString();
    EXPECT_TRUE(details[1].startsWith("tags.csv:5: ")) << details[1].toStdString();
    EXPECT_EQ(details[2], QStringLiteral("tags.csv:9: 不正な行: 引用符が閉じていません"));

    // A file that is not a CSV of tags is refused as a whole.
    WriteBytes(csvAnswer_, "name,title\nx,y\n");
    Action(Window(), "S_ImportCsv")->trigger();
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].details, QStringLiteral("tags.csv: 「path」列がありません"));

    // A pipe is refused before it is read, so the window never waits on it; a missing file
    // is named with the system's words.
    csvAnswer_ = Path("pipe.csv");
#if defined(_WIN32)  // Windows has no named pipes in folders: a folder is refused the same way
    ASSERT_TRUE(QDir().mkdir(csvAnswer_));
#else
    ASSERT_EQ(::mkfifo(QFile::encodeName(csvAnswer_).constData(), 0600), 0);
#endif
    Action(Window(), "S_ImportCsv")->trigger();
    ASSERT_EQ(boxes.seen.size(), 3u);
    EXPECT_EQ(boxes.seen[2].details, csvAnswer_ + QStringLiteral(": 通常のファイルではありません"));
    csvAnswer_ = Path("gone.csv");
    Action(Window(), "S_ImportCsv")->trigger();
    ASSERT_EQ(boxes.seen.size(), 4u);
    EXPECT_TRUE(boxes.seen[3].details.startsWith(csvAnswer_ + QStringLiteral(": 開けません: ")))
        << boxes.seen[3].details.toStdString();
    EXPECT_EQ(Rows().count(), 2);
}

#if !defined(_WIN32)  // Windows names files in UTF-16: no name there is bytes that are not UTF-8
// Names that are not UTF-8: two that differ only in a byte that is not, and both show as
// "a\uFFFD.s98". Each is a row of its own file through every command that reaches files.
TEST_F(BulkWorkTest, NamesThatAreNoUtf8AreEachTheRowOfTheirOwnFile) {
    const QByteArray folder = QFile::encodeName(Path("bytes")) + '/';
    ASSERT_TRUE(QDir().mkpath(Path("bytes")));
    // Qt cannot remove files whose names are no UTF-8: the folder goes first.
    const std::shared_ptr<void> removeFolder(nullptr, [&](void *) {
        std::error_code ignored;
        std::filesystem::remove_all(folder.toStdString(), ignored);
    });
    const QByteArray ff = folder + "a\xff.s98", fffd = folder + "a\xef\xbf\xbd.s98",
                     fe = folder + "b\xfe.s98";
    auto put = [](const QByteArray &path, const std::string &bytes) {
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
    };
    auto read = [](const QByteArray &path) {
        std::ifstream in(path.toStdString(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    put(ff, Utf8Tag("ff"));
    put(fffd, Utf8Tag("fffd"));
    put(fe, Utf8Tag("fe"));
    BoxAnswerer boxes;
    Window().AddPath(Path("bytes"));
    Window().AddPath(Path("bytes"));  // each file is listed once
    ASSERT_EQ(Rows().count(), 3);
    EXPECT_TRUE(boxes.seen.empty());
    const QString shownA = QStringLiteral("a\uFFFD.s98");
    // The same text, in the order of their bytes.
    const std::vector<std::pair<QString, QString>> rows = {
        {shownA, "fffd"}, {shownA, "ff"}, {QStringLiteral("b\uFFFD.s98"), "fe"}};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Rows().row(row).caption, rows[row].first) << row;
        EXPECT_EQ(Rows().subItem(row, FileRow::PathSubItem), Path("bytes/") + rows[row].first);
        EXPECT_EQ(Texts(row), Tagged("UTF-8", {rows[row].second})) << row;
        EXPECT_EQ(Rows().row(row).length.state, RowLength::Known) << row;
    }
    EXPECT_TRUE(Rows().containsPath(ff) && Rows().containsPath(fffd) && Rows().containsPath(fe));
    EXPECT_FALSE(Rows().containsPath(folder + "a\xfe.s98"));

    // Written, each into its own file.
    for (int row = 0; row < 3; ++row) {
        Rows().setTagValue(row, 1, QStringLiteral("by ") + rows[row].second);
        Rows().setChecked(row, true);
    }
    Action(Window(), "S_WriteCheckAll")->trigger();
    ASSERT_EQ(boxes.seen.size(), 1u);  // the question before writing, and no failure
    EXPECT_NE(read(fffd).find("artist=by fffd"), std::string::npos);
    EXPECT_NE(read(ff).find("artist=by ff\n"), std::string::npos);
    EXPECT_NE(read(fe).find("artist=by fe"), std::string::npos);

    // Opened with the associated program by its bytes.
    std::vector<QUrl> opened;
    SetOpenUrlHandler([&](const QUrl &url) {
        opened.push_back(url);
        return true;
    });
    ListViewOf(Window())->setCurrentIndex(Rows().index(1, 0));
    Action(Window(), "S_Exec")->trigger();
    SetOpenUrlHandler({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].toEncoded().endsWith("/bytes/a%FF.s98")) << opened[0].toEncoded().data();

    // Exported with the bytes of each path, as s98tag export writes them.
    csvAnswer_ = Path("tags.csv");
    Action(Window(), "S_ExportCsv")->trigger();
    const std::string csv = ReadBytes(csvAnswer_);
    EXPECT_NE(csv.find(ff.toStdString() + ",UTF-8,ff,by ff,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(fffd.toStdString() + ",UTF-8,fffd,by fffd,"), std::string::npos);
    EXPECT_NE(csv.find(fe.toStdString() + ",UTF-8,fe,by fe,"), std::string::npos);

    // Imported: a line finds the row of its own file, listed or not.
    WriteBytes(csvAnswer_,
               "path,genre\n" + ff.toStdString() + ",G ff\n" + fffd.toStdString() + ",G fffd\n");
    Action(Window(), "S_ImportCsv")->trigger();
    ASSERT_EQ(Rows().count(), 3);
    EXPECT_EQ(Rows().tag(0).values[4], QStringLiteral("G fffd"));
    EXPECT_EQ(Rows().tag(1).values[4], QStringLiteral("G ff"));
    EXPECT_TRUE(Rows().tag(2).values[4].isEmpty());
    Rows().removeRowAt(0);
    Action(Window(), "S_ImportCsv")->trigger();
    ASSERT_EQ(Rows().count(), 3);
    EXPECT_EQ(Texts(2), Tagged("UTF-8", {"fffd", "by fffd", "", "", "G fffd"}));
    EXPECT_EQ(boxes.seen.size(), 1u);

    // Reloaded from its own file.
    put(ff, Utf8Tag("changed"));
    Select({0});
    Action(Window(), "S_Reload")->trigger();  // the question is answered Yes
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(Texts(0), Tagged("UTF-8", {"changed"}));
    EXPECT_EQ(Texts(2), Tagged("UTF-8", {"fffd", "by fffd", "", "", "G fffd"}));

    // Renamed: the file of each row gets the name of its title.
    Select({0, 2});
    OnDialog<TNOKU_NAMEFROMTAG> drive([&](TNOKU_NAMEFROMTAG *dialog) {
        SetPattern(dialog, QStringLiteral("%title%"));
        const std::vector<QStringList> expected = {{shownA, "changed.s98", "変更"},
                                                   {shownA, "fffd.s98", "変更"}};
        EXPECT_EQ(PreviewTexts(dialog), expected);
        QTest::mouseClick(Child<QPushButton>(dialog, "B_Rename"), Qt::LeftButton);
    });
    Action(Window(), "S_NameFromTag")->trigger();
    ASSERT_TRUE(drive.done);
    EXPECT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(read(folder + "changed.s98"), Utf8Tag("changed"));
    EXPECT_NE(read(folder + "fffd.s98").find("title=fffd"), std::string::npos);
    EXPECT_FALSE(QFile::exists(QFile::decodeName(ff)) || std::ifstream(ff.toStdString()));
    EXPECT_FALSE(std::ifstream(fffd.toStdString()));
    EXPECT_EQ(Rows().subItem(0, FileRow::PathSubItem), Path("bytes/changed.s98"));
    EXPECT_EQ(Rows().row(2).caption, QStringLiteral("fffd.s98"));
    EXPECT_TRUE(Rows().containsPath(folder + "fffd.s98"));
    EXPECT_FALSE(Rows().containsPath(fffd));
}
#endif

}  // namespace

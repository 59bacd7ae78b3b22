// SPDX-License-Identifier: MIT
// The main window, driven as a user would: key presses, drops, menu commands, boxes answered.
#include "main_window.h"
#include "command_line.h"
#include "file_loading.h"
#include "filelist_model.h"
#include "ini_file.h"
#include "open_counter.h"
#include "row_io.h"
#include "s98_fixture.h"
#include "s98v3.h"
#include "settings_path.h"
#include "shell.h"
#include "shoperation.h"
#include "text_window.h"
#include "window_bounds.h"
#include "window_fixture.h"
#include "window_parts.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Answers every message box that comes up with `answer` and remembers what it showed.
class BoxAnswerer {
  public:
    // A copy of what a box showed, taken just before it is answered, because the box is gone by
    // the time a test looks. `owner` is a bare pointer that the tests compare with the window's
    // address.
    struct Seen {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        QWidget *owner;
        QString details;
        QString checkBox;  // the check box's caption, if the box has one
    };

    // A modal box runs an event loop of its own, and timers keep firing inside it. That is how
    // this object can answer a box while the code that opened it is still blocked. It has to exist
    // before the command that opens the box; without it nothing would press a button and the test
    // would hang there.
    explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok) : answer_(answer) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(2);
    }
    void SetAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }
    // Ticks the check box of every box that has one before answering it.
    void TickCheckBox(bool tick) { tickCheckBox_ = tick; }
    // Answers with the Esc key instead of a button.
    void PressEscape(bool press) { pressEscape_ = press; }
    // In the order the boxes came up. Tests may clear it between steps, and otherwise the counts
    // they compare add up over the whole test.
    std::vector<Seen> seen;

  private:
    // Runs every 2 ms and does nothing until a message box is the active modal widget. Other modal
    // dialogs, such as the progress dialog of a long write, fail the cast and are left alone.
    void Poll() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Null when the box marks no default button; the snapshot then records NoButton.
        QPushButton *def = box->defaultButton();
        // The snapshot comes before the answer, since a click or Esc closes the box and whoever
        // opened it may then destroy it.
        seen.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                        def ? box->standardButton(def) : QMessageBox::NoButton, box->parentWidget(),
                        box->detailedText(),
                        box->checkBox() ? box->checkBox()->text() : QString()});
        // Ticked before the button is pressed, because the opener can read the check box only once
        // the box has closed.
        if (box->checkBox() && tickCheckBox_)
            box->checkBox()->setChecked(true);
        if (pressEscape_) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // A box without the wanted button gets its first one instead, so one answerer can serve a
        // confirmation and the error box after it. With the answer Yes, a box that offers only Ok
        // is closed by Ok.
        QAbstractButton *button = box->button(answer_);
        if (!button)
            button = box->buttons().value(0);
        button->click();
    }
    // May change between boxes: a test declines first with No, then calls SetAnswer(Yes) and
    // repeats the command.
    QMessageBox::StandardButton answer_;
    bool tickCheckBox_ = false;
    bool pressEscape_ = false;
    QTimer timer_;
};

// Raw code page 932 bytes, kept as escapes because an ordinary literal would hold the encoding of
// this source file. The fixtures write them into ANSI tags, and the tests expect the decoded text
// in the rows.
const std::string Cp932Title = "\x8B\xC8\x96\xBC\x83\x65\x83\x58\x83\x67";  // 曲名テスト
const std::string Cp932Game = "\x83\x51\x81\x5B\x83\x80";                   // ゲーム

class MainWindowTest : public WindowTest {
  protected:
    // A folder with an ANSI tag, a UTF-8 tag, a file without tag and a text file.
    QString MakeMixedFolder() {
        // Loaded as a folder this gives three rows in the order a, b, c; notes.txt is left out
        // because of its name.
        const QString folder = Path(QStringLiteral("mixed"));
        QDir().mkpath(folder);
        // The first member chooses the encoding: false writes an ANSI tag from the code page 932
        // bytes, true a UTF-8 tag.
        FixtureTag ansi{false, {{"title", Cp932Title}, {"game", Cp932Game}, {"s98by", "me"}}};
        FixtureTag utf8{true, {{"artist", "作曲者"}, {"system", "PC-98"}}};
        WriteBytes(folder + "/a.s98", MakeS98(&ansi));
        WriteBytes(folder + "/b.s98", MakeS98(&utf8));
        WriteBytes(folder + "/c.s98", MakeS98(nullptr));
        WriteBytes(folder + "/notes.txt", "not an S98 file\n");
        return folder;
    }

    // A real drop: drag enter, then the drop, then the queued load runs.
    void Drop(const QStringList &paths) {
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.push_back(QUrl::fromLocalFile(path));
        DropUrls(urls);
    }
    void DropUrls(const QList<QUrl> &urls) {
        auto *mime = new QMimeData;
        mime->setUrls(urls);
        TNOKU_MAIN &window = Window();
        const QPointF at(window.width() / 2.0, window.height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &drop);
        QApplication::processEvents();
        QApplication::processEvents();
        delete mime;
    }

    // The full paths of all rows from top to bottom, read from column 12 through the model as the
    // view would. Tests use it to check order and duplicates in one comparison.
    std::vector<QString> PathColumn() {
        std::vector<QString> paths;
        for (int row = 0; row < Rows().count(); ++row)
            paths.push_back(Rows().data(Rows().index(row, 12), Qt::DisplayRole).toString());
        return paths;
    }

    // Sends a key to the list as a user would, so menu shortcuts are reached through the keyboard.
    // It returns only after a modal box or dialog opened by the command has been closed, so the
    // answerer must be in place before the call.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // A closed message box may leave no window active; a user would be back in ours.
        Window().activateWindow();
        // Shortcuts of a window fire only while it is active, so a key sent too early would be
        // lost and the test would see no effect.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Window()));
        ListViewOf(Window())->setFocus();
        QTest::keyClick(ListViewOf(Window()), Qt::Key(key), modifiers);
        QApplication::processEvents();
    }

    // Lists `count` new files titled "old" in the folder `name`, gives every row the title
    // "new" and checks them all; answers the files' paths in row order.
    QStringList ListRetitledFiles(const QString &name, int count);
};

// ---- Start-up ----

TEST_F(MainWindowTest, StartUpShowsTitleColumnsAndMenu) {
    TNOKU_MAIN &window = Window(false);
    EXPECT_EQ(NOKU_MAIN, &window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("NOKU 110108"));
    EXPECT_EQ(ListViewOf(window)->objectName(), QStringLiteral("ListView"));

    const char *captions[] = {
        "ファイル名", "タグ有効", "文字コード", "曲名",      "アーティスト", "ゲーム名", "発売年",
        "ジャンル",   "コメント", "著作",       "S98作成者", "稼動システム", "フルパス"};
    const int designed[] = {120, 50, 50, 120, 120, 120, 120, 120, 80, 50, 60, 50, 50};
    QAbstractItemModel *model = ListViewOf(window)->model();
    ASSERT_EQ(model->columnCount(), 15);
    for (int column = 0; column < 13; ++column) {
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(),
                  QString::fromUtf8(captions[column]));
        EXPECT_EQ(ListViewOf(window)->columnWidth(column), designed[column]) << column;
    }
    EXPECT_EQ(ListViewOf(window)->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(ListViewOf(window)->selectionBehavior(), QAbstractItemView::SelectRows);
    // Value cells are edited in place by F2 or a click on a selected row's cell.
    EXPECT_EQ(ListViewOf(window)->editTriggers(),
              QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    EXPECT_FALSE(ListViewOf(window)->isSortingEnabled());
    EXPECT_FALSE(ListViewOf(window)->rootIsDecorated());
    EXPECT_FALSE(StatusBarOf(window)->isSizeGripEnabled());
    EXPECT_EQ(ShopOf(window)->Title, QStringLiteral("フォルダを選択"));
    EXPECT_TRUE(ShopOf(window)->FolderName.isEmpty());

    struct Item {
        const char *name;
        const char *caption;
        const char *shortcut;
    } items[] = {
        {"S_File", "ファイル(&F)", ""},
        {"S_Open", "開く(&O)", ""},
        {"S_OpenFolder", "フォルダを開く(&F)", ""},
        {"S_Write", "タグ書き込み", ""},
        {"S_WriteNowPos", "現在位置のみ(&W)", "Ctrl+W"},
        {"S_WriteCheckAll", "チェック付をまとめて(&S)", "Ctrl+S"},
        {"S_WriteAll", "チェックの有無を問わず全部(&D)", "Ctrl+D"},
        {"S_Exit", "終了(&X)", ""},
        {"S_Edit", "編集(&L)", ""},
        {"S_S98Edit", "タグ編集(&E)", "Return"},
        {"S_S98Fill", "タグ一括埋込(&F)", "Ctrl+F"},
        {"S_Exec", "関連付け実行(&X)", "Ctrl+Return"},
        {"S_CheckAll", "全てチェック(&A)", "Ctrl+A"},
        {"S_UnCheckAll", "全てのチェックを解除(&U)", ""},
        {"S_ReverseCheckAll", "全てのチェックを反転(&I)", ""},
        {"S_Delete", "削除(&D)", "Del"},
        {"S_DeleteAll", "クリア(&C)", "Ctrl+Del"},
        {"S_Setting", "設定(&S)", ""},
        {"S_Top", "常に手前に表示(&T)", ""},
        {"S_DirRecursive", "フォルダ読込時にサブフォルダも検索(&S)", ""},
        {"S_Help", "ヘルプ(&H)", ""},
        {"S_About", "バージョン情報(&A)", ""},
        {"S_Readme", "Readme.txt参照(&R)", ""},
        {"S_History", "History.txt参照(&H)", ""},
    };
    for (const Item &item : items) {
        const QString name = QString::fromLatin1(item.name);
        if (auto *menu = window.findChild<QMenu *>(name)) {
            EXPECT_EQ(menu->title(), QString::fromUtf8(item.caption)) << item.name;
            continue;
        }
        auto *action = window.findChild<QAction *>(name);
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(item.caption)) << item.name;
        EXPECT_EQ(action->shortcut().toString(), QString::fromLatin1(item.shortcut)) << item.name;
    }
    EXPECT_TRUE(Action(window, "S_Top")->isCheckable() && !Action(window, "S_Top")->isChecked());
    EXPECT_TRUE(Action(window, "S_DirRecursive")->isCheckable() &&
                !Action(window, "S_DirRecursive")->isChecked());
    for (const char *separator : {"N_01", "N_02", "N_03", "N_04", "N_05"}) {
        auto *action = window.findChild<QAction *>(QString::fromLatin1(separator));
        ASSERT_NE(action, nullptr) << separator;
        EXPECT_TRUE(action->isSeparator());
    }
}

// ---- Loading ----

TEST_F(MainWindowTest, DroppedFolderListsItsS98FilesInOrderAndSkipsTheOthersQuietly) {
    // Follows one folder through the whole path from drop to rows: which files are taken, how both
    // tag encodings are decoded, and what a second drop of the same folder adds.
    const QString folder = MakeMixedFolder();
    BoxAnswerer boxes;
    Drop({folder});

    ASSERT_EQ(Rows().count(), 3);
    EXPECT_EQ(PathColumn(),
              (std::vector<QString>{folder + "/a.s98", folder + "/b.s98", folder + "/c.s98"}));
    auto cell = [this](int row, int column) {
        return Rows().data(Rows().index(row, column), Qt::DisplayRole).toString();
    };
    // ANSI tag decoded from code page 932.
    EXPECT_EQ(cell(0, 0), QStringLiteral("a.s98"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("○"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("ANSI"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("曲名テスト"));
    EXPECT_EQ(cell(0, 5), QStringLiteral("ゲーム"));
    EXPECT_EQ(cell(0, 10), QStringLiteral("me"));
    EXPECT_EQ(cell(0, 4), QString());
    // UTF-8 tag.
    EXPECT_EQ(cell(1, 1), QStringLiteral("○"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("UTF-8"));
    EXPECT_EQ(cell(1, 4), QStringLiteral("作曲者"));
    EXPECT_EQ(cell(1, 11), QStringLiteral("PC-98"));
    // No tag: eleven empty columns, then the path.
    for (int column = 1; column <= 11; ++column)
        EXPECT_EQ(cell(2, column), QString()) << column;
    // A freshly loaded row is unchecked, so no write command for checked rows can reach it yet.
    // The non-empty rectangle shows that the view has laid the row out, not just that the model
    // holds it.
    for (int row = 0; row < 3; ++row) {
        EXPECT_FALSE(Rows().isChecked(row));
        EXPECT_FALSE(ListViewOf(Window())->visualRect(Rows().index(row, 0)).isEmpty()) << row;
    }

    EXPECT_TRUE(boxes.seen.empty()) << "notes.txt is not an S98 name";

    // The same folder again: nothing new. A name ending in ".S98" in capitals is taken, and
    // reported when it is no S98 file.
    WriteBytes(folder + "/D.S98", "not S98");
    // The trailing slash must not find its way into the row paths. "mixed/" has to give the same
    // paths as "mixed", or a, b and c would be listed a second time. D.S98 is the one new name,
    // hence one box.
    Drop({folder + "/"});
    EXPECT_EQ(Rows().count(), 3);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("D.S98を開けません"));
    EXPECT_EQ(boxes.seen[0].caption, QStringLiteral("エラー"));
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Ok);
    EXPECT_EQ(boxes.seen[0].owner, &Window());
}

// Covers the ways a single file can be refused, and the two cases that look alike but differ: a
// path already listed, which is dropped silently, and the same file under another spelling, which
// is listed again.
TEST_F(MainWindowTest, DroppedFilesAreClassifiedBeforeLoading) {
    const QString folder = MakeMixedFolder();
    // Two bytes, too short to hold even the "S98" that a file must begin with.
    WriteBytes(Path("short"), "S9");
    WriteBytes(Path("version2.s98"), MakeS98(nullptr, '2'));
    BoxAnswerer boxes;

    // A file named on its own is tried whatever its name: not S98, too short, missing are
    // each reported. Already listed: silence. Several in drop order.
    Drop({folder + "/notes.txt", Path("short"), Path("missing.s98")});
    EXPECT_EQ(Rows().count(), 0);
    ASSERT_EQ(boxes.seen.size(), 3u);
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("notes.txtを開けません"));
    EXPECT_EQ(boxes.seen[2].text, QStringLiteral("missing.s98を開けません"));
    boxes.seen.clear();
    // c.s98 comes twice in one drop. The first entry makes a row and the second finds it listed,
    // so three paths give two rows and no box.
    Drop({folder + "/c.s98", folder + "/a.s98", folder + "/c.s98"});
    EXPECT_EQ(PathColumn(), (std::vector<QString>{folder + "/c.s98", folder + "/a.s98"}));
    EXPECT_TRUE(boxes.seen.empty());
    // A path that differs only in letter case or form is another row.
    Drop({folder + "//a.s98"});
    EXPECT_EQ(Rows().count(), 3);
    // Begins with "S98" but its version is refused: the box.
    Drop({Path("version2.s98")});
    EXPECT_EQ(Rows().count(), 3);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("version2.s98を開けません"));
}

TEST_F(MainWindowTest, SubfoldersFollowTheOptionDepthFirstInNameOrder) {
    // The tree mixes capitals, small letters and hidden names on both levels, so the expected
    // lists fix the order as well as the choice of files.
    const QString root = Path("tree");
    for (const char *sub : {"/sub/deeper", "/.hidden", "/Beta"})
        QDir().mkpath(root + sub);
    for (const char *file : {"/b.s98", "/A.s98", "/.dot.s98", "/sub/y.s98", "/sub/deeper/z.s98",
                             "/.hidden/w.s98", "/Beta/v.s98"})
        WriteBytes(root + file, MakeS98(nullptr));
    // A link back up must not make the load endless.
    ASSERT_TRUE(QFile::link(root, root + "/sub/loop"));
    BoxAnswerer boxes;

    Drop({root});
    EXPECT_EQ(PathColumn(),
              (std::vector<QString>{root + "/.dot.s98", root + "/A.s98", root + "/b.s98"}));

    // Emptied first, because the three files already listed would be skipped as duplicates and the
    // order of the second load could not be seen.
    Rows().clearRows();
    Action(Window(), "S_DirRecursive")->trigger();
    ASSERT_TRUE(Action(Window(), "S_DirRecursive")->isChecked());
    Drop({root});
    // A folder's own files come before those of its subfolders, and each subfolder is finished
    // before the next begins: sub gives y.s98 and then deeper/z.s98. Hidden files and folders are
    // included.
    EXPECT_EQ(PathColumn(),
              (std::vector<QString>{root + "/.dot.s98", root + "/A.s98", root + "/b.s98",
                                    root + "/.hidden/w.s98", root + "/Beta/v.s98",
                                    root + "/sub/y.s98", root + "/sub/deeper/z.s98"}));
    EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(MainWindowTest, LongPathsAreLoadedWhole) {
    QString folder = dir_.path();
    while (folder.size() < 400)
        folder += QStringLiteral("/a_rather_long_folder_name_for_testing");
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteBytes(folder + "/long.s98", MakeS98(nullptr));
    BoxAnswerer boxes(QMessageBox::No);  // not the subfolders
    Drop({dir_.path() + "/a_rather_long_folder_name_for_testing"});
    EXPECT_EQ(Rows().count(), 0);  // subfolders are off
    EXPECT_EQ(boxes.seen.size(), 1u);
    Drop({folder});
    EXPECT_EQ(PathColumn(), std::vector<QString>{folder + "/long.s98"});
}

// A folder whose files all lie in subfolders, loaded with subfolders off, offers to load them
// this once; a load that finds no S98 file says so in the status bar.
TEST_F(MainWindowTest, AFolderWithOnlySubfoldersOffersThemOnce) {
    const QString root = Path("collection");
    for (const char *file : {"/b/y.s98", "/a/x.s98"}) {
        QDir().mkpath(QFileInfo(root + file).path());
        WriteBytes(root + file, MakeS98(nullptr));
    }
    const QString flat = Path("flat");
    QDir().mkpath(flat);
    WriteBytes(flat + "/notes.txt", "no S98 file\n");
    const QString linked = Path("linked");
    QDir().mkpath(linked);
    ASSERT_TRUE(QFile::link(root + "/a", linked + "/a"));  // a link is not walked
    auto status = [this] { return StatusBarOf(Window())->currentMessage(); };
    const QString none = QStringLiteral("S98 ファイルが見つかりませんでした");

    BoxAnswerer boxes(QMessageBox::Yes);
    Drop({root});
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(
        boxes.seen[0].text,
        QStringLiteral("このフォルダには S98 ファイルがありません。サブフォルダも検索しますか?"));
    EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(boxes.seen[0].defaultButton, QMessageBox::Yes);
    EXPECT_EQ(PathColumn(), (std::vector<QString>{root + "/a/x.s98", root + "/b/y.s98"}));
    EXPECT_FALSE(Action(Window(), "S_DirRecursive")->isChecked());
    EXPECT_NE(status(), none);

    boxes.seen.clear();
    boxes.SetAnswer(QMessageBox::No);
    Rows().clearRows();
    Drop({root});
    EXPECT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(Rows().count(), 0);
    EXPECT_EQ(status(), none);

    // No subfolder to offer: only the status bar says it.
    for (const QString &folder : {flat, linked}) {
        boxes.seen.clear();
        StatusBarOf(Window())->clearMessage();
        Drop({folder});
        EXPECT_TRUE(boxes.seen.empty()) << folder.toStdString();
        EXPECT_EQ(status(), none) << folder.toStdString();
    }
    // The question is the folder's: a file named beside it, loaded or failing, does not answer
    // it, and a folder whose own files all fail has no S98 file either. Only a file listed
    // keeps the status bar quiet.
    const QString damaged = Path("short.s98");
    WriteBytes(damaged, "S98");
    const QString good = Path("good.s98");
    WriteBytes(good, MakeS98(nullptr));
    const QString broken = Path("broken");
    QDir().mkpath(broken + "/sub");
    WriteBytes(broken + "/bad.s98", "not S98");
    WriteBytes(broken + "/sub/z.s98", MakeS98(nullptr));
    const struct {
        QStringList paths;
        QStringList boxes;  // the texts of the boxes, in order
        bool none;
    } cases[] = {
        {{damaged, root},
         {QStringLiteral("short.s98を開けません"),
          QStringLiteral("このフォルダには S98 ファイルがありません。サブフォルダも検索しますか?")},
         true},
        {{good, root},
         {QStringLiteral("このフォルダには S98 ファイルがありません。サブフォルダも検索しますか?")},
         false},
        {{broken},
         {QStringLiteral("bad.s98を開けません"),
          QStringLiteral("このフォルダには S98 ファイルがありません。サブフォルダも検索しますか?")},
         true},
    };
    for (const auto &load : cases) {
        SCOPED_TRACE(load.paths.join(QLatin1Char(' ')).toStdString());
        boxes.seen.clear();
        Rows().clearRows();
        StatusBarOf(Window())->clearMessage();
        Drop(load.paths);
        QStringList texts;
        for (const auto &box : boxes.seen)
            texts.push_back(box.text);
        EXPECT_EQ(texts.join(QLatin1Char('|')).toStdString(),
                  load.boxes.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(status() == none, load.none);
    }

    // With the option on nothing is asked.
    boxes.seen.clear();
    Action(Window(), "S_DirRecursive")->trigger();
    StatusBarOf(Window())->clearMessage();
    Drop({flat});
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(status(), none);
}

namespace {
// Whether an accessible object named `name` is under `node`, as a screen reader walks them.
bool ReadsAloud(QAccessibleInterface *node, const QString &name, int depth = 0) {
    if (!node || depth > 12)
        return false;
    if (node->text(QAccessible::Name) == name && !node->state().invisible)
        return true;
    for (int i = 0; i < node->childCount(); ++i)
        if (ReadsAloud(node->child(i), name, depth + 1))
            return true;
    return false;
}
}  // namespace

// The empty list says in its middle what to do, as a label that screen readers read; clicks
// and drops go through it to the list.
TEST_F(MainWindowTest, TheEmptyListSaysWhereToDropOrOpen) {
    TNOKU_MAIN &window = Window();
    QTreeView *list = ListViewOf(window);
    auto *hint = FindPart<QLabel>(window, "L_EmptyHint");
    ASSERT_NE(hint, nullptr);
    const QString text =
        QStringLiteral("S98 ファイルやフォルダをここにドロップ、または ファイル(F) → 開く(O)");
    EXPECT_EQ(hint->text(), text);
    EXPECT_TRUE(hint->isVisible());
    const QPoint middle = list->viewport()->mapTo(&window, list->viewport()->rect().center());
    EXPECT_TRUE(QRect(hint->mapTo(&window, QPoint(0, 0)), hint->size()).contains(middle));
    EXPECT_EQ(window.childAt(middle), list->viewport());
    EXPECT_TRUE(ReadsAloud(QAccessible::queryAccessibleInterface(&window), text));

    Drop({MakeMixedFolder()});
    ASSERT_EQ(Rows().count(), 3);
    EXPECT_FALSE(hint->isVisible());
    EXPECT_FALSE(ReadsAloud(QAccessible::queryAccessibleInterface(&window), text));
    Rows().clearRows();
    EXPECT_TRUE(hint->isVisible());
}

// The load waits on the box for the folder's 21st file, which is no S98 file; the list is
// cleared, a file dropped, or the window closed while the box is up.
TEST_F(MainWindowTest, ClearingDroppingOrClosingWhileAFolderLoadsIsSafe) {
    // Sixty files, 000.s98 to 059.s98, of which 020.s98 is plain text. A load therefore lists
    // twenty rows, stops at the box, and has 39 files left after it.
    auto makeFolder = [this](const QString &name) {
        const QString folder = Path(name);
        QDir().mkpath(folder);
        for (int i = 0; i < 60; ++i)
            WriteBytes(folder + QStringLiteral("/%1.s98").arg(i, 3, 10, QLatin1Char('0')),
                       i == 20 ? std::string("text\n") : MakeS98(nullptr));
        return folder;
    };
    TNOKU_MAIN &window = Window();
    // Set anew for each of the three parts and run by the timer below while the error box is up,
    // that is, in the middle of a load.
    std::function<void()> whileBoxIsUp;
    QTimer timer;
    // Takes the place of BoxAnswerer here, because something has to happen between the box coming
    // up and its answer. The action runs to its end before Ok is pressed and the waiting load goes
    // on.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        whileBoxIsUp();
        box->button(QMessageBox::Ok)->click();
    });
    timer.start(2);

    // Cleared: the rest of the folder is still listed after it.
    int listedAtTheBox = -1;
    whileBoxIsUp = [&] {
        listedAtTheBox = window.rows()->count();
        window.rows()->clearRows();
    };
    // AddPath returns only when the load is over, box included, so the checks can follow directly.
    // Twenty rows are listed and cleared, 020.s98 is refused, and 021 to 059 make the 39 rows that
    // remain.
    window.AddPath(makeFolder(QStringLiteral("first")));
    EXPECT_EQ(listedAtTheBox, 20);
    EXPECT_EQ(window.rows()->count(), 39);

    // A drop is a load of its own: its row comes in between, the folder's after it.
    const QString single = Path(QStringLiteral("single.s98"));
    WriteBytes(single, MakeS98(nullptr));
    // Drop processes events itself, so the inner load is finished and its row in place before the
    // box is answered.
    whileBoxIsUp = [&] { Drop({single}); };
    window.AddPath(makeFolder(QStringLiteral("second")));
    // 39 rows from the first part, 20 of the second folder, the dropped file, then the folder's
    // other 39, 99 in all. Index 58 is thus 019.s98, 59 the dropped file and 60 is 021.s98.
    ASSERT_EQ(window.rows()->count(), 39 + 20 + 1 + 39);
    EXPECT_EQ(PathColumn()[39 + 19], Path(QStringLiteral("second/019.s98")));
    EXPECT_EQ(PathColumn()[39 + 20], single);
    EXPECT_EQ(PathColumn()[39 + 21], Path(QStringLiteral("second/021.s98")));

    // Closed: nothing more is listed, and the settings are written.
    whileBoxIsUp = [&] { window.close(); };
    window.AddPath(makeFolder(QStringLiteral("third")));
    EXPECT_FALSE(window.isVisible());
    // The 20 rows listed before the box stay; the 39 files behind it must not be added to a closed
    // window.
    EXPECT_EQ(window.rows()->count(), 99 + 20);
    EXPECT_TRUE(QFile::exists(SettingsPath()));
}

// ---- Settings and window state ----

// The offscreen screen is 800 x 800: a first start's window takes two thirds of it each way,
// in its middle.
const QRect FirstWindow(133, 133, 533, 533);

TEST_F(MainWindowTest, FirstRunUsesDefaultsAndCloseWritesAllKeysInOrder) {
    TNOKU_MAIN &window = Window();
    EXPECT_EQ(window.frameGeometry(), FirstWindow);
    for (int column = 0; column < 13; ++column)
        EXPECT_EQ(ListViewOf(window)->columnWidth(column), 120);
    EXPECT_TRUE(window.OpenDialogFolder().isEmpty());
    EXPECT_FALSE(Action(window, "S_DirRecursive")->isChecked());
    ASSERT_FALSE(QFile::exists(SettingsPath()));

    window.close();
    const QByteArray bytes = QByteArray::fromStdString(ReadBytes(SettingsPath()));
    ASSERT_TRUE(bytes.startsWith(QByteArray("\xFF\xFE", 2)));
    const QString text = QString::fromUtf16(
        reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    QString expected = QStringLiteral(
        "[Main]\r\nX=133\r\nY=133\r\nW=533\r\nH=533\r\nDir=\r\n"
        "DirRecursive=0\r\n");
    for (int column = 0; column < 13; ++column)
        expected += QStringLiteral("Column%1=120\r\n").arg(column);
    expected += QStringLiteral("Column13=60\r\nColumn14=60\r\nNamePattern=\r\nRenamePattern=\r\n");
    expected += QStringLiteral(
        "Filter=\r\nColumnOrder=0,1,2,3,4,5,6,7,8,9,10,11,13,14,12\r\nColumnHidden=\r\n");
    // The text tools' last values come after the others.
    expected += QStringLiteral(
        "ReplaceField=9\r\nReplaceFind=\r\nReplaceWith=\r\nReplaceRegex=0\r\n"
        "ReplaceIgnoreCase=0\r\nFormatField=5\r\nFormatPattern=\r\nFormatStart=1\r\n"
        "TidyField=9\r\nTidyNarrowAlnum=0\r\nTidyWideKana=0\r\nTidyTrim=0\r\n"
        "TidySqueezeSpaces=0\r\nTidyCase=0\r\nPasteField=0\r\n");
    EXPECT_EQ(text, expected + QStringLiteral("\r\n"));
}

// A first start widens the file name and full path columns to their texts after each load,
// up to half the list, until the user sets their width; the other columns keep 120. A
// settings file's values win, and what it does not give is the first start's.
TEST_F(MainWindowTest, FirstStartGivesNamesAndPathsRoomAndMissingSettingsTheirFirstValues) {
    const QString folder = Path(QStringLiteral("ソーサリアン 全曲集"));
    QDir().mkpath(folder);
    for (const char *name : {"01 ソーサリアン 全曲集 - ロード・オブ・ザ・ペンタウァ.s98",
                             "02 ソーサリアン 全曲集 - 呪われたクイーンマリー号.s98"})
        WriteBytes(folder + "/" + QString::fromUtf8(name), MakeS98(nullptr));
    {
        TNOKU_MAIN &window = Window();
        QTreeView *list = ListViewOf(window);
        Drop({folder});
        ASSERT_EQ(Rows().count(), 2);
        for (int column : {0, 12}) {
            EXPECT_GT(list->columnWidth(column), 120) << column;
            int longest = 0;
            for (int row = 0; row < 2; ++row)
                longest = std::max(longest, list->fontMetrics().horizontalAdvance(
                                                Rows().index(row, column).data().toString()));
            EXPECT_GE(list->columnWidth(column), std::min(longest, list->viewport()->width() / 2))
                << column;
            EXPECT_LE(list->columnWidth(column), list->viewport()->width() / 2) << column;
        }
        for (int column = 1; column < 12; ++column)
            EXPECT_LE(list->columnWidth(column), 120) << column;
        // Set by the user, a width stays.
        list->setColumnWidth(0, 90);
        Rows().clearRows();
        Drop({folder});
        EXPECT_EQ(list->columnWidth(0), 90);
        window.close();
        window_.reset();
    }
    // A file with W and Column0 only: the rest is the first start's.
    WriteBytes(SettingsPath(), "[Main]\r\nW=500\r\nColumn0=100\r\n");
    TNOKU_MAIN &window = Window();
    EXPECT_EQ(window.frameGeometry(),
              QRect(FirstWindow.x(), FirstWindow.y(), 500, FirstWindow.height()));
    Drop({folder});
    EXPECT_EQ(ListViewOf(window)->columnWidth(0), 100);
    EXPECT_GT(ListViewOf(window)->columnWidth(12), 120);
}

// Changes bounds, widths, an option and the remembered folder, closes, and looks for all of them
// in a second window built from the same file.
TEST_F(MainWindowTest, SettingsSurviveARestart) {
    QRect outer;
    {
        TNOKU_MAIN &window = Window();
        window.move(40, 50);
        window.resize(640, 480);
        outer = window.frameGeometry();
        ListViewOf(window)->setColumnWidth(3, 200);
        // Zero is a width like any other and has to come back as zero, not be taken for a missing
        // value and replaced by 120.
        ListViewOf(window)->setColumnWidth(12, 0);
        Action(window, "S_DirRecursive")->trigger();
        // Stands for a user who picks the test's folder. What the window remembers is the parent
        // of the choice, with a slash at the end.
        SetBrowseFolderHandler([&](QWidget *, const QString &, const QString &, const QString &) {
            return std::optional<QString>(dir_.path());
        });
        Action(window, "S_OpenFolder")->trigger();
        EXPECT_EQ(window.OpenDialogFolder(), QFileInfo(dir_.path()).path() + "/");
        // close() writes the settings and reset() makes the next Window() call build a new window
        // that reads them. The braces end the life of the reference to the old one.
        window.close();
        window_.reset();
    }
    TNOKU_MAIN &window = Window();
    EXPECT_EQ(window.frameGeometry(), outer);
    EXPECT_EQ(ListViewOf(window)->columnWidth(3), 200);
    EXPECT_EQ(ListViewOf(window)->columnWidth(12), 0);
    EXPECT_EQ(ListViewOf(window)->columnWidth(0), 120);
    EXPECT_TRUE(Action(window, "S_DirRecursive")->isChecked());
    EXPECT_EQ(window.OpenDialogFolder(), QFileInfo(dir_.path()).path() + "/");
}

// The two states are saved differently. A minimized window is saved with the bounds it would
// return to, a maximized one with the bounds it has on the screen.
TEST_F(MainWindowTest, MinimizedWindowSavesRestoredBoundsMaximizedItsMaximizedBounds) {
    for (bool maximize : {true, false}) {
        TNOKU_MAIN &window = Window();
        // Set in both rounds, because the second window starts with the bounds the first one
        // saved.
        window.move(30, 40);
        window.resize(500, 200);
        const QRect restored = window.frameGeometry();
        if (maximize)
            window.showMaximized();
        else
            window.showMinimized();
        // Lets the change of state arrive, so that the bounds read next are those of the maximized
        // window.
        QApplication::processEvents();
        QRect expected = restored;
        if (maximize) {
            expected = window.frameGeometry();
            EXPECT_NE(expected, restored);  // the bounds really changed
        }
        window.close();
        const std::optional<IniFile> saved = IniFile::Load(SettingsPath());
        ASSERT_TRUE(saved.has_value());
        // Missing keys read as 0 here, which gives an empty rectangle that equals neither expected
        // value.
        EXPECT_EQ(QRect(saved->ReadInteger("Main", "X", 0), saved->ReadInteger("Main", "Y", 0),
                        saved->ReadInteger("Main", "W", 0), saved->ReadInteger("Main", "H", 0)),
                  expected)
            << (maximize ? "maximized" : "minimized");
        window_.reset();
    }
}

TEST_F(MainWindowTest, HandWrittenSettingsAreReadByTheRules) {
    IniFile ini = IniFile::FromBytes({});
    const QString text = QStringLiteral(
        "; my comment\r\n[main]\r\nX=abc\r\ny=$30\r\nW=0x200\r\nH=250\r\n"
        "DirRecursive=7\r\nColumn5 = 33\r\n[Keep]\r\nZ=1\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    WriteBytes(SettingsPath(), bytes.toStdString());

    TNOKU_MAIN &window = Window();
    // X is no number: it is the first start's.
    EXPECT_EQ(window.frameGeometry(), QRect(FirstWindow.x(), 48, 512, 250));
    EXPECT_TRUE(Action(window, "S_DirRecursive")->isChecked());
    EXPECT_EQ(ListViewOf(window)->columnWidth(5), 33);
    window.close();

    const std::optional<IniFile> saved = IniFile::Load(SettingsPath());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->ReadInteger("Keep", "Z", 0), 1);
    EXPECT_EQ(saved->ReadInteger("Main", "X", 0), FirstWindow.x());
    const std::string raw = ReadBytes(SettingsPath());
    const QString written = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.data() + 2),
                                               qsizetype(raw.size() - 2) / 2);
    EXPECT_FALSE(written.contains(QStringLiteral("my comment")));
    EXPECT_TRUE(written.startsWith(QStringLiteral("[main]\r\nX=133\r\nY=48\r\n")));
}

TEST_F(MainWindowTest, SettingsSavedAsUtf8WithoutAMarkAreReadAndRewrittenAsUtf16) {
    WriteBytes(SettingsPath(),
               "[Main]\r\nX=5\r\nY=6\r\nW=500\r\nH=200\r\nDirRecursive=1\r\n"
               "Dir=/音楽/\nFilter=ゲーム\nRenamePattern=%1 - %2\n");
    TNOKU_MAIN &window = Window();
    EXPECT_EQ(window.frameGeometry(), QRect(5, 6, 500, 200));
    EXPECT_TRUE(Action(window, "S_DirRecursive")->isChecked());
    EXPECT_EQ(window.OpenDialogFolder(), QStringLiteral("/音楽/"));
    window.close();
    const std::string raw = ReadBytes(SettingsPath());
    ASSERT_EQ(raw.substr(0, 2), "\xFF\xFE");
    const QString written = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.data() + 2),
                                               qsizetype(raw.size() - 2) / 2);
    EXPECT_TRUE(written.startsWith(QStringLiteral("[Main]\r\nX=5\r\nY=6\r\n")))
        << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("\r\nDir=/音楽/\r\n")));
    EXPECT_TRUE(written.contains(QStringLiteral("\r\nFilter=ゲーム\r\n")));
    EXPECT_TRUE(written.contains(QStringLiteral("\r\nRenamePattern=%1 - %2\r\n")));
}

TEST_F(MainWindowTest, SettingsPathThatIsNoRegularFileGivesTheDefaultsAndStays) {
    QDir().mkpath(SettingsPath());  // a folder where the file should be
    BoxAnswerer boxes;
    TNOKU_MAIN &window = Window();
    EXPECT_EQ(window.frameGeometry(), FirstWindow);
    EXPECT_EQ(ListViewOf(window)->columnWidth(1), 120);
    window.close();
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_TRUE(QFileInfo(SettingsPath()).isDir());
}

TEST_F(MainWindowTest, UnreadableSettingsKeepTheDesignAndAreReported) {
    // A name longer than the system takes: even root cannot read it.
    SetSettingsFilePathOverride(Path(QString(300, QLatin1Char('x'))));
    BoxAnswerer boxes;
    TNOKU_MAIN &window = Window();
    // Qt Test's QTRY macros fail nothing under GoogleTest; a wait that answers does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.seen.empty(); }, 5000));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(window.frameGeometry(), FirstWindow);
    EXPECT_EQ(ListViewOf(window)->columnWidth(1), 50);
    EXPECT_FALSE(Action(window, "S_DirRecursive")->isChecked());
    window.close();  // writing fails silently
    EXPECT_EQ(boxes.seen.size(), 1u);
}

TEST_F(MainWindowTest, AlwaysOnTopSwitchedTwice) {
    TNOKU_MAIN &window = Window();
    // Changing the window flags makes Qt hide the window, so the command has to show it again
    // itself and bring it back to the same place. Visibility and position are checked for that
    // reason.
    const QPoint place = window.pos();
    Action(window, "S_Top")->trigger();
    EXPECT_TRUE(Action(window, "S_Top")->isChecked());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.isVisible());
    Action(window, "S_Top")->trigger();
    EXPECT_FALSE(Action(window, "S_Top")->isChecked());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.pos(), place);
}

// ---- List and shell commands ----

// Alt and a letter reaches one item of a menu, never two.
TEST_F(MainWindowTest, NoTwoItemsOfOneMenuShareAMnemonic) {
    const QStringList clashes = MnemonicClashes(Window(false));
    EXPECT_TRUE(clashes.isEmpty()) << clashes.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MainWindowTest, CheckCommandsFromMenuAndKeyboard) {
    Drop({MakeMixedFolder() + "/a.s98", Path("mixed/b.s98"), Path("mixed/c.s98")});
    ASSERT_EQ(Rows().count(), 3);
    // One row is checked beforehand to show that Ctrl+A sets the checks and does not toggle them;
    // toggling would leave this row unchecked.
    Rows().setChecked(1, true);
    Key(Qt::Key_A, Qt::ControlModifier);
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(Rows().isChecked(row));
    EXPECT_FALSE(ListViewOf(Window())->selectionModel()->hasSelection());  // checks, not selects
    Action(Window(), "S_UnCheckAll")->trigger();
    // With row 2 alone checked, reversing has to give rows 0 and 1.
    Rows().setChecked(2, true);
    Action(Window(), "S_ReverseCheckAll")->trigger();
    EXPECT_TRUE(Rows().isChecked(0) && Rows().isChecked(1) && !Rows().isChecked(2));
}

// Delete acts at once on the selected rows, whereas clearing the list asks first. The answer No is
// set from the start, so a box raised by plain Delete would be noticed in the empty `seen`.
TEST_F(MainWindowTest, DeleteRemovesSelectedRowsAndClearAsksFirst) {
    const QString folder = Path("five");
    QDir().mkpath(folder);
    QStringList paths;
    for (const char *name : {"1.s98", "2.s98", "3.s98", "4.s98", "5.s98"}) {
        paths.push_back(folder + "/" + name);
        WriteBytes(paths.back(), MakeS98(nullptr));
    }
    Drop(paths);
    ASSERT_EQ(Rows().count(), 5);
    QItemSelectionModel *selection = ListViewOf(Window())->selectionModel();
    // The selection has a gap on purpose. Once row 0 is gone the others move up, and code that
    // went on with the old numbers 2 and 3 would take out the wrong rows. Files 2 and 5 have to be
    // left.
    for (int row : {0, 2, 3})
        selection->select(Rows().index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    BoxAnswerer boxes(QMessageBox::No);
    Key(Qt::Key_Delete);
    EXPECT_EQ(PathColumn(), (std::vector<QString>{paths[1], paths[4]}));
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_TRUE(QFile::exists(paths[0]));  // files on disk are not touched
    Key(Qt::Key_Delete);                   // nothing selected: nothing happens
    EXPECT_EQ(Rows().count(), 2);

    Key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("リストを初期化します\nよろしいですか?"));
    EXPECT_EQ(boxes.seen[0].caption, QStringLiteral("確認"));
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(boxes.seen[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(Rows().count(), 2);
    // From here clearing is confirmed. The three boxes counted at the end are the declined one,
    // the confirmed one, and the one asked over the empty list.
    boxes.SetAnswer(QMessageBox::Yes);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Rows().count(), 0);
    Key(Qt::Key_Delete, Qt::ControlModifier);  // asked even on an empty list
    EXPECT_EQ(boxes.seen.size(), 3u);
}

TEST_F(MainWindowTest, OpenFolderLoadsTheChoiceAndRemembersItsParent) {
    const QString folder = MakeMixedFolder();
    // "unset" tells a browser that was never opened from one opened with nothing preselected,
    // which reports an empty string.
    QString offered = QStringLiteral("unset");
    std::optional<QString> answer = folder;
    // `answer` and `offered` are captured by reference, so the steps below change the choice and
    // read what was offered without setting a new handler.
    SetBrowseFolderHandler(
        [&](QWidget *owner, const QString &title, const QString &, const QString &start) {
            EXPECT_EQ(owner, &Window());
            EXPECT_EQ(title, QStringLiteral("フォルダを選択"));
            offered = start;
            return answer;
        });
    BoxAnswerer boxes;
    Action(Window(), "S_Top")->trigger();
    Action(Window(), "S_OpenFolder")->trigger();
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(Rows().count(), 3);
    EXPECT_EQ(Window().OpenDialogFolder(), dir_.path() + "/");
    // The choice itself is kept beside its parent: the browser object holds the folder, the window
    // the parent folder.
    EXPECT_EQ(ShopOf(Window())->FolderName, folder);
    EXPECT_TRUE(Action(Window(), "S_Top")->isChecked());  // the browser leaves always-on-top alone

    // Cancelled: nothing changes. The remembered folder is offered next time.
    answer.reset();
    Action(Window(), "S_OpenFolder")->trigger();
    EXPECT_EQ(offered, folder);
    EXPECT_EQ(Rows().count(), 3);
    EXPECT_EQ(Window().OpenDialogFolder(), dir_.path() + "/");

    // The remembered folder is gone: the browser still opens, with nothing preselected.
    QDir(folder).removeRecursively();
    offered = QStringLiteral("unset");
    Action(Window(), "S_OpenFolder")->trigger();
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(ShopOf(Window())->FolderName, folder);
}

// Opening something outside the program switches always-on-top off, so that what opens is not
// covered. The first part shows that the switch is left alone when there is nothing to open.
TEST_F(MainWindowTest, ShellCommandsOpenFilesAndSwitchAlwaysOnTopOff) {
    Drop({MakeMixedFolder() + "/b.s98"});
    TNOKU_MAIN &window = Window();
    Action(window, "S_Top")->trigger();
    // An invalid index takes the current row away; the command goes by that row and not by the
    // number of rows listed.
    ListViewOf(window)->setCurrentIndex(QModelIndex());
    Key(Qt::Key_Return, Qt::ControlModifier);  // no focused row: nothing, top stays on
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(Action(window, "S_Top")->isChecked());

    ListViewOf(window)->setCurrentIndex(Rows().index(0, 0));
    Key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], QUrl::fromLocalFile(Path("mixed/b.s98")));
    EXPECT_FALSE(Action(window, "S_Top")->isChecked());

    // Switched on again, because opening the file has just switched it off and the next check
    // would otherwise prove nothing.
    Action(window, "S_Top")->trigger();
    Action(window, "S_Readme")->trigger();
    EXPECT_FALSE(Action(window, "S_Top")->isChecked());
    Action(window, "S_History")->trigger();
    ASSERT_EQ(opened_.size(), 3u);
    EXPECT_TRUE(opened_[1].toLocalFile().endsWith("/README.TXT"));
    EXPECT_TRUE(opened_[2].toLocalFile().endsWith("/HISTORY.TXT"));
    EXPECT_FALSE(Action(window, "S_Top")->isChecked());
}

// ---- Dialog openers ----

// Closes every dialog that comes up and remembers its class, its place and the state of
// always-on-top at that moment.
class DialogCloser {
  public:
    // `topWasOn` is read while the dialog is still up, which shows that the switch went off before
    // the dialog opened and not after it closed.
    struct Seen {
        QString className;
        QPoint place;
        bool topWasOn;
    };
    // Works like BoxAnswerer, through a timer that fires inside the dialog's own event loop. A
    // message box is a QDialog too and would be rejected and noted under its class name. It keeps
    // a reference to the window, which must outlive it.
    explicit DialogCloser(TNOKU_MAIN &window) : window_(window) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            seen.push_back({QString::fromLatin1(dialog->metaObject()->className()), dialog->pos(),
                            Action(window_, "S_Top")->isChecked()});
            // Rejecting leaves the dialog as its Cancel would, so nothing entered in it is taken
            // over.
            dialog->reject();
        });
        timer_.start(2);
    }
    std::vector<Seen> seen;

  private:
    TNOKU_MAIN &window_;
    QTimer timer_;
};

// Goes through the ways to open a dialog in one window, with `seen` growing by one for each.
// Always-on-top is switched on before the steps that are expected to switch it off.
TEST_F(MainWindowTest, DialogOpenersSwitchAlwaysOnTopOffExceptAbout) {
    TNOKU_MAIN &window = Window();
    DialogCloser dialogs(window);
    Action(window, "S_Top")->trigger();
    Key(Qt::Key_Return);                     // no focused row: no dialog
    Action(window, "S_S98Fill")->trigger();  // empty list: no dialog
    EXPECT_TRUE(dialogs.seen.empty());
    EXPECT_TRUE(Action(window, "S_Top")->isChecked());

    Action(window, "S_About")->trigger();
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].className, QStringLiteral("TNOKU_ABOUT"));
    // The About dialog is placed on the window's own corner, and it is the one dialog here that
    // leaves always-on-top as it was.
    EXPECT_EQ(dialogs.seen[0].place, window.pos());
    EXPECT_TRUE(Action(window, "S_Top")->isChecked());

    Drop({MakeMixedFolder() + "/a.s98"});
    ListViewOf(window)->setCurrentIndex(Rows().index(0, 0));
    Key(Qt::Key_Return);
    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_EQ(dialogs.seen[1].className, QStringLiteral("TNOKU_EDIT"));
    EXPECT_FALSE(dialogs.seen[1].topWasOn);
    EXPECT_FALSE(Action(window, "S_Top")->isChecked());

    Action(window, "S_Top")->trigger();
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(dialogs.seen.size(), 3u);
    EXPECT_EQ(dialogs.seen[2].className, QStringLiteral("TNOKU_FILL"));
    EXPECT_FALSE(Action(window, "S_Top")->isChecked());

    // A double click on a value cell has to open the edit dialog as Return does, although the same
    // cells can also be edited in place.
    const QRect cell = ListViewOf(window)->visualRect(Rows().index(0, 3));
    QTest::mouseClick(ListViewOf(window)->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(ListViewOf(window)->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(dialogs.seen.size(), 4u);
    EXPECT_EQ(dialogs.seen[3].className, QStringLiteral("TNOKU_EDIT"));
}

// ---- Writing ----

class WriteCommandTest : public MainWindowTest {
  protected:
    // Three tagged files loaded in order: one.s98, two.s98, three.s98.
    void LoadThree() {
        // Fills files_ in the order of the drop, so files_[n] belongs to row n for the rest of the
        // test. The helpers below rely on that.
        const QString folder = Path("write");
        QDir().mkpath(folder);
        for (const char *name : {"one", "two", "three"}) {
            FixtureTag tag{true, {{"title", name}}};
            files_.push_back(folder + "/" + name + ".s98");
            WriteBytes(files_.back(), MakeS98(&tag));
        }
        // After this the rows show the titles on disk; the loop below then changes them in memory
        // only.
        Drop(files_);
        ASSERT_EQ(Rows().count(), 3);
        // Every row gets a new title, so a written file is told by its tag.
        for (int row = 0; row < 3; ++row)
            Rows().setTagValue(row, 0, QStringLiteral("new"));
    }
    // Looks at the file and not at the row, since the row has held "new" from the start. A file
    // that is gone counts as not written.
    bool Written(int row) { return TagBlockOf(files_[row]).find("title=new") != std::string::npos; }
    std::vector<bool> WrittenRows() { return {Written(0), Written(1), Written(2)}; }
    std::vector<bool> CheckedRows() {
        return {Rows().isChecked(0), Rows().isChecked(1), Rows().isChecked(2)};
    }
    QStringList files_;
};

// Ctrl+W needs a row that is both current and checked. Row 0 is checked as well to show that it is
// left alone, and the written row loses its check. This command asks nothing beforehand.
TEST_F(WriteCommandTest, CurrentRowIsWrittenOnlyWhenChecked) {
    LoadThree();
    BoxAnswerer boxes(QMessageBox::Yes);
    ListViewOf(Window())->setCurrentIndex(Rows().index(1, 0));
    Key(Qt::Key_W, Qt::ControlModifier);  // unchecked: nothing
    EXPECT_EQ(WrittenRows(), (std::vector<bool>{false, false, false}));
    Rows().setChecked(0, true);
    Rows().setChecked(1, true);
    Key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(WrittenRows(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(CheckedRows(), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(boxes.seen.empty());
}

// A failing disk under the folder: the files are written but the folder's flush fails, and the
// box says so (fsync is replaced for this test binary, failing on folders when asked).
TEST_F(WriteCommandTest, FailedFolderFlushIsReported) {
    LoadThree();
    Rows().setChecked(0, true);
    Rows().setChecked(1, true);
    BoxAnswerer boxes(QMessageBox::Yes);
    // Read by the replaced fsync while the write runs, and taken back right after it so that later
    // flushes behave normally again.
    qputenv("NOKU_FAIL_FSYNC", "folder");
    Key(Qt::Key_S, Qt::ControlModifier);
    qunsetenv("NOKU_FAIL_FSYNC");
    EXPECT_EQ(WrittenRows(), (std::vector<bool>{true, true, false}));
    // The confirmation, then the report. Both files hold the new title, so the report is about the
    // folder and names no file.
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].text, QStringLiteral("フォルダーへの書き込みを完了できませんでした"));
    // One line made of the folder, the reason and the system's text for EIO, the error of the
    // failed flush.
    EXPECT_EQ(boxes.seen[1].details, Path("write") + QStringLiteral(": 書き込めません: ") +
                                         QString::fromLocal8Bit(std::strerror(EIO)));
}

// A written row forgets the removal it carried out and the interrupted write it put right, so
// a later write does not remove the tag block again and the tooltip goes.
TEST_F(WriteCommandTest, AWriteClearsTheRemovalAndTheInterruptedWrite) {
    // Built by hand and not with LoadThree, since the backup must lie in the folder before the
    // drop; the mark for an interrupted write is set on loading.
    const QString folder = Path("write");
    QDir().mkpath(folder);
    for (const char *name : {"one", "two"}) {
        FixtureTag tag{true, {{"title", name}}};
        files_.push_back(folder + "/" + name + ".s98");
        WriteBytes(files_.back(), MakeS98(&tag));
    }
    FixtureTag before{true, {{"title", "before"}}};
    // The name by which a backup is found: a dot, the whole file name, then ".noku-backup", in the
    // same folder as the file.
    WriteBytes(folder + "/.one.s98.noku-backup", MakeS98(&before));
    Drop(files_);
    ASSERT_EQ(Rows().count(), 2);
    ASSERT_TRUE(Rows().row(0).interruptedWrite);
    RowTag removed;
    // Marks the row as one whose tag block is to be taken out of the file by the next write.
    removed.removed = true;
    Rows().setTag(1, removed);
    Rows().setTagValue(0, 0, QStringLiteral("new"));
    Rows().setChecked(0, true);
    Rows().setChecked(1, true);

    BoxAnswerer boxes(QMessageBox::Yes);
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(boxes.seen.size(), 1u) << "only the confirmation";
    EXPECT_FALSE(Rows().row(0).interruptedWrite);
    // While the write counted as interrupted the tooltip spoke of that; now it shows the cell's
    // value again.
    EXPECT_EQ(Rows().data(Rows().index(0, 3), Qt::ToolTipRole).toString(), QStringLiteral("new"));
    EXPECT_FALSE(Rows().row(1).tag.removed);
    // The block of the second file was removed, and with the mark cleared a later write has no
    // removal to repeat.
    EXPECT_EQ(TagBlockOf(files_[1]), "");
}

// First declined, which must leave all three files alone, then confirmed with one of the two
// checked files missing.
TEST_F(WriteCommandTest, CheckedRowsAfterConfirmation) {
    LoadThree();
    Rows().setChecked(0, true);
    Rows().setChecked(2, true);
    BoxAnswerer boxes(QMessageBox::No);
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(WrittenRows(), (std::vector<bool>{false, false, false}));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text,
              QStringLiteral("チェック付のファイルをまとめて書き込みします\nよろしいですか?"));
    EXPECT_EQ(boxes.seen[0].caption, QStringLiteral("確認"));
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes.seen[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(boxes.seen[0].owner, &Window());

    // The first checked file has gone: its row stays checked, the loop goes on, and one box
    // at the end names the file and the reason.
    QFile::remove(files_[0]);
    boxes.SetAnswer(QMessageBox::Yes);
    Key(Qt::Key_S, Qt::ControlModifier);
    // One box from the declined try, then the confirmation and the report of the second.
    ASSERT_EQ(boxes.seen.size(), 3u);
    EXPECT_EQ(WrittenRows(), (std::vector<bool>{false, false, true}));
    // A row loses its check only when its file was written. Row 0 failed and keeps it, so pressing
    // Ctrl+S again would try just what is left.
    EXPECT_EQ(CheckedRows(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(boxes.seen[2].caption, QStringLiteral("エラー"));
    EXPECT_EQ(boxes.seen[2].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.seen[2].text, QStringLiteral("1 件のファイルを書き込めませんでした"));
    EXPECT_TRUE(boxes.seen[2].details.startsWith(files_[0] + QStringLiteral(": 開けません")))
        << boxes.seen[2].details.toStdString();
}

// Ctrl+D goes over the checks: one row is checked, yet all three files are written. Afterwards no
// row is checked, row 1 included.
TEST_F(WriteCommandTest, AllRowsAfterConfirmation) {
    LoadThree();
    Rows().setChecked(1, true);
    BoxAnswerer boxes(QMessageBox::No);
    Key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(WrittenRows(), (std::vector<bool>{false, false, false}));
    boxes.SetAnswer(QMessageBox::Yes);
    Key(Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].text,
              QStringLiteral("チェックの有無に関係無くリスト中のS98全部に対してまとめて書き込み"
                             "します\nよろしいですか?"));
    EXPECT_EQ(WrittenRows(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(CheckedRows(), (std::vector<bool>{false, false, false}));
}

// With nothing to write the write commands ask nothing and say so: an empty list for all
// three, and no checked row for the checked and the current-row writes.
TEST_F(WriteCommandTest, NothingToWriteIsSaidWithoutAsking) {
    BoxAnswerer boxes(QMessageBox::Yes);
    Window();
    // The first round runs on an empty list, the second on three rows without a check. Ctrl+D is
    // left out of the second, as it would write all three after asking.
    for (bool listed : {false, true}) {
        if (listed)
            LoadThree();
        for (Qt::Key key : {Qt::Key_S, Qt::Key_D, Qt::Key_W}) {
            if (listed && key == Qt::Key_D)
                continue;
            // Cleared before each key, or the message left by the key before would satisfy the
            // check.
            StatusBarOf(Window())->clearMessage();
            Key(key, Qt::ControlModifier);
            EXPECT_EQ(StatusBarOf(Window())->currentMessage(),
                      QStringLiteral("書き込むファイルがありません"))
                << listed << " " << key;
        }
    }
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(WrittenRows(), (std::vector<bool>{false, false, false}));
}

// The write changes only what differs from the file: other lines stay, a value the row
// emptied loses its line, a row without a tag removes the block.
TEST_F(WriteCommandTest, RowValuesDecideTheTagBlock) {
    LoadThree();
    struct Case {
        bool hasTag;
        TagCharset charset;
        QString title;
        QString comment;
        std::string block;  // expected tag block on disk; empty: none
    } cases[] = {
        {true, TagCharset::Ansi, QStringLiteral("曲名テスト"), QString(),
         "[S98]extra=line\ntitle=" + Cp932Title + "\n"},
        {true, TagCharset::Utf8, QStringLiteral("曲名"), QStringLiteral("one\ntwo"),
         "[S98]\xEF\xBB\xBF"
         "extra=line\ntitle=曲名\ncomment=one\ncomment=two\n"},
        {true, TagCharset::Ansi, QString(), QString(), "[S98]extra=line\n"},
        {false, TagCharset::Ansi, QStringLiteral("x"), QString(), ""},
    };
    for (const Case &c : cases) {
        FixtureTag old{false, {{"artist", "old"}, {"extra", "line"}}};
        WriteBytes(files_[0], MakeS98(&old));
        Rows().replaceRow(0, *LoadFileRow(QFile::encodeName(files_[0])));
        RowTag tag;
        tag.hasTag = c.hasTag;
        tag.charset = c.charset;
        tag.values[0] = c.title;
        tag.values[5] = c.comment;
        Rows().setTag(0, tag);
        ASSERT_TRUE(WriteFileRow(Rows().row(0)).written) << c.title.toStdString();
        const std::string block = TagBlockOf(files_[0]);
        EXPECT_EQ(block.substr(0, block.find('\0')), c.block) << c.title.toStdString();
        EXPECT_EQ(Rows().tag(0).values[5], c.comment);  // the row is not changed
    }
}

// Another program's save of a file between the load and the write, as s98tag makes it: the
// file is replaced by a new one.
void ChangeAsAnotherProgram(const QString &path, int field, const char *value) {
    CS98V3 s98;
    ASSERT_TRUE(s98.LoadForUpdate(LocalPath(path)));
    TagEdit edit;
    edit.values[field] = value;
    ApplyTagEdit(s98.Tag, edit);
    ASSERT_TRUE(s98.Save(LocalPath(path)));
}

// Another program changes the three files between the load and the write: it sets the artist
// of one (the window's new title joins it), the title of another (the window's title would
// undo it) and moves a file of other music over the third. The last two are not written and
// keep their checks; F5 then asks only for rows holding changes not yet written.
TEST_F(WriteCommandTest, ChangesMadeMeanwhileByAnotherProgramAreNotLost) {
    LoadThree();
    for (int row = 0; row < 3; ++row)
        Rows().setChecked(row, true);
    ChangeAsAnotherProgram(files_[0], 1, "EXT");
    ChangeAsAnotherProgram(files_[1], 0, "theirs");
    std::string otherMusic = ReadBytes(files_[2]);
    otherMusic[49] ^= 1;  // one register write of the dump
    WriteBytes(files_[2] + ".other", otherMusic);
    ASSERT_TRUE(QFile::remove(files_[2]));
    ASSERT_TRUE(QFile::rename(files_[2] + ".other", files_[2]));

    BoxAnswerer boxes(QMessageBox::Yes);
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].text, QStringLiteral("2 件のファイルを書き込めませんでした"));
    const QString reason = QStringLiteral(": ファイルが読み込み後に別のプログラムで変更されました");
    EXPECT_EQ(boxes.seen[1].details, files_[1] + reason + QLatin1Char('\n') + files_[2] + reason);
    EXPECT_EQ(TagBlockOf(files_[0]).substr(0, TagBlockOf(files_[0]).find('\0')),
              "[S98]\xEF\xBB\xBFtitle=new\nartist=EXT\n");
    EXPECT_NE(TagBlockOf(files_[1]).find("title=theirs"), std::string::npos);
    EXPECT_EQ(ReadBytes(files_[2]), otherMusic);
    EXPECT_EQ(CheckedRows(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(Rows().tag(0).values[1], QStringLiteral("EXT"));  // the file as written

    // The written row holds nothing unwritten: F5 shows what another program did since,
    // without asking; a row that failed holds its change, so F5 asks before it shows the file.
    ChangeAsAnotherProgram(files_[0], 2, "GAME");
    auto reload = [&](int row) {
        ListViewOf(Window())->setCurrentIndex(Rows().index(row, 0));
        ListViewOf(Window())->selectionModel()->select(
            Rows().index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Key(Qt::Key_F5);
    };
    reload(0);
    EXPECT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(Rows().tag(0).values[2], QStringLiteral("GAME"));
    reload(1);
    ASSERT_EQ(boxes.seen.size(), 3u);
    EXPECT_EQ(boxes.seen[2].text, QStringLiteral("変更は失われます。ファイルから再読込しますか?"));
    EXPECT_EQ(Rows().tag(1).values[0], QStringLiteral("theirs"));
    EXPECT_FALSE(Rows().isChecked(1));
}

// A character the row's ANSI tag cannot hold is written as "?"; the file is written, and a box
// names each file and field where that happened.
TEST_F(WriteCommandTest, CharactersWrittenAsQuestionMarksAreReported) {
    LoadThree();
    RowTag tag = Rows().tag(0);
    tag.charset = TagCharset::Ansi;
    tag.values[0] = QStringLiteral("song \U0001F3B5");
    tag.values[2] = QStringLiteral("\U0001F3AE\U0001F3AE");
    Rows().setTag(0, tag);
    Rows().setChecked(0, true);
    Rows().setChecked(1, true);
    BoxAnswerer boxes(QMessageBox::Yes);
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].text,
              QStringLiteral("1 件のファイルで、ANSI にできない文字を ? にしました"));
    EXPECT_EQ(boxes.seen[1].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.seen[1].details, files_[0] + QStringLiteral(": 曲名 (1 文字)\n") + files_[0] +
                                         QStringLiteral(": ゲーム名 (2 文字)"));
    EXPECT_EQ(WrittenRows(), (std::vector<bool>{false, true, false}));
    EXPECT_NE(TagBlockOf(files_[0]).find("title=song ?\ngame=??\n"), std::string::npos);
    EXPECT_EQ(CheckedRows(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(Rows().tag(0).values[0], QStringLiteral("song ?"));
}

// ---- Counts, progress and reports ----

// A folder of `count` S98 files whose tags hold the title "old", named 000.s98, 001.s98, ...
QStringList MakeTitledFiles(const QString &folder, int count) {
    // The numbers are padded to three digits so that the order of the names is the order of the
    // numbers; without that, 10 would sort before 2. This holds up to 1000 files, 000 to 999.
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        FixtureTag tag{true, {{"title", "old"}}};
        paths.push_back(folder + QStringLiteral("/%1.s98").arg(i, 3, 10, QLatin1Char('0')));
        WriteBytes(paths.back(), MakeS98(&tag));
    }
    return paths;
}

// Combines the steps a bulk write needs: files titled "old" on disk, rows titled "new" in memory,
// every row checked. The returned paths match the rows by index because the folder is listed in
// name order.
QStringList MainWindowTest::ListRetitledFiles(const QString &name, int count) {
    const QStringList files = MakeTitledFiles(Path(name), count);
    Drop({Path(name)});
    EXPECT_EQ(Rows().count(), count);
    for (int row = 0; row < Rows().count(); ++row)
        Rows().setTagValue(row, 0, QStringLiteral("new"));
    Action(Window(), "S_CheckAll")->trigger();
    return files;
}

// A folder load looks for the backup of an interrupted write only in folders whose listing
// shows one, and there shows the file as it was before the write.
TEST_F(MainWindowTest, FolderLoadShowsTheBackupOfAnInterruptedWrite) {
    const QString plain = Path(QStringLiteral("plain"));
    const QString torn = Path(QStringLiteral("plain/torn"));
    QDir().mkpath(torn);
    // Both folders get the same file with the title "now", so the backup in the inner one is all
    // that can make their rows differ.
    for (const QString &folder : {plain, torn}) {
        FixtureTag now{true, {{"title", "now"}}};
        WriteBytes(folder + QStringLiteral("/one.s98"), MakeS98(&now));
    }
    FixtureTag before{true, {{"title", "before"}}};
    WriteBytes(torn + QStringLiteral("/.one.s98.noku-backup"), MakeS98(&before));
    Action(Window(), "S_DirRecursive")->setChecked(true);
    Window().AddPath(plain);

    // The outer folder's file comes first, as a folder's own files are listed before its
    // subfolders. Row 0 thus shows the file itself and row 1 the backup.
    ASSERT_EQ(Rows().count(), 2);
    EXPECT_EQ(Rows().row(0).tag.values[0], QStringLiteral("now"));
    EXPECT_FALSE(Rows().row(0).interruptedWrite);
    EXPECT_EQ(Rows().row(1).tag.values[0], QStringLiteral("before"));
    EXPECT_TRUE(Rows().row(1).interruptedWrite);
}

// More files than the readers run ahead: rows in folder order, each with its playing time,
// each file opened once; a file already listed is not opened again, a pipe never.
TEST_F(MainWindowTest, ManyFilesAreListedInOrderFromOneOpenOfEach) {
    const QStringList files = MakeTitledFiles(Path(QStringLiteral("many")), 600);
    const QString pipe = Path(QStringLiteral("pipe.s98"));
    // Opening a pipe that nobody writes to would block, so it has to be recognised without being
    // opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    BoxAnswerer boxes;
    // Started after the files were written, so the opens that made them do not count.
    StartCountingOpens();
    Window().AddPath(Path(QStringLiteral("many")));

    ASSERT_EQ(PathColumn(), std::vector<QString>(files.begin(), files.end()));
    EXPECT_EQ(Rows().pendingLengthCount(), 0) << "the playing times come with the rows";
    for (const QString &file : files)
        ASSERT_EQ(OpensOf(QFile::encodeName(file).toStdString()), 1) << file.toStdString();

    // A file listed already, a folder whose 600 files are all listed, and the pipe: no new row and
    // one box, for the pipe. The counter still runs, so files[3] staying at 1 shows that it was
    // not opened a second time.
    Drop({files[3], Path(QStringLiteral("many")), pipe});
    EXPECT_EQ(Rows().count(), 600);
    EXPECT_EQ(OpensOf(QFile::encodeName(files[3]).toStdString()), 1);
    EXPECT_EQ(OpensOf(QFile::encodeName(pipe).toStdString()), 0);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("pipe.s98を開けません"));
}

TEST_F(MainWindowTest, StatusBarCountsRowsAndChecksAndShowsLoadProgress) {
    const QStringList files = MakeTitledFiles(Path(QStringLiteral("thirty")), 30);
    // "zz" sorts behind the numbers 000 to 029, so all 30 rows are in place when the box for this
    // file comes up.
    WriteBytes(Path(QStringLiteral("thirty/zz.s98")), "text\n");  // listed after the S98 files
    auto *counts = Window().findChild<QLabel *>(QStringLiteral("L_Count"));
    auto *loading = Window().findChild<QLabel *>(QStringLiteral("L_Loading"));
    ASSERT_TRUE(counts && loading);
    EXPECT_EQ(counts->text(), QStringLiteral("0 ファイル / チェック 0"));

    // What the status bar shows while the load waits on the box for the file that is no S98.
    QString duringLoad, countsDuringLoad;
    // An interval of 0 fires whenever the event loop is idle, which lets it read the labels while
    // the box is still waiting for the answerer's 2 ms timer.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) &&
            loading->isVisible()) {
            duringLoad = loading->text();
            countsDuringLoad = counts->text();
        }
    });
    watch.start(0);
    // Yes is meant for clearing the list at the end; the open error offers only Ok and is closed
    // by that.
    BoxAnswerer boxes(QMessageBox::Yes);
    Drop({Path(QStringLiteral("thirty"))});
    watch.stop();
    EXPECT_EQ(duringLoad, QStringLiteral("読み込み中 30"));
    EXPECT_EQ(countsDuringLoad, QStringLiteral("30 ファイル / チェック 0"));
    EXPECT_FALSE(loading->isVisible());
    EXPECT_EQ(counts->text(), QStringLiteral("30 ファイル / チェック 0"));

    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(counts->text(), QStringLiteral("30 ファイル / チェック 30"));
    Rows().setData(Rows().index(7, 0), Qt::Unchecked, Qt::CheckStateRole);  // a click on a box
    // Gives the label a chance to catch up with a change made straight in the model, where Key()
    // would have processed the events itself.
    QApplication::processEvents();
    EXPECT_EQ(counts->text(), QStringLiteral("30 ファイル / チェック 29"));
    QItemSelectionModel *selection = ListViewOf(Window())->selectionModel();
    selection->select(QItemSelection(Rows().index(5, 0), Rows().index(9, 0)),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Five rows go, 30 - 5 = 25. Row 7 among them was unchecked, so four checks go as well, 29 - 4
    // = 25, and all rows left are checked.
    Key(Qt::Key_Delete);  // rows 5 to 9, one of them unchecked
    EXPECT_EQ(counts->text(), QStringLiteral("25 ファイル / チェック 25"));
    Action(Window(), "S_ReverseCheckAll")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(counts->text(), QStringLiteral("25 ファイル / チェック 0"));
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(counts->text(), QStringLiteral("0 ファイル / チェック 0"));
}

// One proper file and twenty that are no S98 files. With the check box ticked in the first box,
// the other nineteen are held back for a single box at the end, whose details list their paths one
// per line.
TEST_F(MainWindowTest, OpenErrorsOfALoadCanBeCollectedIntoOneBox) {
    const QString folder = Path(QStringLiteral("texts"));
    QDir().mkpath(folder);
    WriteBytes(folder + "/a.s98", MakeS98(nullptr));
    QStringList texts;
    for (int i = 0; i < 20; ++i) {
        texts.push_back(folder + QStringLiteral("/t%1.s98").arg(i, 2, 10, QLatin1Char('0')));
        WriteBytes(texts.back(), "text\n");
    }
    BoxAnswerer boxes;
    boxes.TickCheckBox(true);
    Drop({folder});
    EXPECT_EQ(Rows().count(), 1);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("t00.s98を開けません"));
    EXPECT_EQ(boxes.seen[0].caption, QStringLiteral("エラー"));
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Ok);
    EXPECT_EQ(boxes.seen[0].checkBox, QStringLiteral("このあとのエラーはまとめて表示する"));
    EXPECT_EQ(boxes.seen[1].caption, QStringLiteral("エラー"));
    EXPECT_EQ(boxes.seen[1].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.seen[1].owner, &Window());
    EXPECT_EQ(boxes.seen[1].text, QStringLiteral("19 件のファイルを開けませんでした"));
    EXPECT_EQ(boxes.seen[1].details, texts.mid(1).join(QLatin1Char('\n')));

    // The next load starts with the check box clear: one box per file again.
    boxes.TickCheckBox(false);
    Drop({folder});
    // The two boxes from before and one for each of the twenty files. a.s98 is already listed and
    // passes in silence.
    EXPECT_EQ(boxes.seen.size(), 2u + 20u);
}

TEST_F(MainWindowTest, CommandLineHelpVersionAndPaths) {
    struct Case {
        QByteArrayList arguments;
        CommandLine::Action action;
        QByteArrayList paths;
    } cases[] = {
        {{}, CommandLine::Run, {}},
        {{"a.s98", "/abs/b.s98", "sub/../c"},
         CommandLine::Run,
         {"/work/a.s98", "/abs/b.s98", "/work/c"}},
        {{"x.s98", "--help"}, CommandLine::ShowHelp, {}},
        {{"-h"}, CommandLine::ShowHelp, {}},
        {{"--version"}, CommandLine::ShowVersion, {}},
        {{"--", "--version", "-"}, CommandLine::Run, {"/work/--version", "/work/-"}},
        {{"--bogus"}, CommandLine::Refuse, {}},
        // Names that are not UTF-8 keep their bytes.
        {{"b\xfe.s98", "/abs/\xff/../c\xff"},
         CommandLine::Run,
         {"/work/b\xfe.s98", "/abs/\xff/../c\xff"}},
        {{"x/./\xff/../y\xef"}, CommandLine::Run, {"/work/x/y\xef"}},
    };
    for (const Case &c : cases) {
        const CommandLine line = ParseCommandLine(c.arguments, QStringLiteral("/work"));
        EXPECT_EQ(line.action, c.action) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(line.paths, c.paths) << c.arguments.join(' ').toStdString();
    }
    EXPECT_EQ(ParseCommandLine({"--bogus"}, "/").error, QStringLiteral("unknown option: --bogus"));

    // The program itself answers --help and --version on standard output, with no display.
    for (const char *option : {"--help", "--version"}) {
        QProcess program;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(NOKU_PATH), {QString::fromLatin1(option)});
        ASSERT_TRUE(program.waitForFinished(20000)) << option;
        EXPECT_EQ(program.exitCode(), 0) << option;
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        EXPECT_EQ(out,
                  QLatin1String(option) == QLatin1String("--help") ? HelpText() : VersionText());
    }

    // The paths are loaded as one drop of them.
    const QString folder = MakeMixedFolder();
    BoxAnswerer boxes;
    Window().OpenPaths({QFile::encodeName(folder + "/b.s98"), QFile::encodeName(folder)});
    EXPECT_EQ(PathColumn(),
              (std::vector<QString>{folder + "/b.s98", folder + "/a.s98", folder + "/c.s98"}));
    EXPECT_TRUE(boxes.seen.empty()) << "the folder's text file is skipped";
}

// A file whose name is not UTF-8, dropped or named on the command line by itself, is loaded
// by its bytes: never the file of the same text, nor "cannot open".
TEST_F(MainWindowTest, NamesThatAreNoUtf8AreLoadedFromADropAndTheCommandLine) {
    const QByteArray folder = QFile::encodeName(dir_.path()) + '/';
    const QByteArray fe = folder + "b\xfe.s98", ff = folder + "b\xff.s98",
                     fffd = folder + "b\xef\xbf\xbd.s98";
    const std::shared_ptr<void> removeFiles(nullptr, [&](void *) {
        for (const QByteArray &path : {fe, ff, fffd})
            ::unlink(path.constData());
    });
    for (const auto &[path, title] : {std::pair{fe, "fe"}, {ff, "ff"}, {fffd, "fffd"}}) {
        FixtureTag tag{true, {{"title", title}}};
        const std::string bytes = MakeS98(&tag);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
    }
    BoxAnswerer boxes;
    DropUrls({QUrl::fromEncoded("file://" + fe.toPercentEncoding("/"))});
    Window().OpenPaths(ParseCommandLine({ff}, QStringLiteral("/")).paths);
    EXPECT_TRUE(boxes.seen.empty());
    ASSERT_EQ(Rows().count(), 2);
    EXPECT_EQ(Rows().tag(0).values[0], QStringLiteral("fe"));
    EXPECT_EQ(Rows().tag(1).values[0], QStringLiteral("ff"));
    EXPECT_EQ(Rows().row(1).caption, QStringLiteral("b\uFFFD.s98"));
}

TEST_F(MainWindowTest, TextsAreShownInAWindowOfTheirOwnWhenTheDesktopCannot) {
    // Replaces the handler from SetUp; false says that the desktop could not open the address.
    SetOpenUrlHandler([](const QUrl &) { return false; });
    for (const char *name : {"README.TXT", "HISTORY.TXT"}) {
        if (QLatin1String(name) == QLatin1String("README.TXT"))
            Action(Window(), "S_Readme")->trigger();
        else
            Action(Window(), "S_History")->trigger();
        QDialog *shown = nullptr;
        // A closed text window may still be a child of the main window, so it must be visible as
        // well as carry the right title.
        for (auto *window : Window().findChildren<QDialog *>(QStringLiteral("TextWindow")))
            if (window->isVisible() && window->windowTitle() == QLatin1String(name))
                shown = window;
        ASSERT_NE(shown, nullptr) << name;
        auto *view = shown->findChild<QPlainTextEdit *>();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isReadOnly());
        QFile file(ExecutableFolder() + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Compared with the file beside the program, so the text has to be shown whole and decoded
        // as UTF-8.
        EXPECT_EQ(view->toPlainText(), QString::fromUtf8(file.readAll()));
        shown->close();
    }
}

// A text as the Windows copies are written, with a byte-order mark and CR LF line ends, reads
// as the same text.
TEST_F(MainWindowTest, TextWindowReadsTheWindowsFormOfATextAsTheText) {
    const QString path = Path(QStringLiteral("guide.txt"));
    WriteBytes(path, "\xEF\xBB\xBF\xE8\xAA\xAC\xE6\x98\x8E\r\nline\r\n");
    ASSERT_TRUE(ShowTextFile(&Window(), path));
    auto *shown = Window().findChild<QDialog *>(QStringLiteral("TextWindow"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->findChild<QPlainTextEdit *>()->toPlainText(), QStringLiteral("説明\nline\n"));
    shown->close();
}

// The desktop's opener is run and its exit code checked: a failing or missing opener leaves
// the text to the program's own window.
TEST_F(MainWindowTest, TextsFallBackToTheProgramsWindowWhenTheOpenerFails) {
    SetOpenUrlHandler({});
    const QByteArray path = qgetenv("PATH");
    const QString bin = Path(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString marker = Path(QStringLiteral("opened"));
    // The opener names its file under another name first, so the marker is whole once it is
    // there.
    const struct {
        const char *opener;  // nullptr: no xdg-open at all
        bool windowShown;
    } cases[] = {
        {"#!/bin/sh\nprintf %s \"$1\" > \"$MARKER.part\"\n/bin/mv \"$MARKER.part\" "
         "\"$MARKER\"\nexit 0\n",
         false},
        {"#!/bin/sh\nprintf %s \"$1\" > \"$MARKER.part\"\n/bin/mv \"$MARKER.part\" "
         "\"$MARKER\"\nexit 4\n",
         true},
        {nullptr, true},
    };
    qputenv("MARKER", marker.toLocal8Bit());
    for (const auto &c : cases) {
        QFile::remove(bin + QStringLiteral("/xdg-open"));
        QFile::remove(marker);
        if (c.opener) {
            WriteBytes(bin + QStringLiteral("/xdg-open"), c.opener);
            QFile::setPermissions(bin + QStringLiteral("/xdg-open"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Only the test's folder: with no opener there, none is found.
        qputenv("PATH", bin.toLocal8Bit());
        Action(Window(), "S_History")->trigger();
        qputenv("PATH", path);
        auto shownWindow = [&]() -> QDialog * {
            for (auto *window : Window().findChildren<QDialog *>(QStringLiteral("TextWindow")))
                if (window->isVisible())
                    return window;
            return nullptr;
        };
        if (c.opener) {
            // The opener makes its marker before it writes the path into it.
            auto opened = [&] { return QString::fromStdString(ReadBytes(marker)); };
            EXPECT_TRUE(QTest::qWaitFor([&] { return !opened().isEmpty(); }, 5000));
            EXPECT_EQ(opened(), HelpTextPath("HISTORY.TXT"));
        }
        if (c.windowShown) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownWindow() != nullptr; }, 5000));
            EXPECT_EQ(shownWindow()->windowTitle(), QStringLiteral("HISTORY.TXT"));
            shownWindow()->close();
        } else {
            QTest::qWait(300);
            EXPECT_EQ(shownWindow(), nullptr);
        }
    }
    qunsetenv("MARKER");
}

// Goes through the three ways of not writing: Cancel and Esc both keep the window open, No closes
// it. close() returns false when the window refuses.
TEST_F(WriteCommandTest, ClosingWithCheckedRowsAsksFirst) {
    LoadThree();
    Rows().setChecked(0, true);
    Rows().setChecked(2, true);
    BoxAnswerer boxes(QMessageBox::Cancel);
    EXPECT_FALSE(Window().close());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].caption, QStringLiteral("確認"));
    EXPECT_EQ(boxes.seen[0].text,
              QStringLiteral("チェック付のファイルが 2 件あります。\n書き込んでから終了しますか?"));
    EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(boxes.seen[0].defaultButton, QMessageBox::Cancel);
    EXPECT_EQ(boxes.seen[0].owner, &Window());
    boxes.PressEscape(true);
    EXPECT_FALSE(Window().close());
    EXPECT_EQ(boxes.seen.size(), 2u);
    EXPECT_TRUE(Window().isVisible());
    // A refused close must have no side effects, so no settings file is there yet.
    EXPECT_FALSE(QFile::exists(SettingsPath()));

    // No: closes without writing; the settings are saved as on any close.
    boxes.PressEscape(false);
    boxes.SetAnswer(QMessageBox::No);
    EXPECT_TRUE(Window().close());
    EXPECT_EQ(WrittenRows(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(QFile::exists(SettingsPath()));
}

TEST_F(WriteCommandTest, YesWritesTheCheckedRowsAndStaysOpenWhenAFileFails) {
    LoadThree();
    Rows().setChecked(0, true);
    Rows().setChecked(2, true);
    // Kept so that the very same file can be put back further down and the second try succeeds.
    const std::string first = ReadBytes(files_[0]);
    QFile::remove(files_[0]);
    BoxAnswerer boxes(QMessageBox::Yes);
    // Yes writes first and closes only if nothing failed. Row 2 is written and loses its check,
    // row 0 cannot be, so the window stays open with that row still checked.
    EXPECT_FALSE(Window().close());
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].text, QStringLiteral("1 件のファイルを書き込めませんでした"));
    EXPECT_EQ(WrittenRows(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(CheckedRows(), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(Window().isVisible());

    // Once every file can be written, Yes writes and closes.
    WriteBytes(files_[0], first);
    EXPECT_TRUE(Window().close());
    // One more question and no report after it, as nothing failed. It speaks of one file now,
    // since row 2 was done in the first try.
    EXPECT_EQ(boxes.seen.size(), 3u);
    EXPECT_EQ(boxes.seen[2].text,
              QStringLiteral("チェック付のファイルが 1 件あります。\n書き込んでから終了しますか?"));
    EXPECT_EQ(WrittenRows(), (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(Window().isVisible());
}

TEST_F(MainWindowTest, CancellingALongWriteKeepsTheUnwrittenRowsChecked) {
    // Enough files that the write is still going when the cancel lands: the files are written
    // on a thread of their own while the window shows how far it got.
    const int count = 1000;
    // The returned paths are in row order, which lets the checks below go by row number.
    const QStringList files = ListRetitledFiles(QStringLiteral("long"), count);
    ASSERT_EQ(Rows().count(), count);

    // Cancels the progress dialog once three files are done, and notes what it showed.
    QString title, button, label;
    int shownDone = 0;
    QTimer watch;
    // The answerer does not touch the progress dialog, as that is no message box, so this timer
    // presses its button. Waiting for a value of 3 makes sure that some files were written before
    // the cancel.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *progress = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (!progress || !progress->isVisible() || progress->value() < 3 || !title.isEmpty())
            return;
        title = progress->windowTitle();
        label = progress->labelText();
        // Read before the click, so the label can be compared with the count it was showing.
        shownDone = progress->value();
        button = progress->findChild<QPushButton *>()->text();
        progress->findChild<QPushButton *>()->click();
    });
    watch.start(0);
    BoxAnswerer boxes(QMessageBox::Yes);
    Key(Qt::Key_S, Qt::ControlModifier);
    watch.stop();
    EXPECT_EQ(title, QStringLiteral("書き込み中"));
    EXPECT_EQ(button, QStringLiteral("中止"));
    EXPECT_EQ(label, QStringLiteral("%1 / %2").arg(shownDone).arg(count));
    // Counts the written files from the front up to the first that still has its old title. The
    // loop at the end then shows that none behind it was written either.
    int written = 0;
    while (written < count && TagBlockOf(files[written]).find("title=new") != std::string::npos)
        ++written;
    // The confirmation, then how far the write got; nothing failed.
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(
        boxes.seen[1].text,
        QStringLiteral("%1 件中 %2 件を書き込みました。残りの %3 件はチェックが付いたままです。")
            .arg(count)
            .arg(written)
            .arg(count - written));
    // May be higher than the number shown, because files can be finished between reading the
    // dialog and the cancel taking effect.
    EXPECT_GE(written, shownDone);
    EXPECT_LT(written, count);
    for (int row = 0; row < count; ++row) {
        // Checks and files have to agree: rows before the cut are written and unchecked, rows
        // after it untouched and still checked. Ctrl+S would therefore go on where the write
        // stopped.
        EXPECT_EQ(Rows().isChecked(row), row >= written) << row;
        EXPECT_EQ(TagBlockOf(files[row]).find("title=new") != std::string::npos, row < written)
            << row;
    }
}

// Esc, pressed where the keyboard is, stops a long write as the stop button does, even when
// the window manager has handed the focus back to the main window (as some do once the
// question before the write closes).
TEST_F(MainWindowTest, EscStopsALongWrite) {
    const int count = 1000;
    const QStringList files = ListRetitledFiles(QStringLiteral("long"), count);
    ASSERT_EQ(Rows().count(), count);
    bool pressed = false;
    QString keyboardIn;  // the window that had the keyboard
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *progress = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (!progress || !progress->isVisible() || progress->value() < 3 || pressed)
            return;
        pressed = true;
        Window().activateWindow();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return QApplication::activeWindow() == progress; }, 2000));
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            focus = QApplication::activeWindow();
        keyboardIn = focus->window()->objectName();
        QTest::keyClick(focus, Qt::Key_Escape);
    });
    watch.start(0);
    BoxAnswerer boxes(QMessageBox::Yes);
    Key(Qt::Key_S, Qt::ControlModifier);
    watch.stop();
    ASSERT_TRUE(pressed);
    EXPECT_EQ(keyboardIn, QStringLiteral("WriteProgress"));
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_TRUE(boxes.seen[1].text.startsWith(QStringLiteral("%1 件中 ").arg(count)))
        << boxes.seen[1].text.toStdString();
    EXPECT_TRUE(Rows().isChecked(count - 1));
}

TEST_F(MainWindowTest, ALongWriteOnSeveralThreadsReportsItsFailuresInRowOrder) {
    // More files than are written at once, three of them gone before the write: every other
    // file is written, the three stay checked, and the report lists them in row order.
    const int count = 40;
    const QStringList files = ListRetitledFiles(QStringLiteral("several"), count);
    ASSERT_EQ(Rows().count(), count);
    // In ascending order, since reported[i] is compared with the file of gone[i]. If failures were
    // listed as the threads met them, 38 could come before 3.
    const std::vector<int> gone{3, 17, 38};
    for (int row : gone)
        QFile::remove(files[row]);
    BoxAnswerer boxes(QMessageBox::Yes);
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].text, QStringLiteral("3 件のファイルを書き込めませんでした"));
    // One line for each failed file: its path, a colon, then the reason.
    const QStringList reported = boxes.seen[1].details.split(QLatin1Char('\n'));
    ASSERT_EQ(reported.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(reported[i].startsWith(files[gone[i]] + QStringLiteral(": "))) << i;
    for (int row = 0; row < count; ++row) {
        const bool isGone = std::find(gone.begin(), gone.end(), row) != gone.end();
        EXPECT_EQ(Rows().isChecked(row), isGone) << row;
        if (!isGone) {
            EXPECT_NE(TagBlockOf(files[row]).find("title=new"), std::string::npos) << row;
        }
    }
}

// Saved bounds are kept when they lie on a screen and are not below the window's minimum;
// bounds partly off their screen, or larger than it, are moved and shrunk onto it; others
// give the first start's bounds: two thirds of the primary screen's free area, in its middle.
TEST(WindowBounds, UnusableSavedBoundsGiveTheFirstStartsBoundsOnThePrimaryScreen) {
    const QList<QRect> screens = {QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)};
    const QRect available(0, 30, 1280, 994);  // a panel along the top
    const QRect firstStart(213, 196, 853, 662);
    EXPECT_EQ(FirstStartBounds(available), firstStart);
    EXPECT_EQ(FirstStartBounds(QRect(1280, 0, 1920, 1080)), QRect(1600, 180, 1280, 720));
    const QSize minimum(200, 100);
    struct Case {
        QRect stored, expected;
    } cases[] = {
        {QRect(210, 130, 820, 410), QRect(210, 130, 820, 410)},
        {QRect(-100, -10, 500, 300), QRect(0, 30, 500, 300)},      // partly on a screen
        {QRect(100, 100, 1400, 2000), QRect(0, 30, 1280, 994)},    // larger than its screen
        {QRect(2900, 500, 800, 400), QRect(2400, 500, 800, 400)},  // past the second's edge
        {QRect(2000, 500, 800, 400), QRect(2000, 500, 800, 400)},  // on the second screen
        {QRect(3300, 500, 800, 400), firstStart},                  // off every screen
        {QRect(100, -600, 800, 400), firstStart},                  // above every screen
        {QRect(200, 150, 1, 1), firstStart},                       // smaller than the minimum
        {QRect(200, 150, 800, 99), firstStart},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UsableOuterBounds(c.stored, screens, available, minimum), c.expected)
            << c.stored.x() << "," << c.stored.y() << " " << c.stored.width() << "x"
            << c.stored.height();
}

}  // namespace

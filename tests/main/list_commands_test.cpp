// SPDX-License-Identifier: MIT
// The main window's playing-time columns, sorting, reloading and context menu, driven as a
// user would.
#include "filelist_model.h"
#include "ini_file.h"
#include "length_reader.h"
#include "main_window.h"
#include "window_fixture.h"
#include "window_parts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "radio_group.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

// Appends the value low byte first, whatever the machine's own byte order: 1000 (0x3E8) becomes E8
// 03 00 00.
void PutDword(std::string &out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

// A wait of `ticks` (at least 2) as one 0xFE command.
std::string Wait(uint64_t ticks) {
    // Stores the ticks less two, seven bits to a byte, lowest group first, with the top bit set on
    // each byte but the last. Wait(3'100) encodes 3098 = 24 * 128 + 26 as FE 9A 18. The
    // subtraction is unsigned, so a count below 2 would wrap to a huge wait.
    std::string bytes(1, '\xFE');
    uint64_t n = ticks - 2;
    // The body runs at least once because a remainder of zero still needs its byte: Wait(2) is FE
    // 00.
    do {
        const uint8_t low = n & 0x7F;
        n >>= 7;
        bytes.push_back(char(n ? (low | 0x80) : low));
    } while (n);
    return bytes;
}

// A version-3 file with the default timer (10 ms a tick), one device, the given dump (the
// loop point `loopInDump` bytes into it, or none when negative) and an ASCII title.
std::string TimedS98(const std::string &dump, int loopInDump = -1, const std::string &title = {}) {
    // The offsets below are counted from the start of the file, and the dump follows a 32-byte
    // header ("S983" and seven dwords) and 16 bytes for the one device (four dwords). Adding or
    // dropping a dword below means changing this sum too.
    const uint32_t dumpOffset = 32 + 16;
    // The closing NUL is appended as a string of its own, since one written inside the literal
    // would end the text there.
    const std::string tag =
        title.empty() ? "" : "[S98]title=" + title + "\n" + std::string(1, '\0');
    std::string out = "S983";
    PutDword(out, 10);
    // The second half of the tick length: 10 / 1000 of a second.
    PutDword(out, 1000);
    PutDword(out, 0);
    // The tag lies right behind the dump, so its offset is 48 plus the dump's length; zero says
    // there is no tag.
    PutDword(out, tag.empty() ? 0 : dumpOffset + uint32_t(dump.size()));
    PutDword(out, dumpOffset);
    // Zero stands for no loop. A loop 3 bytes into the dump is stored as 48 + 3 = 51.
    PutDword(out, loopInDump < 0 ? 0 : dumpOffset + uint32_t(loopInDump));
    PutDword(out, 1);
    PutDword(out, 4);
    PutDword(out, 7987200);
    PutDword(out, 0);
    PutDword(out, 0);
    return out + dump + tag;
}

// 1:01 in all, the last 0:30 of it looping.
const std::string LoopedDump = Wait(3'100) + std::string("\x00\x01\x02", 3) + Wait(3'000) + "\xFD";
// Where the second part of the dump starts: the first wait takes 3 bytes (FE 9A 18), so the loop
// covers the register write and the 3000 ticks behind it, which is 0:30 of the 6100 ticks in all.
const int LoopedDumpLoopAt = int(Wait(3'100).size());
// A wait number longer than a player reads: the length is unknown.
const std::string BrokenDump = "\xFE\x80\x80\x80\x80\x80\x01\xFD";

// Replaces whatever the file held, so a test can rewrite a file that is already listed. The data
// is flushed when `file` goes out of scope. A failed ASSERT only leaves this function; the calling
// test carries on, marked as failed.
void WriteFile(const QString &path, const std::string &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), qint64(bytes.size()));
}

// Answers every message box with its first button (Yes or OK) and keeps what it showed; runs
// `onDialog` once for each other modal dialog that comes up.
class ModalAnswerer {
  public:
    // Copies of what the box showed, because the box itself may be gone once it has been answered.
    struct Box {
        QString caption, text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QString details;
    };
    // The timers fire only while an event loop runs, which is what a modal box or dialog does
    // while it blocks the test. A timer does not fire again inside its own timeout, so boxes need
    // one apart from the dialogs': a box raised while `onDialog` runs is then still answered.
    explicit ModalAnswerer(std::function<void(QDialog *)> onDialog = {})
        : onDialog_(std::move(onDialog)) {
        QObject::connect(&boxTimer_, &QTimer::timeout, [this] { AnswerBox(); });
        QObject::connect(&dialogTimer_, &QTimer::timeout, [this] { DriveDialog(); });
        boxTimer_.start(2);
        dialogTimer_.start(5);
    }
    // Grows over the answerer's whole life, so a test that runs several commands under one
    // answerer finds the later boxes at the later indexes.
    std::vector<Box> boxes;

  private:
    void AnswerBox() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Recorded before the click, since the click closes the box and lets the blocked command
        // go on.
        boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                         box->detailedText()});
        // A box without a Yes button, such as an error with only OK, is answered with its first
        // button.
        QAbstractButton *button = box->button(QMessageBox::Yes);
        (button ? button : box->buttons().value(0))->click();
    }
    void DriveDialog() {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // A message box is a QDialog too, so it is left out here and goes to AnswerBox alone.
        if (!dialog || qobject_cast<QMessageBox *>(dialog) || !dialog->isVisible() ||
            driven_.contains(dialog))
            return;
        // Marked before the handler runs, so that later ticks pass over this dialog and `onDialog`
        // sees it once.
        driven_.insert(dialog);
        if (onDialog_)
            onDialog_(dialog);
        // Ends the dialog's modal loop if the handler left it open; otherwise the command that
        // opened it would not return to the test.
        dialog->reject();
    }
    std::function<void(QDialog *)> onDialog_;
    QSet<QDialog *> driven_;
    // Declared last, so the timers are destroyed first and cannot call into members that are
    // already gone.
    QTimer boxTimer_, dialogTimer_;
};

// Reads the list through the model's display text, as the view shows it. The tests below rely on
// these columns: 2 is the character set, 3 the title, 12 the path, 13 the playing time and 14 the
// loop's time.
class ListCommandsTest : public WindowTest {
  protected:
    QString Cell(int row, int column) {
        return Rows().data(Rows().index(row, column), Qt::DisplayRole).toString();
    }
    std::vector<QString> Column(int column) {
        std::vector<QString> texts;
        for (int row = 0; row < Rows().count(); ++row)
            texts.push_back(Cell(row, column));
        return texts;
    }
    // Lists files named by their titles, in the order given, with the same short dump.
    void ListTitled(const std::vector<std::string> &titles) {
        // With the title also serving as the file name, a test can tell from the path column which
        // file a row belongs to even after its title has changed. Rows are added behind those
        // already listed.
        for (const std::string &title : titles) {
            const QString path = Path(QString::fromStdString(title) + ".s98");
            WriteFile(path, TimedS98(Wait(100) + "\xFD", -1, title));
            Window().AddPath(path);
        }
    }
    // Playing times arrive after the rows do, so a test has to run the event loop until no row is
    // pending before it reads columns 13 and 14. Gives false after ten seconds, which callers
    // assert on.
    bool WaitForLengths() {
        return QTest::qWaitFor([this] { return Rows().pendingLengthCount() == 0; }, 10'000);
    }
    // Sends the key the way a user's press arrives, so that menu shortcuts are matched as well.
    // Shortcuts need the active window, hence the wait before the list gets the focus.
    void Key(int key) {
        Window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
        ListViewOf(Window())->setFocus();
        QTest::keyClick(ListViewOf(Window()), Qt::Key(key));
    }
    // Clicks the middle of the section, away from the edges where a drag would resize it. The
    // position is the viewport's, so it allows for a list scrolled sideways: a section at 200 that
    // is 60 wide is clicked at 230.
    void ClickHeader(int column) {
        QHeaderView *header = ListViewOf(Window())->header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
};

// ---- Columns and settings ----

TEST_F(ListCommandsTest, TimeColumnsHaveTheirWidthsFromTheSettingsOrSixty) {
    {
        TNOKU_MAIN &window = Window();
        EXPECT_EQ(ListViewOf(window)->model()->columnCount(), 15);
        EXPECT_EQ(ListViewOf(window)->columnWidth(13), 60);
        EXPECT_EQ(ListViewOf(window)->columnWidth(14), 60);
        // Only one of the two widths is changed, so the saved file must show 60 and 75 and a
        // mix-up of the columns would be noticed.
        ListViewOf(window)->setColumnWidth(14, 75);
        window.close();
    }
    // Destroys the window, so `window` above must not outlive its block. The next call of Window()
    // makes a new one that reads the settings file afresh.
    window_.reset();
    std::optional<IniFile> saved = IniFile::Load(Path("NOKU.ini"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->ReadInteger("Main", "Column13", 0), 60);
    EXPECT_EQ(saved->ReadInteger("Main", "Column14", 0), 75);

    // A file written before the time columns existed reads their defaults.
    IniFile older;
    // This file replaces the one just saved, so the 75 kept for column 14 is gone and a width of
    // 60 can only be the default. The 90 proves that the file was read at all.
    older.WriteInteger("Main", "Column12", 90);
    ASSERT_TRUE(older.Save(Path("NOKU.ini")));
    TNOKU_MAIN &window = Window();
    EXPECT_EQ(ListViewOf(window)->columnWidth(12), 90);
    EXPECT_EQ(ListViewOf(window)->columnWidth(13), 60);
    EXPECT_EQ(ListViewOf(window)->columnWidth(14), 60);
}

TEST_F(ListCommandsTest, TimeCellsAreFilledAfterTheRowIsListed) {
    // The four files cover the cases: 61 s with a loop; 250 ticks, which are 2.5 s and show as
    // 0:02; a wait that cannot be read; and 1000 ticks followed by a command cut off after two
    // bytes, which still counts as 0:10.
    WriteFile(Path("looped.s98"), TimedS98(LoopedDump, LoopedDumpLoopAt));
    WriteFile(Path("plain.s98"), TimedS98(Wait(250) + "\xFD"));
    WriteFile(Path("broken.s98"), TimedS98(BrokenDump));
    WriteFile(Path("cut.s98"), TimedS98(Wait(1'000) + std::string("\x00\x01", 2)));
    Window().AddPath(dir_.path());
    ASSERT_EQ(Rows().count(), 4);
    ASSERT_TRUE(WaitForLengths());
    // Folder order: broken, cut, looped, plain.
    EXPECT_EQ(Column(13), (std::vector<QString>{"?", "0:10", "1:01", "0:02"}));
    // An empty cell means the file has no loop, while "?" means its length is unknown; the two
    // must stay apart.
    EXPECT_EQ(Column(14), (std::vector<QString>{"?", "", "0:30", ""}));
    EXPECT_EQ(Rows().data(Rows().index(0, 13), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
}

// Stopping drops what is queued: only the file in hand is finished.
TEST_F(ListCommandsTest, MeasuringStopsAtOnceWithManyFilesQueued) {
    // 300,000 three-byte commands that take no playing time, so each measurement has to walk
    // 900,000 bytes. Queued 20,000 times, that is about 18 GB.
    WriteFile(Path("big.s98"), TimedS98(std::string(3 * 300'000, '\x01') + "\xFD"));
    int delivered = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        LengthReader reader;
        QObject::connect(
            &reader, &LengthReader::measured,
            [&](const std::vector<MeasuredLength> &lengths) { delivered += int(lengths.size()); });
        FileRow row;
        row.path = Path("big.s98");
        for (quint64 id = 1; id <= 20'000; ++id) {  // minutes of walking
            row.id = id;
            reader.Enqueue(row);
        }
        // Gives the reader time to start, so that it is stopped in the middle of its work and not
        // before it.
        QTest::qWait(50);
    }
    // The end of the block destroyed the reader, so this time includes the queueing, the 50 ms
    // wait and the stop itself. Finishing the whole queue would go far beyond two seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_LT(delivered, 20'000);
    QTest::qWait(50);  // nothing arrives from a stopped reader
    // The count is taken after one round of events and compared after another, so a late delivery
    // between the two shows up.
    const int afterStop = delivered;
    QTest::qWait(50);
    EXPECT_EQ(delivered, afterStop);
}

// ---- Sorting ----

TEST_F(ListCommandsTest, HeaderClicksSortReverseAndLaterRowsClearTheIndicator) {
    ListTitled({"b", "d", "a", "c"});
    TNOKU_MAIN &window = Window();
    QHeaderView *header = ListViewOf(window)->header();
    // A section of -1 means that no column is marked as sorted.
    EXPECT_EQ(header->sortIndicatorSection(), -1);
    ListViewOf(window)->setCurrentIndex(Rows().index(1, 0));  // d
    // Set after the current index, because making a row current in the view changes the selection
    // as well.
    Select({1, 2});                                           // d, a

    ClickHeader(3);
    EXPECT_EQ(Column(3), (std::vector<QString>{"a", "b", "c", "d"}));
    EXPECT_EQ(header->sortIndicatorSection(), 3);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_TRUE(header->isSortIndicatorShown());
    // The current row and the selection belong to files, not to positions: "d" moves from row 1 to
    // row 3 and "a" from row 2 to row 0, and both marks go with them.
    EXPECT_EQ(Cell(ListViewOf(window)->currentIndex().row(), 3), "d");
    QStringList selected;
    for (const QModelIndex &index : ListViewOf(window)->selectionModel()->selectedRows())
        selected << Cell(index.row(), 3);
    // The selection model promises no order for its rows, so the texts are sorted before they are
    // compared.
    selected.sort();
    EXPECT_EQ(selected, (QStringList{"a", "d"}));

    ClickHeader(3);
    EXPECT_EQ(Column(3), (std::vector<QString>{"d", "c", "b", "a"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // A row listed after sorting goes to the end and is not sorted in. The list is then no longer
    // in order, so the indicator must go.
    ListTitled({"0"});
    EXPECT_EQ(Column(3), (std::vector<QString>{"d", "c", "b", "a", "0"}));
    EXPECT_EQ(header->sortIndicatorSection(), -1);
    // With no column marked, the click starts again with ascending order instead of reversing the
    // last one.
    ClickHeader(3);
    EXPECT_EQ(Column(3), (std::vector<QString>{"0", "a", "b", "c", "d"}));
}

TEST_F(ListCommandsTest, EditDialogStepsAndFillRunsInTheSortedOrder) {
    // Listed out of order on purpose, so that following the listed order would give b, d, a, c and
    // fail.
    ListTitled({"b", "d", "a", "c"});
    TNOKU_MAIN &window = Window();
    ClickHeader(3);
    ListViewOf(window)->setCurrentIndex(Rows().index(0, 0));

    std::vector<QString> stepped;
    {
        // The handler runs inside the trigger() below, which returns only when the dialog has
        // closed, so `stepped` is complete by the time it is checked. The fourth click on the last
        // row has nowhere to go; each title is read before its click.
        ModalAnswerer answerer([&](QDialog *dialog) {
            auto *title = dialog->findChild<QLineEdit *>("E_S98_title");
            auto *down = dialog->findChild<QPushButton *>("B_Down");
            for (int i = 0; i < 4; ++i) {
                stepped.push_back(title->text());
                down->click();
            }
        });
        Action(window, "S_S98Edit")->trigger();
    }
    EXPECT_EQ(stepped, (std::vector<QString>{"a", "b", "c", "d"}));

    // Starts the fill with no checks set, so those looked at below can come only from the fill.
    window.S_UnCheckAllClick();
    // Row 2 in sorted order, so a fill from here reaches c and d. In the order of listing, c came
    // last and would have been filled alone.
    ListViewOf(window)->setCurrentIndex(Rows().index(2, 0));  // c
    {
        ModalAnswerer answerer([](QDialog *dialog) {
            dialog->findChild<RadioGroup *>("RG_Select")->setItemIndex(2);    // the title
            dialog->findChild<RadioGroup *>("RG_FillMode")->setItemIndex(1);  // from the focus
            dialog->findChild<QLineEdit *>("E_Text")->setText("X");
            dialog->findChild<QPushButton *>("B_Write")->click();
        });
        Action(window, "S_S98Fill")->trigger();
    }
    EXPECT_EQ(Column(3), (std::vector<QString>{"a", "b", "X", "X"}));
    // The paths show that the two filled rows really are c and d and that the fill moved no row.
    EXPECT_EQ(Column(12),
              (std::vector<QString>{Path("a.s98"), Path("b.s98"), Path("c.s98"), Path("d.s98")}));
    EXPECT_FALSE(Rows().isChecked(1));
    EXPECT_TRUE(Rows().isChecked(2));
}

// ---- Reloading ----

TEST_F(ListCommandsTest, ReloadTakesTheFileAsItIsNowAndUnchecks) {
    WriteFile(Path("a.s98"), TimedS98(Wait(100) + "\xFD", -1, "old"));
    WriteFile(Path("b.s98"), TimedS98(Wait(100) + "\xFD", -1, "other"));
    TNOKU_MAIN &window = Window();
    window.AddPath(dir_.path());
    ASSERT_TRUE(WaitForLengths());
    // Both rows are edited and checked but only the first will be selected, so the second shows
    // that a reload leaves other rows alone.
    Rows().setTagValue(0, 0, "edited");
    Rows().setTagValue(1, 0, "edited too");
    Rows().setChecked(0, true);
    Rows().setChecked(1, true);

    // Changed on disk after it was listed, with a new title and a longer dump, so the reload has
    // to renew both the tag and the times.
    WriteFile(Path("a.s98"), TimedS98(LoopedDump, LoopedDumpLoopAt, "new"));
    ListViewOf(window)->setCurrentIndex(Rows().index(0, 0));
    Select({0});
    {
        ModalAnswerer answerer;  // Yes to losing the edit
        Key(Qt::Key_F5);
        EXPECT_EQ(answerer.boxes.size(), 1u);
    }
    EXPECT_EQ(Cell(0, 3), "new");
    EXPECT_EQ(Cell(0, 1), QString(QChar(0x25CB)));
    EXPECT_EQ(Cell(0, 2), "ANSI");
    EXPECT_FALSE(Rows().isChecked(0));
    // The reload also measures the file again, which needs a second wait: the time goes from 0:01
    // to 1:01.
    ASSERT_TRUE(WaitForLengths());
    EXPECT_EQ(Cell(0, 13), "1:01");
    EXPECT_EQ(Cell(0, 14), "0:30");
    // The row not selected keeps its edit and its check.
    EXPECT_EQ(Cell(1, 3), "edited too");
    EXPECT_TRUE(Rows().isChecked(1));
}

TEST_F(ListCommandsTest, ReloadOfFilesThatCannotBeLoadedKeepsTheirRowsAndSaysSo) {
    for (const char *name : {"a.s98", "b.s98", "c.s98"})
        WriteFile(Path(name), TimedS98(Wait(100) + "\xFD", -1, "kept"));
    TNOKU_MAIN &window = Window();
    window.AddPath(dir_.path());
    // This edit is on a file that will fail to load. The single box expected below is the report
    // of failures, so nothing may be asked about losing an edit that the row keeps.
    Rows().setTagValue(0, 0, "edited");
    Rows().setChecked(0, true);
    // Two different failures, a missing file and one that is not S98, with a good file between
    // them that must not appear in the report.
    QFile::remove(Path("a.s98"));
    WriteFile(Path("c.s98"), "not an S98 file");
    Select({0, 1, 2});

    // The failures come in one box, each with its path and why.
    ModalAnswerer answerer;
    Action(window, "S_Reload")->trigger();
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].text, "2 件のファイルを開けませんでした");
    const QStringList details = answerer.boxes[0].details.split(QLatin1Char('\n'));
    ASSERT_EQ(details.size(), 2);
    EXPECT_TRUE(details[0].startsWith(Path("a.s98") + ": ")) << details[0].toStdString();
    EXPECT_TRUE(details[1].startsWith(Path("c.s98") + ": ")) << details[1].toStdString();
    // Each line must go on after the ": " that follows the path, so a failure without a reason is
    // caught.
    for (const QString &line : details)
        EXPECT_GT(line.size(), line.indexOf(": ") + 2) << line.toStdString();
    EXPECT_EQ(Cell(0, 3), "edited");
    EXPECT_TRUE(Rows().isChecked(0));
    EXPECT_EQ(Cell(2, 3), "kept");
    EXPECT_EQ(Rows().count(), 3);

    // One failure keeps the box of its own, with the file's name.
    Select({2});
    // The same answerer is still in place, so this box is the second in its list.
    Action(window, "S_Reload")->trigger();
    ASSERT_EQ(answerer.boxes.size(), 2u);
    EXPECT_EQ(answerer.boxes[1].text, "c.s98を開けません");
    for (const auto &box : answerer.boxes) {
        EXPECT_EQ(box.caption, "エラー");
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
    }
}

// ---- Reading tags again in a chosen character set ----

// "日本" in UTF-8 is valid code page 932 too, so it reads as ANSI mojibake; reading it again as
// UTF-8 mends it, and a write stores it with the byte-order mark.
TEST_F(ListCommandsTest, RereadInACharacterSetMendsRowsWithoutUnwrittenChanges) {
    // The six bytes E6 97 A5 E6 9C AC are two characters in UTF-8. In code page 932 they read as
    // four: E6 97, A5, E6 9C and AC.
    const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC";
    const std::string dump = Wait(100) + "\xFD";
    for (const char *name : {"a.s98", "b.s98"})
        WriteFile(Path(name), TimedS98(dump, -1, nihon));
    WriteFile(Path("c.s98"), TimedS98(dump, -1, "plain"));
    WriteFile(Path("d.s98"), TimedS98(dump));  // no tag: nothing to read again
    TNOKU_MAIN &window = Window();
    window.AddPath(dir_.path());
    ASSERT_EQ(Rows().count(), 4);
    EXPECT_EQ(Cell(0, 3), "譌･譛ｬ");
    EXPECT_EQ(Cell(0, 2), "ANSI");
    // The row is edited but not checked, so the command has to find the unwritten change in the
    // tag itself and cannot go by the check.
    Rows().setTagValue(1, 5, "edited");  // a change not yet written
    Select({0, 1, 2, 3});
    {
        ModalAnswerer answerer;
        Action(window, "S_RereadUtf8")->trigger();
        ASSERT_EQ(answerer.boxes.size(), 1u);
        EXPECT_EQ(answerer.boxes[0].text, "書き込んでいない変更のある 1 行は読み直しませんでした");
    }
    // Row b keeps its misread title because rereading would drop its edit. Row c reads the same
    // either way, but its character set is now UTF-8, which the file does not say yet, so it
    // counts as changed and is checked. Row d has no tag and stays as it was.
    EXPECT_EQ(Column(3), (std::vector<QString>{"日本", "譌･譛ｬ", "plain", ""}));
    EXPECT_EQ(Column(2), (std::vector<QString>{"UTF-8", "ANSI", "UTF-8", ""}));
    EXPECT_EQ((std::vector<bool>{Rows().isChecked(0), Rows().isChecked(1), Rows().isChecked(2),
                                 Rows().isChecked(3)}),
              (std::vector<bool>{true, false, true, false}));

    // One undo step takes the whole command back, and redo does it again.
    Action(window, "S_Undo")->trigger();
    EXPECT_EQ(Column(3), (std::vector<QString>{"譌･譛ｬ", "譌･譛ｬ", "plain", ""}));
    EXPECT_FALSE(Rows().isChecked(0));
    EXPECT_EQ(Cell(0, 5), "");
    Action(window, "S_Redo")->trigger();
    EXPECT_EQ(Cell(0, 3), "日本");

    // The write command used here works on the current row, not on the selection.
    ListViewOf(window)->setCurrentIndex(Rows().index(0, 0));
    {
        ModalAnswerer answerer;
        Action(window, "S_WriteNowPos")->trigger();
    }
    // The check goes off when the row has been written, so the file is opened only after that.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Rows().isChecked(0); }, 10'000));
    QFile file(Path("a.s98"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The tag is the last thing in the file, so comparing the end is enough. The length of 2 keeps
    // the NUL behind the newline, which a plain literal would lose.
    EXPECT_TRUE(file.readAll().endsWith(
        QByteArray::fromStdString("[S98]\xEF\xBB\xBFtitle=" + nihon + std::string("\n\0", 2))));
    // Read back, the file gives the mended text, and reading it as ANSI brings the old one.
    Select({0});
    // No answerer is needed for this and the next command: the row has been written, so there is
    // no change to ask about or to skip.
    Action(window, "S_Reload")->trigger();
    EXPECT_EQ(Cell(0, 3), "日本");
    EXPECT_EQ(Cell(0, 2), "UTF-8");
    Action(window, "S_RereadAnsi")->trigger();
    EXPECT_EQ(Cell(0, 3), "譌･譛ｬ");
    EXPECT_EQ(Cell(0, 2), "ANSI");
}

// ---- Menu items and the context menu ----

TEST_F(ListCommandsTest, EditMenuHasTheNewCommandsWithoutClashingAccelerators) {
    TNOKU_MAIN &window = Window();
    const struct {
        QAction *action;
        const char *caption;
        const char *shortcut;
    } items[] = {{Action(window, "S_Reload"), "ファイルから再読込(&R)", "F5"},
                 {Action(window, "S_Check"), "チェック(&K)", ""},
                 {Action(window, "S_UnCheck"), "チェックを外す(&O)", ""}};
    for (const auto &item : items) {
        EXPECT_EQ(item.action->text(), QString::fromUtf8(item.caption));
        EXPECT_EQ(item.action->shortcut().toString(), QString::fromLatin1(item.shortcut));
        EXPECT_TRUE(Menu(window, "S_Edit")->actions().contains(item.action));
    }
    // An accelerator is the letter behind "&", compared in upper case because the menu ignores
    // case: "(&R)" claims R. Actions without one, separators among them, are passed over.
    QSet<QChar> keys;
    for (QAction *action : Menu(window, "S_Edit")->actions()) {
        const qsizetype amp = action->text().indexOf(QLatin1Char('&'));
        if (amp < 0)
            continue;
        const QChar key = action->text().at(amp + 1).toUpper();
        EXPECT_FALSE(keys.contains(key)) << action->text().toStdString();
        keys.insert(key);
    }
}

TEST_F(ListCommandsTest, ContextMenuActsOnTheRowsLikeItsTwins) {
    ListTitled({"a", "b", "c", "d"});
    TNOKU_MAIN &window = Window();
    QTreeView *view = ListViewOf(window);

    // A right click on an empty part of the list opens nothing.
    const QPoint below(10, view->viewport()->height() - 5);
    // The click acts on the selection as a user's would, but a simulated click does not bring the
    // request for a context menu, so that signal is emitted by hand after it.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, below);
    emit view->customContextMenuRequested(below);
    EXPECT_FALSE(Menu(window, "S_ListMenu")->isVisible());

    // A right click on a selected row keeps the selection and focuses that row.
    view->setCurrentIndex(Rows().index(0, 0));
    Select({1, 2});
    // Both the click and the signal take viewport coordinates, which is what visualRect gives.
    const QPoint onRow = view->visualRect(Rows().index(2, 3)).center();
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, onRow);
    emit view->customContextMenuRequested(onRow);
    // The menu has to open without blocking; otherwise the emit above would not return while it is
    // up.
    ASSERT_TRUE(Menu(window, "S_ListMenu")->isVisible());
    EXPECT_EQ(view->currentIndex().row(), 2);
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 2);
    // The edit menu's own commands, so the same captions, with their shortcuts shown.
    QList<QAction *> items;
    for (QAction *action : Menu(window, "S_ListMenu")->actions())
        if (!action->isSeparator())
            items << action;
    // Compares the action objects, not their texts, so a copy with the same caption would fail.
    // The order counts as well.
    EXPECT_EQ(items, (QList<QAction *>{Action(window, "S_S98Edit"), Action(window, "S_CopyTag"),
                                       Action(window, "S_PasteTag"), Action(window, "S_Reload"),
                                       Menu(window, "S_Reread")->menuAction(),
                                       Action(window, "S_Exec"), Action(window, "S_Check"),
                                       Action(window, "S_UnCheck"), Action(window, "S_Delete")}));
    for (QAction *action : items)
        EXPECT_TRUE(action->menu() || action->isShortcutVisibleInContextMenu())
            << action->objectName().toStdString();
    // An open popup takes the mouse and keyboard input, so it is closed before the commands are
    // run.
    Menu(window, "S_ListMenu")->hide();

    Action(window, "S_Check")->trigger();
    EXPECT_EQ((std::vector<bool>{Rows().isChecked(0), Rows().isChecked(1), Rows().isChecked(2),
                                 Rows().isChecked(3)}),
              (std::vector<bool>{false, true, true, false}));
    Select({2});
    Action(window, "S_UnCheck")->trigger();
    EXPECT_TRUE(Rows().isChecked(1));
    EXPECT_FALSE(Rows().isChecked(2));

    // Only row 2 is selected by now, so exactly one file is opened; the fixture keeps the address
    // instead of starting a program.
    Action(window, "S_Exec")->trigger();
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], QUrl::fromLocalFile(Path("c.s98")));

    {
        std::vector<QString> edited;
        // The handler just notes the title, and the answerer then rejects the dialog, so nothing
        // is applied to the row.
        ModalAnswerer answerer([&](QDialog *dialog) { edited.push_back(dialog->windowTitle()); });
        Action(window, "S_S98Edit")->trigger();
        EXPECT_EQ(edited, std::vector<QString>{"c.s98"});
    }

    // A reload that would lose an edit asks first.
    Rows().setTagValue(2, 0, "edited");
    Select({2});
    {
        ModalAnswerer answerer;
        Action(window, "S_Reload")->trigger();
        ASSERT_EQ(answerer.boxes.size(), 1u);
        EXPECT_EQ(answerer.boxes[0].caption, "確認");
        EXPECT_EQ(answerer.boxes[0].text, "変更は失われます。ファイルから再読込しますか?");
    }
    // The answer was Yes, so the title from the file has replaced the edit.
    EXPECT_EQ(Cell(2, 3), "c");

    // Two rows that are not neighbours: removing row 0 first moves c to row 1, and taking out row
    // 2 after that would remove d instead and leave b and c.
    Select({0, 2});
    Action(window, "S_Delete")->trigger();
    EXPECT_EQ(Column(3), (std::vector<QString>{"b", "d"}));
}

}  // namespace

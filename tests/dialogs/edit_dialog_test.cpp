// SPDX-License-Identifier: MIT
#include "dialog_test_util.h"
#include "edit.h"
#include "radio_group.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
// Drives the tag edit dialog with simulated keys and clicks and checks what reaches the rows of
// the list. A test opens the dialog over rows made in memory, types, clicks or steps, and then
// compares the row's texts, its check mark and the boxes. Typed text stays in the boxes until
// Enter, B_Write or a step applies it; closing the dialog drops it. The names below stand in the
// order of a tag's nine values, so results of boxTexts and arguments of Tagged line up with them,
// while the tab order of the dialog is a different one.
const QStringList Fields = {"title",   "artist",    "game",  "year",  "genre",
                            "comment", "copyright", "s98by", "system"};

// Reaches the controls by object name: a field's box is "E_S98_" and its hold box "C_S98_" plus a
// name from Fields. A control that is missing fails in child(), which reports its name.
class EditDialogTest : public DialogTest<TNOKU_EDIT> {
  protected:
    // Gives the rows their paths. No file lies behind a path unless the test writes one with
    // WriteS98.
    QTemporaryDir folder;

    QString path(const QString &name) const { return folder.filePath(name); }

    QLineEdit *box(const QString &field) const { return child<QLineEdit>("E_S98_" + field); }
    QCheckBox *hold(const QString &field) const { return child<QCheckBox>("C_S98_" + field); }
    QCheckBox *noTag() const { return child<QCheckBox>("C_S98_tagexists"); }
    RadioGroup *charset() const { return child<RadioGroup>("RG_S98_charset"); }
    QString label(const char *name) const { return child<QLabel>(name)->text(); }
    void click(const char *button) const {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }
    // The click lands in the middle of the box, to the right of a short text, so the cursor ends
    // up behind the last letter: typing "!" after focusBox turns "second" into "second!". Tests
    // that need another place move the cursor themselves.
    void focusBox(const QString &field) const {
        QTest::mouseClick(box(field), Qt::LeftButton);
        ASSERT_EQ(dialog->focusWidget(), box(field));
    }
    QStringList boxTexts() const {
        QStringList texts;
        for (const QString &field : Fields)
            texts << box(field)->text();
        return texts;
    }
};

TEST_F(EditDialogTest, OpensFixedWithFirstFocusAndTabsThroughControlsInOrder) {
    open({MakeRow(path("a.s98"))}, 0);
    EXPECT_EQ(dialog->size(), QSize(552, 255));
    ExpectLabelsOnTheirFields(*dialog);
    // Equal limits mean that the window cannot be resized.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->windowTitle(), "a.s98");

    // The fields top to bottom, the character set, the hold boxes, the buttons; タグ無効 is
    // never focused.
    const QStringList order = {
        "E_S98_title",     "E_S98_artist", "E_S98_game",  "E_S98_year",    "E_S98_genre",
        "E_S98_copyright", "E_S98_system", "E_S98_s98by", "E_S98_comment", "RG_S98_charset",
        "C_S98_title",     "C_S98_artist", "C_S98_game",  "C_S98_year",    "C_S98_genre",
        "C_S98_copyright", "C_S98_system", "C_S98_s98by", "C_S98_comment", "C_S98_charset",
        "B_Write",         "B_Clear",      "B_Down",      "B_Up",          "B_Close",
        "E_S98_title"};
    QStringList visited;
    // The first round records where the focus starts, without a Tab. The list ends with the title
    // box again, so the last Tab also shows that the chain closes into a ring.
    for (int i = 0; i < order.size(); ++i) {
        if (i > 0)
            Press(dialog.get(), Qt::Key_Tab);
        QWidget *focused = dialog->focusWidget();
        ASSERT_NE(focused, nullptr);
        // A radio group takes the focus through its selected button.
        auto *group = qobject_cast<RadioGroup *>(focused->parentWidget());
        visited << (group ? group->objectName() : focused->objectName());
    }
    EXPECT_EQ(visited, order);
}

// The main window runs the dialog modally: the modal loop starts on the focused row and Esc
// ends it.
TEST_F(EditDialogTest, ModalRunStartsOnTheFocusedRowAndEndsOnEsc) {
    // Does not use open(), which shows the dialog without a modal loop; here exec() has to do the
    // showing.
    list = std::make_unique<TestList>(
        std::vector<FileRow>{MakeRow(path("a.s98")), MakeRow(path("b.s98"), "ANSI", {"b"})});
    // The row is focused before the dialog is built, as in open(), since the dialog starts on the
    // list's focused row.
    list->focusRow(1);
    TNOKU_EDIT modal(nullptr, &list->list);
    QString title, focused;
    // exec() blocks until the dialog ends, so the checks are queued beforehand and run as soon as
    // its loop starts. Title and focus are copied out, to be compared after the loop has ended.
    QTimer::singleShot(0, [&] {
        QWidget *active = QApplication::activeModalWidget();
        if (active == nullptr)
            return;
        title = active->windowTitle();
        focused = active->focusWidget() ? active->focusWidget()->objectName() : QString();
        Press(active, Qt::Key_Escape);
    });
    EXPECT_EQ(modal.exec(), QDialog::Rejected);
    EXPECT_EQ(title, "b.s98");
    EXPECT_EQ(focused, "E_S98_title");
    EXPECT_EQ(modal.editRowIndex(), 1);
}

TEST_F(EditDialogTest, BoxesLimitTypingButShowLongerRowValuesInFull) {
    open({MakeRow(path("a.s98"), "ANSI", {"", "", "", "19999"})}, 0);
    for (const QString &field : Fields) {
        // The year's limit is tried by typing, further down.
        if (field != "year") {
            EXPECT_EQ(box(field)->maxLength(), field == "copyright" ? 512 : 256)
                << field.toStdString();
        }
    }
    EXPECT_FALSE(box("year")->testAttribute(Qt::WA_InputMethodEnabled));

    // The row's five-digit year arrives whole. Backspace and "/88" then make "1999/88", so the box
    // takes more than digits and more than four characters.
    EXPECT_EQ(box("year")->text(), "19999");
    focusBox("year");
    Press(dialog.get(), Qt::Key_End);
    Press(dialog.get(), Qt::Key_Backspace);
    Type(dialog.get(), "/88");
    EXPECT_EQ(box("year")->text(), "1999/88");
    // With everything selected, the typed text replaces the old value. Its first 16 characters end
    // with the space after "(JP)"; the rest is refused.
    box("year")->selectAll();
    Type(dialog.get(), "1987.12.04 (JP) and more");
    EXPECT_EQ(box("year")->text(), "1987.12.04 (JP) ") << "the box takes no more than 16";
}

// Typing in the middle of a field goes where the cursor is, and Ctrl+Z takes it back.
TEST_F(EditDialogTest, TypingInTheMiddleStaysAtTheCursorAndCanBeUndone) {
    open({MakeRow(path("a.s98"), "UTF-8", {"xyz", "xyz", "xyz", "1987"})}, 0);
    for (const QString field : {"title", "artist", "game", "year"}) {
        focusBox(field);
        // Behind the first character: "xyz" becomes "xabyz" and "1987" becomes "1ab987". Two
        // letters are typed but one Ctrl+Z has to remove both, so a run of typing counts as one
        // undo step.
        box(field)->setCursorPosition(1);
        Type(dialog.get(), "ab");
        EXPECT_EQ(box(field)->text(), field == "year" ? "1ab987" : "xabyz") << field.toStdString();
        Press(dialog.get(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(box(field)->text(), field == "year" ? "1987" : "xyz") << field.toStdString();
    }
}

// A space typed at a value's end changes nothing the write would store: the row stays
// unchecked; another letter checks it.
TEST_F(EditDialogTest, ATrailingSpaceChecksNoRow) {
    open({MakeRow(path("a.s98"), "UTF-8", {"xyz"})}, 0);
    focusBox("title");
    box("title")->end(false);
    Type(dialog.get(), " ");
    Press(dialog.get(), Qt::Key_Return);
    // The row does take the space over; only its check mark ignores it. With "w" added the value
    // is "xyz w", where the space is no longer at the end and the change counts.
    EXPECT_EQ(list->model.tag(0).values[0], "xyz ");
    EXPECT_FALSE(list->model.isChecked(0));
    Type(dialog.get(), "w");
    Press(dialog.get(), Qt::Key_Return);
    EXPECT_TRUE(list->model.isChecked(0));
}

// Applying rebuilds sub-items 0..10 from the boxes: all boxes empty means no tag, whatever
// the row had; otherwise the selected character set ("UTF-8" for a row that had none). The
// row is checked only when its tag really changed.
TEST_F(EditDialogTest, ApplyingTurnsTheBoxesIntoTheRowsTag) {
    // `charsetShown` is the index of the selected radio button, 0 for ANSI and 1 for UTF-8;
    // `after` holds sub-items 0..10 once Enter has applied the boxes.
    struct Case {
        const char *name;
        FileRow row;
        bool noTagShown;
        int charsetShown;
        QStringList after;
        bool checked;
    };
    // The second row has a tag whose values are all empty, so applying removes it and checks the
    // row, while the first had none to lose. In the third, MakeRow reads "" as UTF-8, so applying
    // it again changes nothing.
    const Case cases[] = {
        {"row without tag", MakeRow(path("a.s98")), true, 1, NoTag, false},
        {"tag with nine empty values", MakeRow(path("a.s98"), "ANSI"), false, 0, NoTag, true},
        {"tag with empty character set", MakeRow(path("a.s98"), "", {"t"}), false, 1,
         Tagged("UTF-8", {"t"}), false},
        {"ANSI tag", MakeRow(path("a.s98"), "ANSI", {"t", "a", "g", "1989", "", "", "", "", "x"}),
         false, 0, Tagged("ANSI", {"t", "a", "g", "1989", "", "", "", "", "x"}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new list and dialog for each case, so that no check mark or text carries over.
        open({c.row}, 0);
        EXPECT_EQ(noTag()->isChecked(), c.noTagShown);
        EXPECT_EQ(charset()->itemIndex(), c.charsetShown);
        Press(dialog.get(), Qt::Key_Return);
        EXPECT_EQ(list->texts(0), c.after);
        EXPECT_EQ(list->model.subItem(0, FileRow::PathSubItem), path("a.s98"));
        EXPECT_EQ(list->model.isChecked(0), c.checked);
        // Enter applies but leaves the dialog open.
        EXPECT_TRUE(dialog->isVisible());
    }
}

TEST_F(EditDialogTest, ClearAsksThenEmptiesInputsAndApplyingRemovesTheTag) {
    open({MakeRow(path("a.s98"), "ANSI", {"title", "artist"})}, 0);
    hold("title")->setChecked(true);

    // Set up before the key press, because Press returns only after the box has been answered.
    auto seen = AnswerNextBox(QMessageBox::No);
    Press(dialog.get(), Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->caption, "確認");
    EXPECT_EQ(seen->text, "入力内容を初期化します\nよろしいですか?");
    EXPECT_EQ(seen->icon, QMessageBox::Information);
    EXPECT_EQ(seen->defaultButton, QMessageBox::No);
    // Answering No leaves the inputs as they were.
    EXPECT_EQ(box("title")->text(), "title");

    // A new watcher is needed, as each one answers a single box.
    seen = AnswerNextBox(QMessageBox::Yes);
    click("B_Clear");
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(boxTexts(), QStringList(9));
    // Clearing releases the hold boxes too; a held title would otherwise go on to the next row.
    EXPECT_FALSE(hold("title")->isChecked());
    EXPECT_EQ(charset()->itemIndex(), 0);
    // Sub-item 2 is the title: 0 is the tag mark and 1 the character set.
    EXPECT_EQ(list->texts(0)[2], "title") << "the row changes only when applied";

    // Nine empty boxes and no other lines in the tag, so applying removes the tag, and the row is
    // checked for the change.
    click("B_Write");
    EXPECT_EQ(list->texts(0), NoTag);
    EXPECT_TRUE(noTag()->isChecked());
    EXPECT_TRUE(list->model.isChecked(0));
}

// タグ無効 only shows the row's state: a click does not toggle it and it takes no focus.
TEST_F(EditDialogTest, NoTagShowsButCannotBeToggled) {
    open({MakeRow(path("a.s98"), "UTF-8", {"title"})}, 0);
    QTest::mouseClick(noTag(), Qt::LeftButton);
    EXPECT_FALSE(noTag()->isChecked());
    EXPECT_EQ(noTag()->focusPolicy(), Qt::NoFocus);
    // Applying after the click shows that the tag is still there; Enter on the keypad works like
    // Return.
    Press(dialog.get(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(list->texts(0), Tagged("UTF-8", {"title"}));
}

TEST_F(EditDialogTest, SteppingAppliesFirstAndStopsAtBothEnds) {
    // Starts on the last row, so that Ctrl+Down has nowhere to go: the typed "!" must still be
    // applied while the row index stays 1.
    open({MakeRow(path("a.s98"), "ANSI", {"first"}), MakeRow(path("b.s98"), "ANSI", {"second"})},
         1);
    focusBox("title");
    Type(dialog.get(), "!");
    Press(dialog.get(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(dialog->editRowIndex(), 1);
    EXPECT_EQ(list->texts(1)[2], "second!");
    EXPECT_TRUE(list->model.isChecked(1));
    EXPECT_FALSE(list->model.isChecked(0));

    // Shift held along with Ctrl does not hinder the step.
    Press(dialog.get(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dialog->editRowIndex(), 0);
    EXPECT_EQ(box("title")->text(), "first");
    EXPECT_EQ(dialog->windowTitle(), "a.s98");

    // Already on the first row: the step stays there, and applying the same values must not check
    // the row.
    click("B_Up");
    EXPECT_EQ(dialog->editRowIndex(), 0);
    EXPECT_FALSE(list->model.isChecked(0)) << "stepping without a change checks nothing";
    EXPECT_EQ(list->texts(0), Tagged("ANSI", {"first"}));
    EXPECT_EQ(list->view.currentIndex().row(), 0) << "the list follows the stepping";
    EXPECT_EQ(list->view.selectionModel()->selectedRows().size(), 1);
}

// A held value is written into every row a step leaves; a row without a tag gains one in
// UTF-8 unless the character set is held too.
TEST_F(EditDialogTest, HeldGameIsCarriedDownARunOfRows) {
    // Both rounds carry "Game" down from the first row; only the second carries its ANSI character
    // set as well.
    for (bool holdCharset : {false, true}) {
        SCOPED_TRACE(holdCharset ? "character set held" : "character set free");
        open({MakeRow(path("a.s98"), "ANSI", {"one"}), MakeRow(path("b.s98")),
              MakeRow(path("c.s98"), "ANSI", {"three", "", "old"})},
             0);
        QTest::mouseClick(hold("game"), Qt::LeftButton);
        if (holdCharset)
            QTest::mouseClick(hold("charset"), Qt::LeftButton);
        focusBox("game");
        Type(dialog.get(), "Game");
        // The first step applies row 0 and shows row 1 with the held game; the second applies row
        // 1 in turn, which gives it a tag, and shows row 2.
        Press(dialog.get(), Qt::Key_Down, Qt::ControlModifier);
        Press(dialog.get(), Qt::Key_Down, Qt::ControlModifier);

        EXPECT_EQ(list->texts(0), Tagged("ANSI", {"one", "", "Game"}));
        EXPECT_EQ(list->texts(1), Tagged(holdCharset ? "ANSI" : "UTF-8", {"", "", "Game"}));
        // Row 2 has been reached but not left: its box already shows the held "Game", yet the row
        // keeps "old" and stays unchecked until something applies it.
        EXPECT_EQ(list->texts(2), Tagged("ANSI", {"three", "", "old"}));
        EXPECT_FALSE(list->model.isChecked(2));
        EXPECT_EQ(box("game")->text(), "Game");
        EXPECT_EQ(box("title")->text(), "three");
    }
}

// Enter in a field applies; Enter or Space on a focused button presses that button.
TEST_F(EditDialogTest, EnterInAFieldAppliesAndOnAButtonPressesIt) {
    open({MakeRow(path("a.s98"), "ANSI", {"title"}), MakeRow(path("b.s98"), "ANSI", {"b"})}, 0);
    focusBox("title");
    Type(dialog.get(), "1");
    Press(dialog.get(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(list->texts(0)[2], "title1");

    // Moves the focus without a click, so that only the key can press the button.
    child<QPushButton>("B_Down")->setFocus();
    Press(dialog.get(), Qt::Key_Space);
    EXPECT_EQ(dialog->editRowIndex(), 1);
    child<QPushButton>("B_Up")->setFocus();
    Press(dialog.get(), Qt::Key_Return);
    EXPECT_EQ(dialog->editRowIndex(), 0);

    // The box holds "title1" from the applied edit. The "2" typed now is never applied, so the row
    // must still read "title1" after closing.
    focusBox("title");
    Type(dialog.get(), "2");
    child<QPushButton>("B_Close")->setFocus();
    Press(dialog.get(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(list->texts(0)[2], "title1") << "閉じる drops what was typed";
}

// Esc closes the dialog like B_Close, without applying the boxes first.
TEST_F(EditDialogTest, EscDropsTyping) {
    open({MakeRow(path("a.s98"), "ANSI", {"title"})}, 0);
    focusBox("title");
    Type(dialog.get(), "2");
    Press(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(list->texts(0)[2], "title");
}

TEST_F(EditDialogTest, KeysWithoutCtrlReachTheFocusedControl) {
    open({MakeRow(path("a.s98"), "ANSI", {"title"}), MakeRow(path("b.s98"))}, 0);
    // With Ctrl, Delete would ask to clear the inputs and Down would step to the next row. Without
    // it, Delete removes the "t" at the cursor and Down leaves the row index at 0.
    focusBox("title");
    Press(dialog.get(), Qt::Key_Home);
    Press(dialog.get(), Qt::Key_Delete);
    EXPECT_EQ(box("title")->text(), "itle");
    Press(dialog.get(), Qt::Key_Down);
    EXPECT_EQ(dialog->editRowIndex(), 0);

    // In the radio group the arrow keys move the selection: Right goes from ANSI to UTF-8 and Up
    // goes back, again without a step between rows.
    charset()->button(0)->setFocus();
    Press(dialog.get(), Qt::Key_Right);
    EXPECT_EQ(charset()->itemIndex(), 1);
    Press(dialog.get(), Qt::Key_Up);
    EXPECT_EQ(charset()->itemIndex(), 0);
    EXPECT_EQ(dialog->editRowIndex(), 0);
    // The title box reads "itle" by now, but nothing has applied it.
    EXPECT_FALSE(list->model.isChecked(0));
}

TEST_F(EditDialogTest, HeaderPanelShowsTimerLoopAndDevicesOfEachRowsFile) {
    // Three files for three kinds of header: a 0 / 0 timer without a loop, a header with no device
    // records, and a device type without a known name. "gone.s98" is left unwritten on purpose.
    WriteS98(path("many.s98").toStdString(), 0, 0, {{4, 7987200}, {1, 4000000}, {16, 3579545}}, -1);
    WriteS98(path("none.s98").toStdString(), 1, 60, {}, 0x10);
    WriteS98(path("odd.s98").toStdString(), 441, 44100, {{17, 0xFFFFFFFF}}, 0);
    open({MakeRow(path("many.s98")), MakeRow(path("none.s98")), MakeRow(path("odd.s98")),
          MakeRow(path("gone.s98"), "ANSI", {"still here"})},
         0);
    // The file stores 0 for both parts of the timer, and the panel shows the defaults 10 and 1000
    // instead.
    EXPECT_EQ(label("L_Timer"), "10 / 1000");
    EXPECT_EQ(label("L_Loop"), "None");
    EXPECT_EQ(label("L_Device"),
              "OPNA(YM2608) 7987200Hz\nPSG(YM2149) 4000000Hz\n"
              "DCSG(SN76489) 3579545Hz");

    click("B_Down");
    EXPECT_EQ(label("L_Timer"), "1 / 60");
    // Without devices the dump starts at 32, so a loop 0x10 behind it lies at 48, shown as
    // 0x00000030 with the distance in brackets.
    EXPECT_EQ(label("L_Loop"), "0x00000030 (+0x00000010)");
    // A header that lists no device is shown as having one OPNA at 7987200 Hz.
    EXPECT_EQ(label("L_Device"), "OPNA(YM2608) 7987200Hz");

    click("B_Down");
    EXPECT_EQ(label("L_Timer"), "441 / 44100");
    // One device record moves the dump to 48, and the loop starts right there: the same position
    // as before, but at distance 0.
    EXPECT_EQ(label("L_Loop"), "0x00000030 (+0x00000000)");
    // An unknown type is shown by its number, and the clock 0xFFFFFFFF is printed as a signed
    // value, hence -1.
    EXPECT_EQ(label("L_Device"), "UNKNOWN(17) -1Hz");

    click("B_Down");
    EXPECT_EQ(dialog->windowTitle(), "gone.s98");
    // The boxes are filled from the row, not from the file, so the title shows although the header
    // cannot be read.
    EXPECT_EQ(box("title")->text(), "still here");
    for (const char *value : {"L_Timer", "L_Loop", "L_Device"})
        EXPECT_EQ(label(value), "-") << value;
}
// The boxes are one line: a line break shows as "↵", pasted line feeds become "↵" and a "↵"
// applies as a line break; typed line breaks, carriage returns and zero characters never get
// in; double quotes are ordinary.
TEST_F(EditDialogTest, LineBreaksShowAsArrowsAndApplyAsLineBreaks) {
    open({MakeRow(path("a.s98"), "UTF-8", {"one\ntwo"})}, 0);
    EXPECT_EQ(box("title")->text(), QStringLiteral("one↵two"));
    // Holds a line feed, a quote, a carriage return and a zero character. The first turns into
    // "↵", the quote stays, and the other two vanish: "a\"b" plus the paste gives "a\"bx↵y\"zw".
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ny\"z\r") + QChar(0) + "w");
    for (const QString &field : Fields) {
        if (field == "year")
            continue;
        box(field)->clear();
        focusBox(field);
        Type(dialog.get(), "a\"b");
        Press(dialog.get(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box(field)->text(), QStringLiteral("a\"bx↵y\"zw")) << field.toStdString();
    }
    Press(dialog.get(), Qt::Key_Return);
    // The stored value has a real line feed again, while the sub-item shown in the list keeps the
    // arrow.
    EXPECT_EQ(list->model.tag(0).values[0], "a\"bx\ny\"zw");
    EXPECT_EQ(list->model.subItem(0, 2), QStringLiteral("a\"bx↵y\"zw"));

    // The hold boxes are wide enough for their indicator and say what they do.
    for (const QString &field : Fields + QStringList{"charset"}) {
        EXPECT_EQ(hold(field)->toolTip(), "次の行でも保持") << field.toStdString();
        EXPECT_GE(hold(field)->width(), hold(field)->sizeHint().width()) << field.toStdString();
    }
}

// The tag's other lines are shown read-only and stay with the row, even when every box is
// emptied: the row keeps its tag, and the write then empties the nine fields only.
TEST_F(EditDialogTest, OtherLinesShowAndStayWithTheRow) {
    FileRow row = MakeRow(path("a.s98"), "ANSI", {"t"});
    // Kept in the local `row` as well, so that the lines can be compared after the dialog has
    // rewritten the list's copy.
    row.tag.others = {{"ripper", "R"}, {QStringLiteral("曲"), QStringLiteral("歌")}};
    open({row, MakeRow(path("b.s98"), "ANSI", {"u"})}, 0);
    EXPECT_EQ(label("L_OtherTags"), QStringLiteral("他のタグ 2 行"));
    EXPECT_TRUE(child<QLabel>("L_OtherTags")->isVisible());
    // The tooltip lists each line as name=value, in the order of the tag.
    EXPECT_EQ(child<QGroupBox>("GB_HeaderInfo")->toolTip(), QStringLiteral("ripper=R\n曲=歌"));
    box("title")->clear();
    Press(dialog.get(), Qt::Key_Return);
    const RowTag &tag = list->model.tag(0);
    // In ApplyingTurnsTheBoxesIntoTheRowsTag empty boxes remove the tag; here the two other lines
    // keep it alive, with nine empty values.
    EXPECT_TRUE(tag.hasTag);
    EXPECT_EQ(tag.others, row.tag.others);
    EXPECT_EQ(tag.values, RowTag{}.values);

    // The second row has no other lines, so both label and tooltip must go and not linger from the
    // first.
    click("B_Down");
    EXPECT_FALSE(child<QLabel>("L_OtherTags")->isVisible());
    EXPECT_EQ(child<QGroupBox>("GB_HeaderInfo")->toolTip(), QString());
}

}  // namespace

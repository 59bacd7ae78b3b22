// SPDX-License-Identifier: MIT
#include "dialog_test_util.h"
#include "fill.h"
#include "radio_group.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {
// Drives the fill dialog with simulated clicks and keys over a small list, then compares the rows'
// texts and checks with what the choices should give. A test opens the dialog through the fixture,
// picks radio items with choose, types a text where the field takes one, and confirms through fill
// or the keyboard. The list and the dialog are shared fixture state that each opening sets up
// afresh, so one test can make several independent fills. The field has to be chosen before the
// text is typed, because changing the field empties the text box.
enum Item { TagItem = 0, CharsetItem = 1, TitleItem = 2, YearItem = 5, CopyrightItem = 8 };

class FillDialogTest : public DialogTest<TNOKU_FILL> {
  protected:
    // Four rows: tagged ANSI, without tag, tagged UTF-8, without tag.
    void openMixed(int focusedRow) {
        // The mix lets one run meet every case: row 0 has a title only, row 2 also an artist, and
        // rows 1 and 3 show what a fill does where there is no tag yet.
        open({MakeRow("/m/a.s98", "ANSI", {"a"}), MakeRow("/m/b.s98"),
              MakeRow("/m/c.s98", "UTF-8", {"c", "artist"}), MakeRow("/m/d.s98")},
             focusedRow);
    }

    RadioGroup *group(const char *name) const { return child<RadioGroup>(name); }
    QLineEdit *text() const { return child<QLineEdit>("E_Text"); }
    void choose(const char *groupName, int item) const {
        // On the indicator: a radio button answers clicks on its indicator and text only.
        QRadioButton *button = group(groupName)->button(item);
        // The middle of a button wider than its text would miss both, so the click goes in 6
        // pixels from the left edge, at half the height.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        // A failed ASSERT leaves only this helper, not the test that called it, and it compiles
        // only in a function returning void.
        ASSERT_EQ(group(groupName)->itemIndex(), item);
    }
    // Fills with the button, answering the question with Yes.
    void fill() const {
        // The answer is arranged before the click, because the click returns only once the
        // question has been closed.
        auto seen = AnswerNextBox(QMessageBox::Yes);
        QTest::mouseClick(child<QPushButton>("B_Write"), Qt::LeftButton);
        ASSERT_TRUE(seen->shown);
    }
    bool checked(int row) const { return list->model.isChecked(row); }
};

TEST_F(FillDialogTest, OpensInTagRemovalModeWithTheFocusOnWhatToFill) {
    open({MakeRow("/m/a.s98")}, 0);
    EXPECT_EQ(dialog->windowTitle(), "タグ一括埋込");
    EXPECT_EQ(dialog->size(), QSize(336, 290));
    ExpectLabelsOnTheirFields(*dialog);
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(group("RG_Select")->itemIndex(), TagItem);
    // This order fixes the numbers in Item: 曲名 is at 2, 発売年 at 5 and 著作 at 8.
    EXPECT_EQ(group("RG_Select")->items(),
              QStringList({"タグ有効", "文字コード", "曲名", "アーティスト", "ゲーム名", "発売年",
                           "ジャンル", "コメント", "著作", "S98作成者", "稼動システム"}));
    EXPECT_TRUE(group("RG_TagExists")->isEnabled());
    EXPECT_EQ(group("RG_TagExists")->itemIndex(), 0);
    EXPECT_FALSE(group("RG_Charset")->isEnabled());
    EXPECT_EQ(group("RG_Charset")->itemIndex(), 0);
    EXPECT_EQ(group("RG_FillMode")->itemIndex(), 0);
    EXPECT_FALSE(text()->isEnabled());
    // The disabled box takes the dialog's button colour as its background; choosing a text field
    // brings back the normal one.
    EXPECT_EQ(text()->palette().color(QPalette::Base),
              dialog->palette().color(QPalette::Active, QPalette::Button));
    // focusWidget() can be null, so this stops the test before the next line dereferences it.
    ASSERT_NE(dialog->focusWidget(), nullptr);
    EXPECT_EQ(dialog->focusWidget()->parentWidget(), group("RG_Select"));
}

// Tab goes through the controls in the dialog's order: the field, the tag's and the character
// set's choices where they apply, the text, the start position, then the buttons.
TEST_F(FillDialogTest, TabGoesThroughTheControlsInTheDialogsOrder) {
    open({MakeRow("/m/a.s98")}, 0);
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
    // The focus lands on a radio button inside the group, so its parent is what gets compared.
    EXPECT_EQ(dialog->focusWidget()->parentWidget(), group("RG_TagExists"));

    choose("RG_Select", TitleItem);
    // The walk starts from a known button. With a title chosen, Tab passes over the tag and
    // character set groups, which don't apply.
    group("RG_Select")->button(TitleItem)->setFocus();
    // A radio group is a single stop: Tab leaves RG_FillMode from its checked button 0 straight
    // for B_Write.
    const QWidget *expected[] = {text(), group("RG_FillMode")->button(0),
                                 child<QPushButton>("B_Write"), child<QPushButton>("B_Close")};
    for (const QWidget *next : expected) {
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(dialog->focusWidget(), next) << dialog->focusWidget()->objectName().toStdString();
    }
}

TEST_F(FillDialogTest, ChoosingAFieldSetsTheLimitAndEmptiesTheText) {
    open({MakeRow("/m/a.s98")}, 0);
    choose("RG_Select", YearItem);
    EXPECT_TRUE(text()->isEnabled());
    EXPECT_EQ(text()->palette().color(QPalette::Base),
              dialog->palette().color(QPalette::Active, QPalette::Base));
    EXPECT_FALSE(group("RG_TagExists")->isEnabled());
    EXPECT_EQ(text()->maxLength(), 4);
    text()->setFocus();
    // Six digits against a limit of four: the first four stay and "65" is refused.
    Type(dialog.get(), "198765");
    EXPECT_EQ(text()->text(), "1987");

    choose("RG_Select", CopyrightItem);
    EXPECT_EQ(text()->maxLength(), 256);
    EXPECT_EQ(text()->text(), "");

    // Moves the character set off item 0, leaves the field and returns, so that a reset can be
    // told from a group that never changed.
    choose("RG_Select", CharsetItem);
    choose("RG_Charset", 1);
    choose("RG_Select", TitleItem);
    choose("RG_Select", CharsetItem);
    EXPECT_EQ(group("RG_Charset")->itemIndex(), 0) << "the character set starts at ANSI again";
    EXPECT_FALSE(text()->isEnabled());

    // The arrow keys choose too, and the choice takes effect at once.
    group("RG_Select")->button(CharsetItem)->setFocus();
    Press(dialog.get(), Qt::Key_Down);
    EXPECT_EQ(group("RG_Select")->itemIndex(), TitleItem);
    EXPECT_TRUE(text()->isEnabled());
    // Two steps up lead from item 2 by way of 1 back to 0, where the tag group applies again.
    Press(dialog.get(), Qt::Key_Up);
    Press(dialog.get(), Qt::Key_Up);
    EXPECT_EQ(group("RG_Select")->itemIndex(), TagItem);
    EXPECT_TRUE(group("RG_TagExists")->isEnabled());
}

// Each kind of fill over a mixed list, from the focused row down to the last.
TEST_F(FillDialogTest, FillsFromTheFocusedRowToTheEnd) {
    // No field is chosen for this run, so it removes tags, the mode the dialog opens in. The focus
    // on row 1 keeps row 0 out.
    openMixed(1);
    choose("RG_FillMode", 1);
    fill();
    EXPECT_EQ(list->texts(0), Tagged("ANSI", {"a"}));
    EXPECT_FALSE(checked(0));
    for (int row = 1; row < 4; ++row)
        EXPECT_EQ(list->texts(row), NoTag) << row;
    // Only the row that lost a tag is checked: the others had none.
    EXPECT_EQ(QList<bool>({checked(0), checked(1), checked(2), checked(3)}),
              QList<bool>({false, false, true, false}));
    EXPECT_EQ(list->model.subItem(2, FileRow::PathSubItem), "/m/c.s98");

    openMixed(1);
    choose("RG_Select", CharsetItem);
    // Item 1 is UTF-8. Row 0, in ANSI, is the one row this could change, and it lies above the
    // start.
    choose("RG_Charset", 1);
    choose("RG_FillMode", 1);
    fill();
    EXPECT_EQ(list->texts(0), Tagged("ANSI", {"a"}));
    EXPECT_EQ(list->texts(1), NoTag);
    EXPECT_EQ(list->texts(2), Tagged("UTF-8", {"c", "artist"}));
    EXPECT_EQ(list->texts(3), NoTag);
    EXPECT_EQ(QList<bool>({checked(0), checked(1), checked(2), checked(3)}),
              QList<bool>({false, false, false, false}))
        << "UTF-8 over UTF-8 and over rows without a tag changes nothing";

    // Starting at row 2, the title "c" is replaced while the artist stays, and row 3 gains a tag.
    openMixed(2);
    choose("RG_Select", TitleItem);
    text()->setFocus();
    Type(dialog.get(), "Title");
    choose("RG_FillMode", 1);
    fill();
    EXPECT_EQ(list->texts(1), NoTag);
    EXPECT_EQ(list->texts(2), Tagged("UTF-8", {"Title", "artist"}));
    // A row that gets a tag shows at once the character set it will be written in.
    EXPECT_EQ(list->texts(3), Tagged("UTF-8", {"Title"}));
}

TEST_F(FillDialogTest, EmptyTextFillMarksEveryRowOfTheRunAsTagged) {
    openMixed(-1);
    choose("RG_Select", TitleItem);
    choose("RG_FillMode", 1);  // no focused row: the run starts at the first
    fill();
    // Empty text is still a value to write: "a" is cleared here, and the rows without a tag get an
    // empty one, so all four rows count as changed.
    EXPECT_EQ(list->texts(0), Tagged("ANSI", {}));
    EXPECT_EQ(list->texts(1), Tagged("UTF-8", {}));
    EXPECT_EQ(list->texts(2), Tagged("UTF-8", {"", "artist"}));
    EXPECT_EQ(list->texts(3), Tagged("UTF-8", {}));
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(checked(row)) << row;
}

TEST_F(FillDialogTest, EnterAsksAndFillsAndEscClosesWithoutAsking) {
    openMixed(0);
    choose("RG_Select", CharsetItem + 2);  // artist
    text()->setFocus();
    Type(dialog.get(), "X");

    // No comes first, to show that the rows stay untouched; the same dialog then goes on to the
    // round with Yes.
    auto seen = AnswerNextBox(QMessageBox::No);
    Press(dialog.get(), Qt::Key_Return);
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->caption, "確認");
    EXPECT_EQ(seen->text, "選択した内容で変更します\nよろしいですか?");
    EXPECT_EQ(seen->icon, QMessageBox::Information);
    // With No as the default, a second Enter pressed by habit changes nothing.
    EXPECT_EQ(seen->defaultButton, QMessageBox::No);
    EXPECT_EQ(list->texts(0), Tagged("ANSI", {"a"}));
    EXPECT_FALSE(checked(0));

    seen = AnswerNextBox(QMessageBox::Yes);
    // The keypad's Enter works like Return, and holding Shift makes no difference.
    Press(dialog.get(), Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier);
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(list->texts(0), Tagged("ANSI", {"a", "X"}));
    // Row 3 had no tag, so it gets one with an empty title before the artist.
    EXPECT_EQ(list->texts(3), Tagged("UTF-8", {"", "X"}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(text()->text(), "X") << "the dialog keeps its choices for a further fill";

    Press(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    // Closing with Esc doesn't take back the fill already made.
    EXPECT_EQ(list->texts(0), Tagged("ANSI", {"a", "X"}));
}

TEST_F(FillDialogTest, EnterOnTheCloseButtonClosesWithoutAsking) {
    openMixed(0);
    bool asked = false;
    QTimer boxes;
    // No box is expected here, so a timer looks for one every 5 ms and rejects it. Without this,
    // an unexpected question would hold the key press and hang the test instead of failing it.
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            asked = true;
            box->reject();
        }
    });
    boxes.start(5);
    // Enter acts on the focused button here, whereas from the text box it starts a fill.
    child<QPushButton>("B_Close")->setFocus();
    Press(dialog.get(), Qt::Key_Return);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(list->texts(0), Tagged("ANSI", {"a"}));
}

TEST_F(FillDialogTest, OneRowListIsFilledInEitherStartMode) {
    // With a single focused row, both modes start at row 0 and must give the same result.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // The list is opened anew in each pass, because the first one removes the tag that the
        // second needs.
        open({MakeRow("/m/a.s98", "ANSI", {"a"})}, 0);
        choose("RG_FillMode", mode);
        fill();
        EXPECT_EQ(list->texts(0), NoTag);
        EXPECT_TRUE(checked(0));
    }
}
// The text box is one line: a pasted line break becomes "↵", which the fill turns back into
// a line break; carriage returns and zero characters never get in; quotes are ordinary.
TEST_F(FillDialogTest, LineBreaksShowAsArrowsAndAreAppliedAsLineBreaks) {
    open({MakeRow("/m/a.s98")}, 0);
    choose("RG_Select", TitleItem);
    text()->setFocus();
    Type(dialog.get(), "Say \"Hi\"");
    // Six characters are pasted and four arrive: the carriage return and the zero are dropped, and
    // the line feed becomes "↵".
    QGuiApplication::clipboard()->setText(QStringLiteral("\r\nnow") + QChar(0));
    Press(dialog.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text()->text(), QStringLiteral("Say \"Hi\"↵now"));
    fill();
    // The tag holds the real line break while the list shows the arrow. Tag values count from the
    // title, so index 0 here is sub-item 2 of the list.
    EXPECT_EQ(list->model.tag(0).values[0], "Say \"Hi\"\nnow");
    EXPECT_EQ(list->model.subItem(0, TitleItem), QStringLiteral("Say \"Hi\"↵now"));
}

}  // namespace

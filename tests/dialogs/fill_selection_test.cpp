// SPDX-License-Identifier: MIT
// The fill dialog's third start item: the fill goes to the selected rows only.
#include "dialog_test_util.h"
#include "fill.h"
#include "list_filter.h"
#include "list_history.h"
#include "radio_group.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

namespace {
// Checks the fill limited to selected rows: which rows change, that filtered-out rows are spared,
// that one undo reverts it, and that the dialog's controls fit. The fixture lists five rows titled
// "old" and sets the focus apart from the selection, so a fill that followed the focus would show.
// After fillTitle has made the choices and confirmed, the titles and checks tell which rows were
// touched. The dialog works on the fixture's list through a pointer, so the list has to outlive
// its use there.
enum { TitleItem = 2, SelectedRowsMode = 2 };

// The open declared here hides the base fixture's open, which takes rows and a focused row.
class FillSelectionTest : public DialogTest<TNOKU_FILL> {
  protected:
    // Five rows, the focus on the first; `selected` are selected (in any order).
    void open(std::initializer_list<int> selected) {
        std::vector<FileRow> rows;
        for (int i = 0; i < 5; ++i)
            rows.push_back(MakeRow(QStringLiteral("/m/%1.s98").arg(i), "ANSI", {"old"}));
        list = std::make_unique<TestList>(rows);
        // NoUpdate moves the focus without selecting row 0; otherwise the row could slip into the
        // selection under test.
        list->view.selectionModel()->setCurrentIndex(list->model.index(0, 0),
                                                     QItemSelectionModel::NoUpdate);
        // Select adds to the rows already selected, so {3, 1} ends with both, and Rows extends
        // each to all its columns.
        for (int row : selected)
            list->view.selectionModel()->select(
                list->model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        dialog = std::make_unique<TNOKU_FILL>(nullptr, &list->list);
        dialog->show();
    }
    RadioGroup *group(const char *name) const { return dialog->findChild<RadioGroup *>(name); }
    void choose(const char *groupName, int item) const {
        QRadioButton *button = group(groupName)->button(item);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        ASSERT_EQ(group(groupName)->itemIndex(), item);
    }
    void fillTitle(const QString &title) {
        choose("RG_Select", TitleItem);
        // The text is set after the field, since choosing a field would empty it.
        dialog->findChild<QLineEdit *>("E_Text")->setText(title);
        choose("RG_FillMode", SelectedRowsMode);
        // Whether a question came up isn't asserted, so the helper also serves a fill with no rows
        // selected.
        auto seen = AnswerNextBox(QMessageBox::Yes);
        QTest::mouseClick(dialog->findChild<QPushButton *>("B_Write"), Qt::LeftButton);
    }
    QList<bool> checks() const {
        QList<bool> checked;
        for (int row = 0; row < list->model.count(); ++row)
            checked.push_back(list->model.isChecked(row));
        return checked;
    }
};

TEST_F(FillSelectionTest, FillsTheSelectedRowsOnlyWhateverTheFocus) {
    // Row 0 has the focus but isn't selected, so its title must stay "old".
    open({3, 1});
    EXPECT_EQ(group("RG_FillMode")->items(),
              QStringList({"リスト先頭から", "カーソル位置から", "選択行のみ"}));
    fillTitle(QStringLiteral("new"));
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(list->texts(row), Tagged("ANSI", {row == 1 || row == 3 ? "new" : "old"})) << row;
    EXPECT_EQ(checks(), QList<bool>({false, true, false, true, false}));

    // An empty selection must not fall back to the focused row or to the whole list.
    open({});
    fillTitle(QStringLiteral("new"));
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(list->texts(row), Tagged("ANSI", {"old"})) << "no selection, no fill";
    // The parentheses make five false values; braces would be read as a list of elements.
    EXPECT_EQ(checks(), QList<bool>(5, false));
}

// The run leaves out the rows the list's filter hides, and a fill is one step of the list's
// history.
TEST_F(FillSelectionTest, FillsOnlyTheShownSelectedRowsAsOneStep) {
    open({1, 2, 3});
    list->model.setTagValue(2, 1, QStringLiteral("hidden"));
    // Cleared so that a check found on row 2 afterwards can only come from the fill.
    list->model.setChecked(2, false);
    // The leading minus hides rows containing the word, which takes row 2 out of the fill although
    // it was selected.
    list->list.filter()->setText(QStringLiteral("-hidden"));
    fillTitle(QStringLiteral("new"));
    EXPECT_EQ(checks(), QList<bool>({false, true, false, true, false}));
    EXPECT_EQ(list->model.tag(2).values[0], "old");
    // A single Undo has to clear the checks of both row 1 and row 3, which shows they were
    // recorded together.
    list->list.history()->Undo();
    EXPECT_EQ(list->model.tag(1).values[0], "old");
    EXPECT_EQ(checks(), QList<bool>(5, false));
}

// Every control keeps inside the dialog, no two overlap, and every radio button is wide and
// tall enough for its text.
TEST_F(FillSelectionTest, NothingIsClippedOrOverlapping) {
    open({});
    const QList<QWidget *> controls = {group("RG_Select"),
                                       group("RG_TagExists"),
                                       group("RG_Charset"),
                                       dialog->findChild<QWidget *>("GB_EditArea"),
                                       group("RG_FillMode"),
                                       dialog->findChild<QWidget *>("B_Write"),
                                       dialog->findChild<QWidget *>("B_Close")};
    for (qsizetype i = 0; i < controls.size(); ++i) {
        // findChild gives null for a name it can't find, and the lines below dereference the
        // pointer.
        ASSERT_NE(controls[i], nullptr) << i;
        // geometry() is relative to the parent, so this comparison holds for direct children of
        // the dialog.
        EXPECT_TRUE(dialog->rect().contains(controls[i]->geometry())) << i;
        // Starting at i + 1 tests each pair once: 21 pairs for the seven controls.
        for (qsizetype j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << controls[i]->objectName().toStdString() << " and "
                << controls[j]->objectName().toStdString();
    }
    for (RadioGroup *radios : dialog->findChildren<RadioGroup *>())
        for (int item = 0; item < radios->items().size(); ++item) {
            const QRadioButton *button = radios->button(item);
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            // Height is measured against one line of text, not the size hint, so a button may be
            // lower than its hint as long as the text fits.
            EXPECT_GE(button->height(), button->fontMetrics().height())
                << button->text().toStdString();
            EXPECT_TRUE(radios->rect().contains(button->geometry()))
                << button->text().toStdString();
        }
}

}  // namespace

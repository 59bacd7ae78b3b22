// SPDX-License-Identifier: MIT
// The dialog for several rows, driven by keys as a user drives it.
#include "multi_edit.h"
#include "dialog_test_util.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace {

std::vector<FileRow> TwoRows() {
    return {MakeRow("/music/a.s98", "ANSI", {"曲名", "作曲者"}),
            MakeRow("/music/b.s98", "ANSI", {"別の曲", "作曲者"})};
}

// Enter in any of its boxes presses "登録", as in the other dialogs: the typed value goes to
// every row, which is checked.
TEST(MultiEditDialogTest, EnterInABoxAppliesTheEdit) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        TestList list(TwoRows());
        TNOKU_MULTIEDIT dialog(nullptr, &list.model, {0, 1});
        dialog.show();
        QLineEdit *comment = dialog.findChild<QLineEdit *>(QStringLiteral("E_Field5"));
        ASSERT_NE(comment, nullptr);
        comment->setFocus();
        QTest::keyClicks(comment, QStringLiteral("memo"));
        QTest::keyClick(comment, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(list.model.tag(row).values[5], QStringLiteral("memo")) << row;
            EXPECT_TRUE(list.model.isChecked(row)) << row;
        }
    }
}

// A key that would type a line break or a zero character into a box types nothing.
TEST(MultiEditDialogTest, TypedBreaksStayOutOfTheBoxes) {
    TestList list(TwoRows());
    TNOKU_MULTIEDIT dialog(nullptr, &list.model, {0, 1});
    dialog.show();
    QLineEdit *artist = dialog.findChild<QLineEdit *>(QStringLiteral("E_Field1"));
    ASSERT_NE(artist, nullptr);
    for (const QString &text : {QStringLiteral("\n"), QStringLiteral("\r"), QString(QChar(0))}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier, text);
        QApplication::sendEvent(artist, &press);
    }
    EXPECT_EQ(artist->text(), QStringLiteral("作曲者"));
    EXPECT_TRUE(dialog.isVisible());
}

}  // namespace

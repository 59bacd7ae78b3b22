// SPDX-License-Identifier: MIT
// The four text tools' dialogs over a list: their previews, their errors and what "適用" sets.
#include "text_tools.h"
#include "dialog_test_util.h"
#include "list_history.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeView>

#include <memory>

namespace {

// The tests drive each text tool through its widgets, found by object name, over a fresh list of
// four rows whose last one has no values. A test constructs a dialog with the model, the selected
// rows and its starting values, sets its boxes, reads the preview back as joined lines and then
// clicks the apply button. The model is read afterwards to see which values and checks really
// changed. The list lives in the fixture and the dialogs hold a pointer to its model, so each
// dialog is a local that ends before the list does.
class TextToolsTest : public ::testing::Test {
  protected:
    std::unique_ptr<TestList> list;

    void SetUp() override {
        list = std::make_unique<TestList>(std::vector<FileRow>{
            MakeRow("/m/01.s98", "UTF-8", {"Stage 1", "", "Ys", "1987"}),
            MakeRow("/m/02.s98", "UTF-8", {"ｿｰｻﾘｱﾝ　ＰＣ－９８", "", "Sorcerian", "1987"}),
            MakeRow("/m/03.s98", "UTF-8", {"stage 2", "", "Ys", ""}), MakeRow("/m/04.s98")});
    }

    template <class T>
    static T *child(QWidget *dialog, const char *name) {
        // The check is an EXPECT because an ASSERT returns without a value and so works only in
        // void functions. The name in the message tells which widget was missing.
        T *widget = dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // The preview's lines: "file|field|before|after".
    static QStringList Preview(TextToolDialog &dialog) {
        // The preview follows typing only after a pause, so it is brought up to date here;
        // otherwise the lines could belong to the texts before the last change.
        dialog.UpdatePreview();
        const QAbstractItemModel *model = child<QTreeView>(&dialog, "LV_Preview")->model();
        QStringList lines;
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < 4; ++column)
                cells << model->index(row, column).data().toString();
            lines << cells.join(QLatin1Char('|'));
        }
        return lines;
    }
    static QString Summary(QWidget *dialog) { return child<QLabel>(dialog, "L_Summary")->text(); }
    QString Title(int row) const { return list->model.tag(row).values[0]; }
};

TEST_F(TextToolsTest, ReplacePreviewsOnlyWhatChangesAndAppliesOneStep) {
    ListHistory history(&list->model, nullptr);
    TextToolValues last;
    // Field 0 is the title, so the game names and years take no part in this replacement.
    last.replaceField = 0;
    TNOKU_REPLACE dialog(nullptr, &list->model, {0, 1, 2, 3}, last);
    child<QLineEdit>(&dialog, "E_Find")->setText(QStringLiteral("stage (\\d)"));
    // "$1" stands for the first group and "$$" for one dollar sign: "stage 2" captures "2" and
    // becomes "Area 2$".
    child<QLineEdit>(&dialog, "E_With")->setText(QStringLiteral("Area $1$$"));
    EXPECT_EQ(Preview(dialog), QStringList{}) << "plain text: no match";
    child<QCheckBox>(&dialog, "CB_Regex")->setChecked(true);
    // Case still counts here, so "Stage 1" in the first row does not match and only the third row
    // is listed.
    EXPECT_EQ(Preview(dialog), QStringList{"03.s98|曲名|stage 2|Area 2$"});
    child<QCheckBox>(&dialog, "CB_IgnoreCase")->setChecked(true);
    EXPECT_EQ(Preview(dialog),
              (QStringList{"01.s98|曲名|Stage 1|Area 1$", "03.s98|曲名|stage 2|Area 2$"}));
    EXPECT_EQ(Summary(&dialog), QStringLiteral("変更 2 件 / 4 件"));

    // An invalid expression says why under the boxes and applies nothing.
    child<QLineEdit>(&dialog, "E_Find")->setText(QStringLiteral("stage (\\d"));
    EXPECT_EQ(Preview(dialog), QStringList{});
    QLabel *error = child<QLabel>(&dialog, "L_Error");
    EXPECT_FALSE(error->isHidden());
    // The expression "stage (\d" has nine characters, so position 9 is its end, where the closing
    // parenthesis was expected.
    EXPECT_EQ(error->text(),
              QStringLiteral("正規表現の誤り: missing closing parenthesis (位置 9)"));
    EXPECT_FALSE(child<QPushButton>(&dialog, "B_Apply")->isEnabled());

    child<QLineEdit>(&dialog, "E_Find")->setText(QStringLiteral("stage (\\d)"));
    dialog.UpdatePreview();  // as the typing pause does
    {
        // The step must be closed before Undo is called, hence the block: what the click changes
        // in several rows is gathered into one step.
        ListStep step(&history);
        child<QPushButton>(&dialog, "B_Apply")->click();
    }
    EXPECT_EQ(dialog.changedRows(), 2);
    EXPECT_EQ(Title(0), QStringLiteral("Area 1$"));
    EXPECT_EQ(Title(2), QStringLiteral("Area 2$"));
    // Only the rows that changed are checked.
    EXPECT_TRUE(list->model.isChecked(0));
    EXPECT_FALSE(list->model.isChecked(1));
    EXPECT_TRUE(list->model.isChecked(2));
    EXPECT_FALSE(list->model.isChecked(3));
    // One Undo brings back both titles and takes the checks away again. That nothing is left to
    // undo afterwards shows that the apply made a single step.
    history.Undo();
    EXPECT_EQ(Title(0), QStringLiteral("Stage 1"));
    EXPECT_EQ(Title(2), QStringLiteral("stage 2"));
    EXPECT_FALSE(list->model.isChecked(0));
    EXPECT_FALSE(history.CanUndo());

    TextToolValues kept;
    // The values are read back from the dialog into a fresh object, so what is found there came
    // from the boxes and not from `last`.
    dialog.KeepValues(kept);
    EXPECT_EQ(kept.replaceFind, QStringLiteral("stage (\\d)"));
    EXPECT_TRUE(kept.replaceRegex && kept.replaceIgnoreCase);
}

// An expression that backtracks beyond the library's limit stops the preview at its first
// such value, says so, and applies nothing.
TEST_F(TextToolsTest, ReplaceThatCannotMatchStopsAndAppliesNothing) {
    RowTag tag = list->model.tag(1);
    // Forty "a" followed by "b" can be split between the nested repeats of "(a+)+$" in 2^39 ways,
    // and none reaches the end of the text, so the matcher gives up at its limit.
    tag.values[5] = QString(40, QLatin1Char('a')) + QLatin1Char('b');
    list->model.setTag(1, tag);
    TextToolValues last;
    last.replaceRegex = true;
    TNOKU_REPLACE dialog(nullptr, &list->model, {0, 1, 2, 3}, last);
    child<QLineEdit>(&dialog, "E_Find")->setText(QStringLiteral("(a+)+$|Stage"));
    child<QLineEdit>(&dialog, "E_With")->setText(QStringLiteral("x"));
    EXPECT_EQ(Preview(dialog), QStringList{});
    EXPECT_EQ(child<QLabel>(&dialog, "L_Error")->text(),
              QStringLiteral("適用できません: match limit exceeded"));
    EXPECT_FALSE(child<QPushButton>(&dialog, "B_Apply")->isEnabled());
    // The first row's title holds "Stage", which the other alternative matches, and the row stands
    // before the failing one. It must keep its title all the same.
    EXPECT_EQ(Title(0), QStringLiteral("Stage 1"));
}

TEST_F(TextToolsTest, FormatNumbersTheRowsInTheirOrderAndRefusesUnknownTokens) {
    TextToolValues last;
    last.formatField = 5;
    last.formatPattern = QStringLiteral("%game% (%year%)");
    // The rows in shown order: the third row first.
    TNOKU_FORMAT dialog(nullptr, &list->model, {2, 0}, last);
    // The third row has no year, so its token gives an empty text and the parentheses around it
    // stay: "Ys ()".
    EXPECT_EQ(Preview(dialog),
              (QStringList{"03.s98|コメント||Ys ()", "01.s98|コメント||Ys (1987)"}));
    child<QComboBox>(&dialog, "CB_Field")->setCurrentIndex(0);
    child<QLineEdit>(&dialog, "E_Pattern")->setText(QStringLiteral("%02n% %title%"));
    // Numbers follow the order of the selection and not the rows' places in the list. Counting
    // from 9, the third row gets 9, padded to "09" by "%02n%", and the first row gets 10, which
    // already fills two digits.
    child<QSpinBox>(&dialog, "SE_Start")->setValue(9);
    EXPECT_EQ(Preview(dialog),
              (QStringList{"03.s98|曲名|stage 2|09 stage 2", "01.s98|曲名|Stage 1|10 Stage 1"}));
    child<QLineEdit>(&dialog, "E_Pattern")->setText(QStringLiteral("%track%"));
    EXPECT_EQ(Preview(dialog), QStringList{});
    // Only the token is looked for in the message, so its wording may change without breaking this
    // test.
    EXPECT_TRUE(child<QLabel>(&dialog, "L_Error")->text().contains(QStringLiteral("%track%")));
    EXPECT_FALSE(child<QPushButton>(&dialog, "B_Apply")->isEnabled());
}

TEST_F(TextToolsTest, TidyWidensKanaNarrowsLettersAndChangesCase) {
    TextToolValues last;
    last.tidyField = TagTextFieldCount;  // all fields
    TNOKU_TIDY dialog(nullptr, &list->model, {0, 1, 2, 3}, last);
    // No conversion is chosen yet, so no value would change and there is nothing to apply.
    EXPECT_EQ(Preview(dialog), QStringList{});
    EXPECT_FALSE(child<QPushButton>(&dialog, "B_Apply")->isEnabled());
    child<QCheckBox>(&dialog, "CB_NarrowAlnum")->setChecked(true);
    child<QCheckBox>(&dialog, "CB_WideKana")->setChecked(true);
    child<QRadioButton>(&dialog, "RB_Case3")->setChecked(true);
    // The half-width kana widen while the full-width space, letters, sign and digits narrow, all
    // in one value. The case choice raises the "s" of "stage 2" but leaves "PC" in capitals. The
    // first row is already in this form and so is not listed.
    EXPECT_EQ(Preview(dialog), (QStringList{"02.s98|曲名|ｿｰｻﾘｱﾝ　ＰＣ－９８|ソーサリアン PC-98",
                                            "03.s98|曲名|stage 2|Stage 2"}));
    child<QPushButton>(&dialog, "B_Apply")->click();
    EXPECT_EQ(Title(1), QStringLiteral("ソーサリアン PC-98"));
    EXPECT_EQ(Title(2), QStringLiteral("Stage 2"));
}

TEST_F(TextToolsTest, PasteSetsLineKOnRowKAndSaysWhenTheCountsDiffer) {
    // The clipboard of several lines fills the box; "↵" in a line is a line break.
    TNOKU_PASTELIST dialog(nullptr, &list->model, {0, 1, 2}, 2,
                           QStringLiteral("Opening\r\nField↵Map\r\n"));
    // The text box keeps its lines apart with "\n" alone, so the carriage returns are taken out of
    // the expected text too.
    EXPECT_EQ(child<QPlainTextEdit>(&dialog, "M_Lines")->toPlainText(),
              QStringLiteral("Opening\r\nField↵Map\r\n").remove(QLatin1Char('\r')));
    EXPECT_EQ(Preview(dialog),
              (QStringList{"01.s98|ゲーム名|Ys|Opening", "02.s98|ゲーム名|Sorcerian|Field↵Map"}));
    // The line break at the end starts no third line: two lines meet three rows, and the third row
    // is left alone.
    EXPECT_EQ(Summary(&dialog),
              QStringLiteral("2 行 / 3 件（行のある 2 件だけを設定します）　変更 2 件"));
    child<QPushButton>(&dialog, "B_Apply")->click();
    // The preview shows "↵" within one line, but the value that is set holds a real line break.
    EXPECT_EQ(list->model.tag(1).values[2], QStringLiteral("Field\nMap"));
    EXPECT_EQ(list->model.tag(2).values[2], QStringLiteral("Ys"));
    EXPECT_EQ(dialog.field(), 2);

    // One line is no list: the box starts empty.
    TNOKU_PASTELIST one(nullptr, &list->model, {0, 1}, 0, QStringLiteral("one line\n"));
    // The break after the single line does not make it a list, so this text is not taken over
    // either.
    EXPECT_EQ(child<QPlainTextEdit>(&one, "M_Lines")->toPlainText(), QString());
    EXPECT_FALSE(child<QPushButton>(&one, "B_Apply")->isEnabled());
}

}  // namespace

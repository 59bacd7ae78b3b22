// SPDX-License-Identifier: MIT
// Finding and editing many rows in the main window: the filter, the columns, copying tags
// between rows, editing in the cell and editing the selected rows at once.
#include "filelist_model.h"
#include "ini_file.h"
#include "main_window.h"
#include "s98_fixture.h"
#include "window_fixture.h"
#include "window_parts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace {

// Answers every message box with its first button (Yes or OK), keeping its text, and runs
// `onDialog` on each other modal dialog; a dialog left open is rejected.
class ModalDriver {
  public:
    explicit ModalDriver(std::function<void(QDialog *)> onDialog = {})
        : onDialog_(std::move(onDialog)) {
        QObject::connect(&boxTimer_, &QTimer::timeout, [this] { AnswerBox(); });
        QObject::connect(&dialogTimer_, &QTimer::timeout, [this] { DriveDialog(); });
        boxTimer_.start(2);
        dialogTimer_.start(5);
    }
    QStringList boxes;

  private:
    void AnswerBox() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        boxes << box->text();
        QAbstractButton *button = box->button(answer);
        (button ? button : box->buttons().value(0))->click();
    }
    void DriveDialog() {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || qobject_cast<QMessageBox *>(dialog) ||
            driven_.contains(dialog))
            return;
        driven_.insert(dialog);
        if (onDialog_)
            onDialog_(dialog);
        if (dialog->isVisible())
            dialog->reject();
    }

  public:
    QMessageBox::StandardButton answer = QMessageBox::Yes;

  private:
    std::function<void(QDialog *)> onDialog_;
    QSet<QDialog *> driven_;
    QTimer boxTimer_, dialogTimer_;
};

class ManyRowsTest : public WindowTest {
  protected:
    // Closes the window as the user does (its settings are saved) and opens a new one.
    void Restart() {
        ModalDriver driver;
        driver.answer = QMessageBox::No;
        Window().close();
        window_.reset();
        Window();
    }
    QTreeView *List() { return ListViewOf(Window()); }
    QLineEdit *FilterBox() { return FindPart<QLineEdit>(Window(), "E_Filter"); }
    // Lists files `name`.s98 with a UTF-8 tag of title and game.
    void List(const std::vector<std::array<std::string, 3>> &files) {
        for (const auto &[name, title, game] : files) {
            FixtureTag tag{true, {{"title", title}, {"game", game}}};
            const QString path = Path(QString::fromStdString(name) + ".s98");
            WriteBytes(path, MakeS98(&tag));
            Window().AddPath(path);
        }
    }
    void ListFour() {
        List({{"a", "Opening", "Ys"},
              {"b", "Field", "Sorcerian"},
              {"c", "Ending", "Ys"},
              {"d", "Boss", "Sorcerian"}});
    }
    QList<int> Shown() {
        QList<int> rows;
        for (int row = 0; row < Rows().count(); ++row)
            if (!List()->isRowHidden(row, {}))
                rows << row;
        return rows;
    }
    QList<bool> Checks() {
        QList<bool> checks;
        for (int row = 0; row < Rows().count(); ++row)
            checks << Rows().isChecked(row);
        return checks;
    }
    QList<int> Selected() {
        QList<int> rows;
        for (const QModelIndex &index : List()->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    void Select(QList<int> rows, int current) {
        QItemSelectionModel *selection = List()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(Rows().index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->setCurrentIndex(Rows().index(current, 0), QItemSelectionModel::NoUpdate);
    }
    QString Value(int row, int field) {
        return Rows().subItem(row, FileRow::FirstValueSubItem + field);
    }
    QString Status() {
        QApplication::processEvents();  // the counts are refreshed once per turn of the loop
        return FindPart<QLabel>(Window(), "L_Count")->text();
    }
    void Activate() {
        Window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    }
    void Run(const char *action, std::function<void(QDialog *)> onDialog = {}) {
        ModalDriver driver(std::move(onDialog));
        Action(Window(), action)->trigger();
    }
};

// ---- The filter ----

// Under a filter every command sees only the shown rows; the close question counts every
// checked row, and the status bar tells both numbers.
TEST_F(ManyRowsTest, CommandsUnderTheFilterActOnShownRowsOnly) {
    ListFour();
    Rows().setChecked(1, true);  // b, hidden below
    // In one column: the random name of the test's folder, in every row's path, may hold "ys".
    FilterBox()->setText(QStringLiteral("game:ys"));
    EXPECT_EQ(Shown(), (QList<int>{0, 2}));
    EXPECT_EQ(Status(), QStringLiteral("表示 2 / 全 4 ファイル / チェック 1"));

    Run("S_CheckAll");
    EXPECT_EQ(Checks(), (QList<bool>{true, true, true, false}));
    Run("S_ReverseCheckAll");
    EXPECT_EQ(Checks(), (QList<bool>{false, true, false, false}));
    Run("S_CheckAll");
    EXPECT_EQ(Status(), QStringLiteral("表示 2 / 全 4 ファイル / チェック 3"));

    Run("S_SelectAll");
    EXPECT_EQ(Selected(), (QList<int>{0, 2}));

    // The export writes the shown rows only.
    csvAnswer_ = Path("out.csv");
    Run("S_ExportCsv");
    QFile csv(csvAnswer_);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray text = csv.readAll();
    EXPECT_TRUE(text.contains("a.s98") && text.contains("c.s98"));
    EXPECT_FALSE(text.contains("b.s98") || text.contains("d.s98"));

    // The fill from the first row fills the shown rows.
    Run("S_S98Fill", [](QDialog *dialog) {
        dialog->findChild<QWidget *>(QStringLiteral("RG_Select"))->setProperty("itemIndex", 2);
        dialog->findChild<QLineEdit *>(QStringLiteral("E_Text"))->setText(QStringLiteral("T"));
        dialog->findChild<QPushButton *>(QStringLiteral("B_Write"))->click();
    });
    EXPECT_EQ(Value(0, 0), QStringLiteral("T"));
    EXPECT_EQ(Value(1, 0), QStringLiteral("Field"));
    EXPECT_EQ(Value(3, 0), QStringLiteral("Boss"));

    // A row that stops matching leaves the list and the selection.
    Select({0, 2}, 0);
    Rows().setTagValue(0, 2, QStringLiteral("Other"));
    EXPECT_EQ(Shown(), (QList<int>{2}));
    EXPECT_EQ(Selected(), (QList<int>{2}));
    EXPECT_EQ(List()->currentIndex().row(), 2);

    ModalDriver driver;
    driver.answer = QMessageBox::Cancel;
    Window().close();
    ASSERT_EQ(driver.boxes.size(), 1);
    EXPECT_TRUE(driver.boxes[0].contains(QStringLiteral("3 件"))) << driver.boxes[0].toStdString();

    FilterBox()->clear();
    EXPECT_EQ(Shown(), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(Status(), QStringLiteral("4 ファイル / チェック 3"));
}

// Sorting under the filter keeps the list hiding the same rows, now in their new places, and
// a deletion undone brings its rows back hidden or shown as the filter says.
TEST_F(ManyRowsTest, TheListHidesTheFiltersRowsAfterSortAndUndo) {
    ListFour();
    FilterBox()->setText(QStringLiteral("game:ys"));
    List()->header()->setSortIndicator(ValueColumn(0), Qt::AscendingOrder);  // by title
    ASSERT_EQ(Value(0, 0), QStringLiteral("Boss"));
    EXPECT_EQ(Shown(), (QList<int>{1, 3}));  // Ending and Opening
    FilterBox()->clear();
    Select({0, 1}, 0);
    Run("S_Delete");
    FilterBox()->setText(QStringLiteral("game:ys"));
    EXPECT_EQ(Shown(), (QList<int>{1}));  // Opening
    Run("S_Undo");
    EXPECT_EQ(Rows().count(), 4);
    EXPECT_EQ(Shown(), (QList<int>{1, 3}));
    EXPECT_EQ(Status(), QStringLiteral("表示 2 / 全 4 ファイル / チェック 0"));
}

// F3 and Ctrl+L go to the box, Esc in it empties it and gives the list the focus; the text is
// kept over a restart and filters the rows loaded then.
TEST_F(ManyRowsTest, FilterBoxKeysAndRestart) {
    ListFour();
    Activate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == List(); }));
    for (QKeySequence key : {QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_L)}) {
        List()->setFocus();
        QTest::keySequence(List(), key);
        EXPECT_EQ(QApplication::focusWidget(), FilterBox()) << key.toString().toStdString();
    }
    QTest::keyClicks(FilterBox(), QStringLiteral("sorc"));
    EXPECT_EQ(Shown(), (QList<int>{1, 3}));
    // Enter goes to the list (and opens no dialog), keeping the text.
    {
        QStringList dialogs;
        ModalDriver driver([&](QDialog *dialog) { dialogs << dialog->windowTitle(); });
        QTest::keyClick(FilterBox(), Qt::Key_Return);
        QTest::qWait(20);
        EXPECT_TRUE(dialogs.isEmpty());
    }
    EXPECT_EQ(QApplication::focusWidget(), List());
    EXPECT_EQ(FilterBox()->text(), QStringLiteral("sorc"));
    QTest::keySequence(List(), QKeySequence(Qt::Key_F3));
    QTest::keyClick(FilterBox(), Qt::Key_Escape);
    EXPECT_TRUE(FilterBox()->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), List());
    EXPECT_EQ(Shown(), (QList<int>{0, 1, 2, 3}));

    FilterBox()->setText(QStringLiteral("-game:ys"));
    Restart();
    EXPECT_EQ(FilterBox()->text(), QStringLiteral("-game:ys"));
    ListFour();
    EXPECT_EQ(Shown(), (QList<int>{1, 3}));
}

// ---- Columns ----

TEST_F(ManyRowsTest, ColumnOrderAndVisibilitySurviveARestart) {
    QHeaderView *header = List()->header();
    // 演奏時間 and ループ come before フルパス.
    EXPECT_EQ(header->visualIndex(13), 12);
    EXPECT_EQ(header->visualIndex(14), 13);
    EXPECT_EQ(header->visualIndex(12), 14);

    header->moveSection(header->visualIndex(5), 0);  // ゲーム名 first
    List()->setColumnWidth(8, 77);
    Action(Window(), "S_Column8")->trigger();  // コメント hidden
    EXPECT_TRUE(header->isSectionHidden(8));
    Restart();
    header = List()->header();
    EXPECT_EQ(header->logicalIndex(0), 5);
    EXPECT_TRUE(header->isSectionHidden(8));
    const IniFile ini = *IniFile::Load(Path("NOKU.ini"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("ColumnOrder"), {}),
              QStringLiteral("5,0,1,2,3,4,6,7,8,9,10,11,13,14,12"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("ColumnHidden"), {}),
              QStringLiteral("8"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Column8"), 0), 77);

    Action(Window(), "S_Column8")->trigger();
    EXPECT_FALSE(header->isSectionHidden(8));
    EXPECT_EQ(List()->columnWidth(8), 77);

    Action(Window(), "S_ResetColumns")->trigger();
    for (int column = 0; column < 15; ++column)
        EXPECT_FALSE(header->isSectionHidden(column));
    EXPECT_EQ(header->logicalIndex(0), 0);
    EXPECT_EQ(header->visualIndex(12), 14);
    EXPECT_EQ(List()->columnWidth(8), 80);
}

// A settings file whose order is not every column once keeps the designed order.
TEST_F(ManyRowsTest, BrokenColumnOrderGivesTheDesignedOne) {
    IniFile ini = *IniFile::Load(Path("NOKU.ini"));
    ini.WriteString(QStringLiteral("Main"), QStringLiteral("ColumnOrder"),
                    QStringLiteral("1,1,2,3,4,5,6,7,8,9,10,11,12,13,14"));
    ini.WriteString(QStringLiteral("Main"), QStringLiteral("ColumnHidden"),
                    QStringLiteral("0,1,2,3,4,5,6,7,8,9,10,11,12,13,14"));
    ASSERT_TRUE(ini.Save(Path("NOKU.ini")));
    QHeaderView *header = List()->header();
    EXPECT_EQ(header->logicalIndex(0), 0);
    EXPECT_EQ(header->visualIndex(12), 14);
    EXPECT_EQ(header->hiddenSectionCount(), 0);
}

// ---- Copying tags ----

TEST_F(ManyRowsTest, CopyAndPasteTags) {
    ListFour();
    Select({0}, 0);
    Run("S_CopyTag");
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, QStringLiteral("Opening\t\tYs\t\t\t\t\t\t\tUTF-8"));

    Select({1, 3}, 1);
    Rows().setChecked(3, true);
    Run("S_PasteTag");
    for (int row : {1, 3}) {
        EXPECT_EQ(Value(row, 0), QStringLiteral("Opening"));
        EXPECT_EQ(Value(row, 2), QStringLiteral("Ys"));
    }
    EXPECT_EQ(Checks(), (QList<bool>{false, true, false, true}));
    Run("S_Undo");
    EXPECT_EQ(Value(1, 0), QStringLiteral("Field"));
    EXPECT_EQ(Value(3, 0), QStringLiteral("Boss"));
    EXPECT_EQ(Checks(), (QList<bool>{false, false, false, true}));

    // Text from another program: nine values, a line break as "↵", an ANSI character set.
    QGuiApplication::clipboard()->setText(
        QStringLiteral("T\tA\tG\t1990\tRPG\tone↵two\tC\tS\tPC-88\tANSI\r\n"));
    Select({2}, 2);
    Run("S_PasteTag");
    EXPECT_EQ(Rows().tag(2).values[5], QStringLiteral("one\ntwo"));
    EXPECT_EQ(Value(2, 8), QStringLiteral("PC-88"));
    EXPECT_EQ(Rows().subItem(2, 1), QStringLiteral("ANSI"));

    // Text that is not a tag changes nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("just words"));
    Run("S_PasteTag");
    EXPECT_EQ(Value(2, 0), QStringLiteral("T"));
}

// ---- Editing in the cell ----

TEST_F(ManyRowsTest, EditingInTheCell) {
    ListFour();
    for (int column = 0; column < FileListModel::ColumnCount; ++column)
        EXPECT_EQ(bool(Rows().flags(Rows().index(0, column)) & Qt::ItemIsEditable),
                  column >= 3 && column <= 11)
            << column;

    Activate();
    Select({1}, 1);
    List()->setFocus();
    QStringList dialogs;
    ModalDriver driver([&](QDialog *dialog) { dialogs << dialog->metaObject()->className(); });
    // F2 on the file name edits the first value column, 曲名.
    QTest::keyClick(List(), Qt::Key_F2);
    auto *box = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(List()->currentIndex().column(), 3);
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("Town"));
    // Tab applies and edits アーティスト.
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(Value(1, 0), QStringLiteral("Town"));
    EXPECT_TRUE(Rows().isChecked(1));
    EXPECT_EQ(List()->currentIndex().column(), 4);
    box = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(box, nullptr);
    // Esc cancels.
    QTest::keyClicks(box, QStringLiteral("nobody"));
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(Value(1, 1), QString());
    // Enter applies, and opens no dialog.
    QTest::keyClick(List(), Qt::Key_F2);
    box = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(box, nullptr);
    QTest::keyClicks(box, QStringLiteral("Koshiro"));
    QTest::keyClick(box, Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_EQ(Value(1, 1), QStringLiteral("Koshiro"));
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(',').toStdString();

    // Each apply is one step.
    Run("S_Undo");
    EXPECT_EQ(Value(1, 1), QString());
    EXPECT_EQ(Value(1, 0), QStringLiteral("Town"));
    Run("S_Undo");
    EXPECT_EQ(Value(1, 0), QStringLiteral("Field"));
    EXPECT_FALSE(Rows().isChecked(1));
}

// ---- Editing the selected rows at once ----

TEST_F(ManyRowsTest, EditingSeveralRowsAppliesOnlyEditedFields) {
    ListFour();
    Rows().setTagValue(0, 1, QStringLiteral("Koshiro"));
    Rows().setTagValue(2, 1, QStringLiteral("Koshiro"));
    Select({0, 2, 3}, 0);
    QString caption;
    Run("S_S98Edit", [&](QDialog *dialog) {
        caption = dialog->windowTitle();
        auto box = [&](int field) {
            return dialog->findChild<QLineEdit *>(QStringLiteral("E_Field%1").arg(field));
        };
        EXPECT_EQ(box(0)->text(), QString());
        EXPECT_EQ(box(0)->placeholderText(), QStringLiteral("<複数の値>"));
        EXPECT_EQ(box(3)->text(), QString());  // empty on every row: shared
        EXPECT_TRUE(box(3)->placeholderText().isEmpty());
        // アーティスト edited; ゲーム名 edited to empty; 曲名 left alone.
        QTest::keyClicks(box(1), QStringLiteral("Falcom"));
        QTest::keyClick(box(2), Qt::Key_X);
        QTest::keyClick(box(2), Qt::Key_Backspace);
        EXPECT_TRUE(box(2)->placeholderText().isEmpty());  // it no longer stands for the rows'
        dialog->findChild<QPushButton *>(QStringLiteral("B_Write"))->click();
    });
    EXPECT_EQ(caption, QStringLiteral("3 行を編集"));
    const QStringList titles{Value(0, 0), Value(1, 0), Value(2, 0), Value(3, 0)};
    EXPECT_EQ(titles, (QStringList{"Opening", "Field", "Ending", "Boss"}));
    for (int row : {0, 2, 3}) {
        EXPECT_EQ(Value(row, 1), QStringLiteral("Falcom")) << row;
        EXPECT_EQ(Value(row, 2), QString()) << row;
    }
    EXPECT_EQ(Value(1, 2), QStringLiteral("Sorcerian"));
    EXPECT_EQ(Checks(), (QList<bool>{true, false, true, true}));

    Run("S_Undo");
    EXPECT_EQ(Value(0, 1), QStringLiteral("Koshiro"));
    EXPECT_EQ(Value(3, 2), QStringLiteral("Sorcerian"));
    EXPECT_EQ(Checks(), (QList<bool>{false, false, false, false}));

    // One row selected: the edit dialog of one row.
    Select({1}, 1);
    QString kind;
    Run("S_S98Edit", [&](QDialog *dialog) { kind = dialog->metaObject()->className(); });
    EXPECT_EQ(kind, QStringLiteral("TNOKU_EDIT"));
}

}  // namespace

// SPDX-License-Identifier: MIT
// Commands that change the list's rows, driven through the window's menu: which rows they
// check, and undoing and redoing them.
#include "filelist_model.h"
#include "main_window.h"
#include "name_from_tag.h"
#include "s98_fixture.h"
#include "tag_from_name.h"
#include "text_tools.h"
#include "window_fixture.h"
#include "window_parts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace {

// Answers every message box with Yes (or its first button) and runs `onDialog` on each other
// modal dialog that comes up; a dialog left open is rejected, so a test never hangs.
class ModalDriver {
  public:
    // The timers fire only while an event loop runs, which is the case inside a modal dialog's
    // exec(). The driver must therefore exist before the command is triggered and live until it
    // returns. The timers are members, so they stop with it.
    explicit ModalDriver(std::function<void(QDialog *)> onDialog = {})
        : onDialog_(std::move(onDialog)) {
        // Two timers: a box that a dialog's button brings up is answered while the dialog's
        // handler waits for it.
        QObject::connect(&boxTimer_, &QTimer::timeout, [this] { AnswerBox(); });
        // Qt holds back a timer's next timeout while its last one is still being handled.
        // DriveDialog stays inside onDialog_ while a box is open, so it could not answer that box
        // itself.
        QObject::connect(&dialogTimer_, &QTimer::timeout, [this] { DriveDialog(); });
        boxTimer_.start(2);
        dialogTimer_.start(5);
    }
    QStringList boxes;  // the texts of the boxes answered

  private:
    void AnswerBox() {
        // The cast gives null both when no modal widget is up and when the modal widget is some
        // other dialog, which is left to DriveDialog.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        boxes << box->text();
        QAbstractButton *yes = box->button(QMessageBox::Yes);
        (yes ? yes : box->buttons().value(0))->click();
    }
    void DriveDialog() {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || qobject_cast<QMessageBox *>(dialog) ||
            driven_.contains(dialog))
            return;
        // Noted before the handler runs: the handler may let events through, and the dialog must
        // not be driven a second time from there.
        driven_.insert(dialog);
        if (onDialog_)
            onDialog_(dialog);
        // A handler that clicked an apply button may have closed the dialog already; rejecting is
        // for one still open.
        if (dialog->isVisible())
            dialog->reject();
    }
    std::function<void(QDialog *)> onDialog_;
    QSet<QDialog *> driven_;
    QTimer boxTimer_, dialogTimer_;
};

// Finds a descendant by object name, at any depth. A missing one is reported with its name, so a
// renamed control shows up in the test's output.
template <class T>
T *Child(QWidget *parent, const char *name) {
    T *child = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// click() runs the connected slots before it returns, so the dialog has finished with the button,
// and with any box it brought up, when the next line runs. On a disabled button it does nothing.
void Click(QWidget *dialog, const char *button) {
    Child<QPushButton>(dialog, button)->click();
}

class ListChangesTest : public WindowTest {
  public:
    using WindowTest::csvAnswer_;
    using WindowTest::Path;
    using WindowTest::Rows;
    using WindowTest::Window;
    // Lists files named `name`.s98 with a UTF-8 tag holding `title`.
    void List(const std::vector<std::pair<std::string, std::string>> &files) {
        for (const auto &[name, title] : files) {
            FixtureTag tag{true, {{"title", title}}};
            const QString path = Path(QString::fromStdString(name) + ".s98");
            WriteBytes(path, MakeS98(&tag));
            Window().AddPath(path);
        }
    }
    QList<bool> Checks() {
        QList<bool> checks;
        for (int row = 0; row < Rows().count(); ++row)
            checks << Rows().isChecked(row);
        return checks;
    }
    QStringList Titles() {
        QStringList titles;
        for (int row = 0; row < Rows().count(); ++row)
            titles << Rows().subItem(row, FileRow::FirstValueSubItem);
        return titles;
    }
    void SelectAll() { ListViewOf(Window())->selectAll(); }
    void Focus(int row) { ListViewOf(Window())->setCurrentIndex(Rows().index(row, 0)); }
    void Run(const char *action, std::function<void(QDialog *)> onDialog = {}) {
        ModalDriver driver(std::move(onDialog));
        Action(Window(), action)->trigger();
    }
    void FillTitle(const QString &text) {
        Run("S_S98Fill", [&](QDialog *dialog) {
            auto *select = Child<QWidget>(dialog, "RG_Select");
            select->setProperty("itemIndex", 2);  // the title
            Child<QLineEdit>(dialog, "E_Text")->setText(text);
            Click(dialog, "B_Write");
        });
    }

    // Everything a step restores: each row's name, tag, values and check in list order, the
    // selected rows and the current row.
    struct State {
        std::vector<QStringList> rows;
        QList<int> selected;
        int current = -1;
        // The compiler also derives != from this, which the undo test uses to see that a step
        // changed something.
        bool operator==(const State &) const = default;
    };
    State Now() {
        State state;
        for (int row = 0; row < Rows().count(); ++row) {
            const FileRow &r = Rows().row(row);
            QStringList texts{r.caption, r.checked ? "checked" : ""};
            for (int sub = 0; sub < FileRow::PathSubItem; ++sub)
                texts << Rows().subItem(row, sub);
            state.rows.push_back(texts);
        }
        for (const QModelIndex &index : ListViewOf(Window())->selectionModel()->selectedRows())
            state.selected << index.row();
        std::sort(state.selected.begin(), state.selected.end());
        state.current = ListViewOf(Window())->currentIndex().row();
        return state;
    }
};

// Each command checks only the rows whose tag it really changed, and leaves a check set by
// hand alone. The list: a.s98 "a", b.s98 "b", c.s98 "X", d.s98 "X", the last checked by hand.
TEST_F(ListChangesTest, CommandsCheckOnlyTheRowsTheyChanged) {
    // Each case starts from the same four rows with d checked by hand. The expected checks are
    // therefore the rows whose title changed, plus d.
    const struct {
        const char *command;
        std::function<void(ListChangesTest &)> run;
        QStringList titles;
        QList<bool> checks;
    } cases[] = {
        {"edit dialog: stepping down every row without typing",
         [](ListChangesTest &t) {
             // Four steps from the first of four rows: the last one has no row below to go to, and
             // it must not count as a change either.
             t.Focus(0);
             t.Run("S_S98Edit", [](QDialog *dialog) {
                 for (int i = 0; i < 4; ++i)
                     Click(dialog, "B_Down");
             });
         },
         {"a", "b", "X", "X"},
         {false, false, false, true}},
        {"edit dialog: applying without a change",
         [](ListChangesTest &t) {
             t.Focus(1);
             t.Run("S_S98Edit", [](QDialog *dialog) { Click(dialog, "B_Write"); });
         },
         {"a", "b", "X", "X"},
         {false, false, false, true}},
        {"edit dialog: a typed title, then a step",
         [](ListChangesTest &t) {
             // Stepping away applies what was typed, so row 1 goes from "b" to "B" and is checked
             // without a click on B_Write.
             t.Focus(1);
             t.Run("S_S98Edit", [](QDialog *dialog) {
                 Child<QLineEdit>(dialog, "E_S98_title")->setText("B");
                 Click(dialog, "B_Down");
             });
         },
         {"a", "B", "X", "X"},
         {false, true, false, true}},
        {"fill of a title some rows hold already",
         [](ListChangesTest &t) { t.FillTitle("X"); },
         {"X", "X", "X", "X"},
         {true, true, false, true}},
        {"tags from names",
         [](ListChangesTest &t) {
             // The names give a, b, c and d. Rows 0 and 1 hold those titles already, so c is the
             // one row that gains a check.
             t.SelectAll();
             t.Run("S_TagFromName", [](QDialog *dialog) {
                 Child<QLineEdit>(dialog, "E_Pattern")->setText("%title%");
                 // Called directly so that the preview matches the new pattern when B_Apply is
                 // clicked.
                 static_cast<TNOKU_TAGFROMNAME *>(dialog)->UpdatePreview();
                 Click(dialog, "B_Apply");
             });
         },
         {"a", "b", "c", "d"},
         {false, false, true, true}},
        {"CSV import",
         [](ListChangesTest &t) {
             t.csvAnswer_ = t.Path("tags.csv");
             // The paths are relative and lead to the files beside the CSV file. Rows a and b get
             // the value they have, c changes from X to Z, and d is not mentioned and stays as it
             // is.
             WriteBytes(t.csvAnswer_, "path,title\na.s98,a\nb.s98,b\nc.s98,Z\n");
             t.Run("S_ImportCsv");
         },
         {"a", "b", "Z", "X"},
         {false, false, true, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        // Drops the window of the case before, with its rows and its undo steps; List then writes
        // the files anew and builds another.
        window_.reset();
        List({{"a", "a"}, {"b", "b"}, {"c", "X"}, {"d", "X"}});
        Rows().setChecked(3, true);
        c.run(*this);
        EXPECT_EQ(Titles(), c.titles);
        EXPECT_EQ(Checks(), c.checks);
    }
}

// Each kind of step: undo brings back the list as it was before the command, redo as it was
// after, the selection and the current row included.
TEST_F(ListChangesTest, UndoAndRedoRestoreEachKindOfStep) {
    const struct {
        const char *command;
        std::function<void(ListChangesTest &)> run;
    } cases[] = {
        {"fill", [](ListChangesTest &t) { t.FillTitle("X"); }},
        {"edit dialog apply (of the two selected rows)",
         [](ListChangesTest &t) {
             t.Run("S_S98Edit", [](QDialog *dialog) {
                 // Key presses make the line edit emit textEdited, which setText() does not, so
                 // the field counts as typed by the user.
                 QTest::keyClicks(Child<QLineEdit>(dialog, "E_Field0"), "new");
                 QTest::keyClicks(Child<QLineEdit>(dialog, "E_Field1"), "someone");
                 Click(dialog, "B_Write");
             });
         }},
        {"tags from names",
         [](ListChangesTest &t) {
             t.Run("S_TagFromName", [](QDialog *dialog) {
                 Child<QLineEdit>(dialog, "E_Pattern")->setText("%title%");
                 static_cast<TNOKU_TAGFROMNAME *>(dialog)->UpdatePreview();
                 Click(dialog, "B_Apply");
             });
         }},
        {"CSV import that lists a new file",
         [](ListChangesTest &t) {
             // This file is on disk but not in the list, so the import has to add a row as well as
             // change one. Undo must take that row away again.
             FixtureTag tag{true, {{"title", "e"}}};
             WriteBytes(t.Path("e.s98"), MakeS98(&tag));
             t.csvAnswer_ = t.Path("tags.csv");
             WriteBytes(t.csvAnswer_, "path,title\nc.s98,Z\ne.s98,E\n");
             t.Run("S_ImportCsv");
         }},
        {"reload",
         [](ListChangesTest &t) {
             // These two calls go straight to the model and make no undo step. The reload then
             // throws the edit away, so its undo has to bring back "edited", not the "b" first
             // loaded.
             t.Rows().setTagValue(1, 0, "edited");
             t.Rows().setChecked(1, true);
             t.Run("S_Reload");
         }},
        {"removing rows", [](ListChangesTest &t) { t.Run("S_Delete"); }},
        {"clearing the list", [](ListChangesTest &t) { t.Run("S_DeleteAll"); }},
        {"checking all", [](ListChangesTest &t) { t.Run("S_CheckAll"); }},
        {"unchecking all", [](ListChangesTest &t) { t.Run("S_UnCheckAll"); }},
        {"inverting all checks", [](ListChangesTest &t) { t.Run("S_ReverseCheckAll"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        window_.reset();
        List({{"a", "a"}, {"b", "b"}, {"c", "X"}, {"d", "X"}});
        Rows().setChecked(3, true);
        Select({1, 3});
        Focus(1);
        // Focus has just reduced the selection to row 1, so both rows are selected again. The
        // current row stays 1.
        Select({1, 3});
        QAction *undo = Action(Window(), "S_Undo");
        QAction *redo = Action(Window(), "S_Redo");
        // Listing files and setting a check through the model leave nothing to undo, so the step
        // found later is the command's own.
        EXPECT_FALSE(undo->isEnabled());
        c.run(*this);
        const State after = Now();
        // Changes made around the command (the reload's edit) are not part of its step.
        const bool hadEdit = Rows().count() > 1 && std::string(c.command) == "reload";
        ASSERT_TRUE(undo->isEnabled());
        EXPECT_FALSE(redo->isEnabled());
        undo->trigger();
        const State before = Now();
        // A step that restored nothing would pass the comparisons below, so the two states must
        // differ.
        EXPECT_NE(before, after);
        if (hadEdit) {
            EXPECT_EQ(Rows().subItem(1, 2), "edited");
        }
        EXPECT_EQ(before.selected, (QList<int>{1, 3}));
        EXPECT_EQ(before.current, 1);
        // One undo used up the whole history: a command that touches several rows is still one
        // step.
        EXPECT_FALSE(undo->isEnabled());
        ASSERT_TRUE(redo->isEnabled());
        redo->trigger();
        EXPECT_EQ(Now(), after);
        undo->trigger();
        EXPECT_EQ(Now(), before) << "a second undo gives the same list";
    }
}

// Undo changes only the list: after a write, the old values come back checked, and writing
// again puts them back into the file.
TEST_F(ListChangesTest, UndoAfterAWriteChecksTheRowSoTheFileCanBeRestored) {
    List({{"a", "old"}});
    Focus(0);
    Run("S_S98Edit", [](QDialog *dialog) {
        Child<QLineEdit>(dialog, "E_S98_title")->setText("new");
        Click(dialog, "B_Write");
    });
    // Writes the checked rows to their files and takes their checks off.
    Run("S_WriteCheckAll");
    ASSERT_FALSE(Rows().isChecked(0));
    ASSERT_NE(TagBlockOf(Path("a.s98")).find("title=new"), std::string::npos);

    // The file holds "new" now while the row goes back to "old". The check marks that difference,
    // and the next write picks the row up by it.
    Action(Window(), "S_Undo")->trigger();
    EXPECT_EQ(Rows().subItem(0, 2), "old");
    EXPECT_TRUE(Rows().isChecked(0));
    Run("S_WriteCheckAll");
    EXPECT_NE(TagBlockOf(Path("a.s98")).find("title=old"), std::string::npos);

    // The same the other way round: the file holds "old" again, so the row with "new" has to be
    // checked.
    Action(Window(), "S_Redo")->trigger();
    EXPECT_EQ(Rows().subItem(0, 2), "new");
    EXPECT_TRUE(Rows().isChecked(0));
}

// Renaming files is a step that only says it cannot be undone; steps before it still undo.
TEST_F(ListChangesTest, RenamesAreNotUndone) {
    List({{"a", "T"}});
    FillTitle("Song");
    SelectAll();
    Run("S_NameFromTag", [](QDialog *dialog) {
        Child<QLineEdit>(dialog, "E_Pattern")->setText("%title%");
        static_cast<TNOKU_NAMEFROMTAG *>(dialog)->UpdatePreview();
        Click(dialog, "B_Rename");
    });
    ASSERT_EQ(Rows().row(0).caption, "Song.s98");
    // The rename is the latest step. Undoing it shows the message and uses the step up, so the
    // next undo reaches the fill.
    Action(Window(), "S_Undo")->trigger();
    EXPECT_EQ(StatusBarOf(Window())->currentMessage(), "ファイル名の変更は元に戻せません");
    EXPECT_EQ(Rows().row(0).caption, "Song.s98");
    Action(Window(), "S_Undo")->trigger();
    EXPECT_EQ(Rows().subItem(0, 2), "T");
    EXPECT_EQ(Rows().subItem(0, FileRow::PathSubItem), Path("Song.s98"))
        << "the row keeps following its renamed file";
}

// A long list: a fill over every row and its undo, and a hundred steps kept.
TEST_F(ListChangesTest, ManyRowsAndManySteps) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 600; ++i)
        files.emplace_back(std::string("f").append(std::to_string(i)), std::to_string(i));
    List(files);
    // Taken before the fill and compared twice below, so both rounds of undoing must end at the
    // list as it was loaded.
    const State loaded = Now();
    FillTitle("same");
    EXPECT_EQ(Rows().subItem(599, 2), "same");
    Action(Window(), "S_Undo")->trigger();
    EXPECT_EQ(Now(), loaded);

    // Starting from unchecked rows and alternating check all with uncheck all makes each of the
    // hundred commands change the list, so each leaves a step.
    for (int i = 0; i < 100; ++i)
        Run(i % 2 ? "S_UnCheckAll" : "S_CheckAll");
    for (int i = 0; i < 100; ++i)
        Action(Window(), "S_Undo")->trigger();
    EXPECT_EQ(Now(), loaded);
    // The hundred commands also end with no row checked, as loaded. An enabled redo shows that the
    // undos really took place.
    EXPECT_TRUE(Action(Window(), "S_Redo")->isEnabled());
}

// The text tools in the edit menu work on the selected rows shown, in shown order, each apply
// one step; Ctrl+Shift+V with a list of several lines on the clipboard opens the paste dialog
// on the current column's field, and with one line still pastes a copied tag.
TEST_F(ListChangesTest, TextToolsApplyOneStepAndCtrlShiftVPastesAList) {
    List({{"a", "Stage 1"}, {"b", "Stage 2"}, {"c", "Ending"}});
    for (const auto &[name, text] : {std::pair{"S_Replace", "置換(&H)..."},
                                     {"S_Format", "書式で設定(&T)..."},
                                     {"S_Tidy", "文字を整える(&W)..."},
                                     {"S_PasteList", "一覧から貼り付け(&P)..."}})
        EXPECT_EQ(Action(Window(), name)->text(), QString::fromUtf8(text)) << name;
    EXPECT_EQ(Action(Window(), "S_Replace")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    SelectAll();
    const State loaded = Now();
    Run("S_Replace", [](QDialog *dialog) {
        Child<QLineEdit>(dialog, "E_Find")->setText("Stage");
        Child<QLineEdit>(dialog, "E_With")->setText("Area");
        static_cast<TextToolDialog *>(dialog)->UpdatePreview();
        Click(dialog, "B_Apply");
    });
    EXPECT_EQ(Titles(), (QStringList{"Area 1", "Area 2", "Ending"}));
    EXPECT_EQ(Checks(), (QList<bool>{true, true, false}));
    Action(Window(), "S_Undo")->trigger();
    EXPECT_EQ(Now(), loaded);

    // The game's column is current: the list goes there, one line a row.
    ListViewOf(Window())->setCurrentIndex(Rows().index(0, ValueColumn(2)));
    SelectAll();
    QGuiApplication::clipboard()->setText("Ys\nYs II\nSorcerian\n");
    QString field;
    Run("S_PasteTag", [&field](QDialog *dialog) {
        field = Child<QComboBox>(dialog, "CB_Field")->currentText();
        static_cast<TextToolDialog *>(dialog)->UpdatePreview();
        Click(dialog, "B_Apply");
    });
    EXPECT_EQ(field, "ゲーム名");
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Rows().tag(row).values[2], (QStringList{"Ys", "Ys II", "Sorcerian"})[row]);
    EXPECT_EQ(Checks(), (QList<bool>{true, true, true}));
    Action(Window(), "S_Undo")->trigger();
    EXPECT_EQ(Now().rows, loaded.rows);

    // One line: a copied tag, set on every selected row.
    QGuiApplication::clipboard()->setText("T\tA\tG\t\t\t\t\t\t");
    Run("S_PasteTag");
    EXPECT_EQ(Titles(), (QStringList{"T", "T", "T"}));
}

}  // namespace

// SPDX-License-Identifier: MIT
// Every text box of the program takes an input method's text as a plain QLineEdit does: the
// preedit over a selection, the committed text in its place, the undo history, and the typing
// limits. A conversion's Enter reaches the box as its commit only, so it presses no button.
#include "dialog_test_util.h"
#include "edit.h"
#include "fill.h"
#include "main_window.h"
#include "multi_edit.h"
#include "name_from_tag.h"
#include "radio_group.h"
#include "settings_path.h"
#include "shell.h"
#include "tag_from_name.h"
#include "text_tools.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

// One step of an input method: the preedit it shows, then what it commits (both may be set,
// as when typing on after a conversion commits it and starts the next).
struct ImStep {
    QString preedit, commit;
};

void Send(QLineEdit *box, const ImStep &step) {
    QList<QInputMethodEvent::Attribute> attributes;
    if (!step.preedit.isEmpty()) {
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0,
                                                   int(step.preedit.size()), underline)
                   << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor,
                                                   int(step.preedit.size()), 1, QVariant());
    }
    QInputMethodEvent event(step.preedit, attributes);
    event.setCommitString(step.commit);
    // Through the application's filters, as the window system's events go.
    QApplication::sendEvent(box, &event);
}

// A text box as the user meets it, with what owns it and the rows it could change.
struct OpenBox {
    std::unique_ptr<TestList> list;
    std::unique_ptr<QWidget> window;
    QLineEdit *box = nullptr;
    FileListModel *rows = nullptr;
};

class InputMethodTest : public ::testing::Test {
  protected:
    QTemporaryDir folder;

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        SetApplicationTitle(QStringLiteral("NOKU"));
        SetSettingsFilePathOverride(folder.filePath("NOKU.ini"));
        WriteS98(std::filesystem::path(folder.filePath("a.s98").toStdString()), 10, 1000,
                 {{4, 7987200}}, -1);
    }
    void TearDown() override { SetSettingsFilePathOverride({}); }

    std::vector<FileRow> Rows() const {
        return {MakeRow(folder.filePath("a.s98"), "UTF-8", {"曲名", "作曲者"}),
                MakeRow(folder.filePath("b.s98"), "UTF-8", {"曲名", "別人"})};
    }

    // A dialog over a list of `rows` (two rows by default), the first focused, and its box
    // `boxName`.
    template <class Make>
    OpenBox Dialog(Make make, const char *boxName, std::vector<FileRow> rows = {}) {
        OpenBox open;
        open.list = std::make_unique<TestList>(rows.empty() ? Rows() : rows);
        open.list->focusRow(0);
        open.rows = &open.list->model;
        open.window.reset(make(*open.list));
        open.window->show();
        open.box = open.window->findChild<QLineEdit *>(QString::fromLatin1(boxName));
        return open;
    }

    // The main window with one file listed.
    OpenBox MainWindow() {
        OpenBox open;
        auto *window = new TNOKU_MAIN;
        open.window.reset(window);
        window->show();
        window->AddPath(folder.filePath("a.s98"));
        open.rows = window->rows();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return open;
    }

    // Every text box, by the name a failure shows.
    std::vector<std::pair<QString, std::function<OpenBox()>>> Boxes() {
        std::vector<std::pair<QString, std::function<OpenBox()>>> boxes;
        // The year's box takes no input method (it holds digits).
        for (const char *field :
             {"title", "artist", "game", "genre", "comment", "copyright", "s98by", "system"}) {
            const QString name = QStringLiteral("E_S98_") + QLatin1String(field);
            boxes.emplace_back(QStringLiteral("edit dialog ") + name, [this, name] {
                return Dialog([](TestList &list) { return new TNOKU_EDIT(nullptr, &list.list); },
                              name.toLatin1().constData());
            });
        }
        boxes.emplace_back(QStringLiteral("fill dialog's text"), [this] {
            OpenBox open = Dialog(
                [](TestList &list) { return new TNOKU_FILL(nullptr, &list.list); }, "E_Text");
            // 曲名 makes the text box take input.
            QRadioButton *title = open.window->findChild<RadioGroup *>("RG_Select")->button(2);
            QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(6, title->height() / 2));
            return open;
        });
        boxes.emplace_back(QStringLiteral("multi-row dialog"), [this] {
            return Dialog(
                [](TestList &list) {
                    return new TNOKU_MULTIEDIT(nullptr, &list.model, {0, 1});
                },
                "E_Field1");
        });
        boxes.emplace_back(QStringLiteral("tags from names"), [this] {
            return Dialog(
                [](TestList &list) {
                    return new TNOKU_TAGFROMNAME(nullptr, &list.model, {0, 1}, QString());
                },
                "E_Pattern");
        });
        boxes.emplace_back(QStringLiteral("names from tags"), [this] {
            return Dialog(
                [](TestList &list) {
                    return new TNOKU_NAMEFROMTAG(nullptr, &list.model, {0, 1}, QString());
                },
                "E_Pattern");
        });
        for (const char *box : {"E_Find", "E_With"})
            boxes.emplace_back(QStringLiteral("replace dialog ") + QLatin1String(box), [this, box] {
                return Dialog(
                    [](TestList &list) {
                        return new TNOKU_REPLACE(nullptr, &list.model, {0, 1}, {});
                    },
                    box);
            });
        boxes.emplace_back(QStringLiteral("format dialog"), [this] {
            return Dialog(
                [](TestList &list) {
                    return new TNOKU_FORMAT(nullptr, &list.model, {0, 1}, {});
                },
                "E_Pattern");
        });
        boxes.emplace_back(QStringLiteral("filter box"), [this] {
            OpenBox open = MainWindow();
            open.box = open.window->findChild<QLineEdit *>("E_Filter");
            return open;
        });
        boxes.emplace_back(QStringLiteral("cell editor"), [this] {
            OpenBox open = MainWindow();
            auto *list = open.window->findChild<QTreeView *>("ListView");
            list->setCurrentIndex(list->model()->index(0, 3));
            list->setFocus();
            QTest::keyClick(list, Qt::Key_F2);
            open.box = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            return open;
        });
        return boxes;
    }
};

QStringList Snapshot(const FileListModel &rows) {
    QStringList texts;
    for (int row = 0; row < rows.count(); ++row) {
        texts << QString::number(rows.isChecked(row));
        for (int subItem = 0; subItem <= FileRow::PathSubItem; ++subItem)
            texts << rows.subItem(row, subItem);
    }
    return texts;
}

// What a box shows of its text and where its cursor and selection are.
std::string State(const QLineEdit &box) {
    return QStringLiteral("%1|cursor %2|selected %3,%4|undo %5")
        .arg(box.text())
        .arg(box.cursorPosition())
        .arg(box.selectionStart())
        .arg(box.selectedText().size())
        .arg(box.isUndoAvailable())
        .toStdString();
}

TEST_F(InputMethodTest, EveryTextBoxTakesConversionsAsAPlainLineEdit) {
    const std::vector<ImStep> kaze = {{"ｋ", ""}, {"か", ""}, {"かぜ", ""}, {"風", ""}, {"", "風"}};
    struct Case {
        const char *name;
        QString text;
        int start, length;  // the selection, or the cursor when `length` is 0
        std::vector<ImStep> steps;
        QString result;
    };
    const std::vector<Case> cases = {
        {"all selected", "曲名", 0, 2, kaze, "風"},
        {"start", "abc", 0, 0, kaze, "風abc"},
        {"middle", "abc", 1, 0, kaze, "a風bc"},
        {"end", "abc", 3, 0, kaze, "abc風"},
        {"selection in the middle", "abcd", 1, 2, kaze, "a風d"},
        {"selection at the end", "abcd", 2, 2, kaze, "ab風"},
        {"typing on after a conversion",
         "abcd",
         0,
         4,
         {{"て", ""}, {"テスト", ""}, {"ｔ", "テスト"}, {"と", ""}, {"", "と"}},
         "テストと"},
        {"an empty box", "", 0, 0, kaze, "風"},
    };
    for (const auto &[boxName, open] : Boxes()) {
        for (const Case &c : cases) {
            SCOPED_TRACE((boxName + " / " + c.name).toStdString());
            OpenBox opened = open();
            QLineEdit *box = opened.box;
            ASSERT_NE(box, nullptr);
            box->window()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(box->window()));
            box->setFocus();
            ASSERT_TRUE(box->hasFocus());
            box->setText(c.text);
            QLineEdit plain;
            plain.setMaxLength(box->maxLength());
            plain.setText(c.text);
            for (QLineEdit *each : {box, &plain}) {
                if (c.length > 0)
                    each->setSelection(c.start, c.length);
                else
                    each->setCursorPosition(c.start);
            }
            const QStringList rowsBefore = Snapshot(*opened.rows);
            for (const ImStep &step : c.steps) {
                Send(box, step);
                Send(&plain, step);
                ASSERT_EQ(State(*box), State(plain))
                    << "after preedit " << step.preedit.toStdString() << ", commit "
                    << step.commit.toStdString();
            }
            EXPECT_EQ(box->text().toStdString(), c.result.toStdString());
            // The conversion's Enter pressed no button and ended no edit: the box is still
            // open with the focus, and no row changed.
            EXPECT_TRUE(box->isVisible());
            EXPECT_TRUE(box->hasFocus());
            EXPECT_EQ(Snapshot(*opened.rows), rowsBefore);
            // One undo takes the conversion back, as in a plain box.
            box->undo();
            plain.undo();
            EXPECT_EQ(State(*box), State(plain)) << "after undo";
        }
    }
}

// A box's typing limit holds for committed text as for typed text: the commit is cut to the
// room left. A longer value of the row is shown whole and can be retyped to its length.
TEST_F(InputMethodTest, CommittedTextKeepsTheTypingLimits) {
    const QString a255(255, u'a');
    const QString a300(300, u'a');
    struct Case {
        const char *field;
        QString value;  // the row's title (or copyright)
        int start, length;
        QString commit;
        QString result;
    };
    const std::vector<Case> cases = {
        {"title", a255, 255, 0, "風景画", a255 + "風"},
        {"copyright", a255, 0, 0, "風景画", "風景画" + a255},
        {"title", a300, 300, 0, "風", a300},
        {"title", a300, 0, 1, "風景", "風" + a300.mid(1)},
        {"title", a300, 0, 300, "風", "風"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.commit.toStdString());
        const bool title = std::string_view(c.field) == "title";
        FileRow row = MakeRow(folder.filePath("a.s98"), "UTF-8");
        row.tag.values[title ? 0 : 6] = c.value;
        OpenBox opened = Dialog([](TestList &list) { return new TNOKU_EDIT(nullptr, &list.list); },
                                title ? "E_S98_title" : "E_S98_copyright", {row});
        QLineEdit *box = opened.box;
        ASSERT_EQ(box->text(), c.value);
        box->setSelection(c.start, c.length);
        Send(box, {"ふ", ""});
        Send(box, {"", c.commit});
        EXPECT_EQ(box->text().toStdString(), c.result.toStdString());
    }

    // The fill dialog's year takes four characters.
    OpenBox fill =
        Dialog([](TestList &list) { return new TNOKU_FILL(nullptr, &list.list); }, "E_Text");
    QRadioButton *year = fill.window->findChild<RadioGroup *>("RG_Select")->button(5);
    QTest::mouseClick(year, Qt::LeftButton, {}, QPoint(6, year->height() / 2));
    fill.box->setText("19");
    Send(fill.box, {"８７", ""});
    Send(fill.box, {"", "８７１２"});
    EXPECT_EQ(fill.box->text().toStdString(), "19８７");
}

}  // namespace

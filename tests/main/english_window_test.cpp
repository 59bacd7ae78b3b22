// SPDX-License-Identifier: MIT
// The window and its dialogs under an English locale: every text the user sees is English, and
// every text fits in the room its widget gives it.
#include "dialog_common.h"
#include "failure_words.h"
#include "filelist_model.h"
#include "interface_language.h"
#include "language.h"
#include "main_window.h"
#include "name_from_tag.h"
#include "s98_fixture.h"
#include "shell.h"
#include "tag_from_name.h"
#include "text_window.h"
#include "window_fixture.h"
#include "window_parts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include <functional>

namespace {

// Kana, kanji, Japanese punctuation and full-width forms. Arrows and "○" are symbols the
// English window keeps.
bool HasJapanese(const QString &text) {
    // QChar is one UTF-16 unit, so a character above U+FFFF comes as two surrogates. These lie in
    // D800 to DFFF, outside all the ranges below: an emoji such as U+1F3B5 passes.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // 曲 is U+66F2 and falls in the third range. The ideographic space U+3000 and half-width
        // katakana count too, while → (U+2192) and ○ (U+25CB) lie below the first range.
        if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) ||
            (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

// A caption as drawn: "&&" is an ampersand, a single "&" marks the mnemonic and is not drawn.
QString Drawn(QString text) {
    // The pairs are parked as \x01 before single marks are removed; the other way round both
    // halves of "&&" would vanish. "A && &B" becomes "A \x01 &B", then "A \x01 B", then "A & B".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// The class name comes first so that an object without an object name can still be told by its
// kind in a message.
QString NameOf(const QObject *object) {
    return QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(' ') +
           object->objectName();
}

// Collects what is wrong with the texts of one window.
class TextCheck {
  public:
    // Findings pile up here instead of failing at once, so one run lists every bad text of a
    // window. An empty list means the window passed.
    QStringList problems;

    void Text(const QObject *where, const QString &text) {
        if (HasJapanese(text))
            problems << NameOf(where) + QStringLiteral(": Japanese: ") + text;
    }
    // `text` drawn with `metrics` on one line needs at most `room` pixels.
    void Fits(const QObject *where, const QString &text, const QFontMetrics &metrics, int room) {
        // Each line of a text is measured by itself, as the widest one decides. A line of exactly
        // `room` pixels still fits; 101 pixels in a room of 100 is reported.
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            const int needed = metrics.horizontalAdvance(line);
            if (needed > room)
                problems << NameOf(where) + QStringLiteral(": \"%1\" needs %2 px, has %3")
                                                .arg(line)
                                                .arg(needed)
                                                .arg(room);
        }
    }

    void Window(QWidget *window) {
        Text(window, window->windowTitle());
        QList<QWidget *> widgets = window->findChildren<QWidget *>();
        // findChildren gives the descendants only, so the window is added by hand.
        widgets.prepend(window);
        for (QWidget *widget : widgets) {
            // Parts hidden inside the window are skipped, since their geometry need not be laid
            // out. The test is relative to the window, so it does not depend on whether the window
            // itself is on the screen.
            if (!widget->isVisibleTo(window) && widget != window)
                continue;
            Text(widget, widget->toolTip());
            Text(widget, widget->accessibleName());
            if (auto *label = qobject_cast<QLabel *>(widget))
                Label(label);
            else if (auto *button = qobject_cast<QAbstractButton *>(widget))
                Button(button);
            else if (auto *header = qobject_cast<QHeaderView *>(widget))
                Header(header);
            if (auto *box = qobject_cast<QGroupBox *>(widget))
                GroupBox(box);
        }
        // Actions are not widgets, so the walk above does not meet them. Only their language is
        // checked: no width is known for them here.
        for (const QAction *action : window->findChildren<QAction *>()) {
            Text(action, action->text());
            Text(action, action->toolTip());
            Text(action, action->statusTip());
        }
        // A closed menu is a hidden widget, which the visibility test above skips; its title is
        // therefore read here.
        for (const QMenu *menu : window->findChildren<QMenu *>())
            Text(menu, menu->title());
    }

  private:
    // The language of a label is checked in any case, its width only when the text is plain and
    // does not wrap.
    void Label(QLabel *label) {
        if (label->text().isEmpty())
            return;
        Text(label, label->text());
        // A wrapping label breaks its lines where the room ends.
        if (label->wordWrap() || label->textFormat() == Qt::RichText)
            return;
        // A framed QLabel with no indent of its own indents its text by half the width of an "x".
        // A whole "x" is held back here, so the check errs on the strict side.
        const int frame = label->frameWidth() > 0 ? label->fontMetrics().horizontalAdvance('x') : 0;
        // contentsRect already leaves out the frame, but not the margin, which is taken off on
        // both sides. A contents width of 100 with a margin of 2 and an "x" of 6 pixels leaves 90.
        Fits(label, Drawn(label->text()), label->fontMetrics(),
             label->contentsRect().width() - 2 * label->margin() - frame);
    }
    void Button(QAbstractButton *button) {
        if (button->text().isEmpty())
            return;
        Text(button, button->text());
        // The style computes the room from this option alone, so it must carry the button's
        // rectangle, font and state, which initFrom copies. The text and icon are not part of
        // initFrom and are set by hand.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        // Radio buttons and check boxes lose room to their indicator, so each has its own
        // sub-element. Every other button is measured as a push button.
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<QRadioButton *>(button))
            contents = QStyle::SE_RadioButtonContents;
        else if (qobject_cast<QCheckBox *>(button))
            contents = QStyle::SE_CheckBoxContents;
        const QRect room = button->style()->subElementRect(contents, &option, button);
        // The icon stands beside the text and takes its width plus a gap of 4 pixels: with a 16
        // pixel icon, 20 pixels are lost to the text.
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        Fits(button, Drawn(button->text()), button->fontMetrics(), room.width() - icon);
    }
    void GroupBox(QGroupBox *box) {
        if (box->title().isEmpty())
            return;
        Text(box, box->title());
        // QGroupBox fills its own option in a protected method, so the fields that place the title
        // are set here. The label must be among the subControls for the style to be asked about
        // it.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, box);
        // The title's rectangle may reach past the box, where it would be cut off. With a box 100
        // wide and a label starting at 8, at most 92 pixels count, whatever width the style
        // reports.
        Fits(box, Drawn(box->title()), box->fontMetrics(),
             std::min(label.width(), box->width() - label.left()));
    }
    void Header(QHeaderView *header) {
        const QAbstractItemModel *model = header->model();
        // A header view can exist before a model is set, and then it has no captions to ask for.
        if (!model)
            return;
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // `section` is a logical index. headerData, isSectionHidden and sectionSize all take that
        // kind, so a caption stays paired with its width even if columns were moved.
        for (int section = 0; section < header->count(); ++section) {
            // A hidden section has size 0, so its caption would be reported as too wide.
            if (header->isSectionHidden(section))
                continue;
            const QString caption =
                model->headerData(section, header->orientation(), Qt::DisplayRole).toString();
            Text(header, caption);
            // The margin is kept on both sides of a caption: a section of 80 pixels with a margin
            // of 4 has 72 for its text.
            Fits(header, caption, header->fontMetrics(), header->sectionSize(section) - 2 * margin);
        }
    }
};

// Runs `open`; the first modal window that comes up meanwhile is checked and closed.
QStringList CheckModal(const std::function<void()> &open,
                       const std::function<void(QWidget *)> &prepare = {}) {
    QStringList problems;
    bool seen = false;
    // `open` usually does not return until its modal window is closed. The timer fires inside that
    // window's own event loop, which is the only chance to look at it.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (seen || !modal || !modal->isVisible())
            return;
        // Set before processEvents below, which can fire this timer again; the guard above then
        // turns the nested call away.
        seen = true;
        if (prepare)
            prepare(modal);
        // Lets layouts and repaints caused by `prepare` finish, so that widths are measured in
        // their final state.
        QApplication::processEvents();
        TextCheck check;
        check.Window(modal);
        problems = check.problems;
        // Closing the window ends its event loop and lets `open` return. A dialog is rejected so
        // that the command behind it is turned down and the rows stay for the next case.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    });
    // Must run before `open`, which may block from its first moment.
    timer.start(5);
    open();
    // Without this a command that opens nothing would return an empty list and look like a
    // success.
    EXPECT_TRUE(seen) << "no modal window came up";
    return problems;
}

// MakeS98 takes the tag by address, so it is held in a local until the bytes are made.
std::string Tagged(std::vector<std::pair<std::string, std::string>> lines) {
    FixtureTag tag{false, std::move(lines)};
    return MakeS98(&tag);
}

// Gives each test a window with two rows, one file with a tag and one without, both selected.
// Fonts and language are set before the window is made, so that its texts and sizes are built with
// them.
class EnglishWindowTest : public WindowTest {
  protected:
    void SetUp() override {
        // As the program starts: its fonts, and the language of the environment.
        static const bool english = [] {
            // A static initializer, so font and language are set once per process however many
            // tests run. The && leaves the language alone unless the environment already asks for
            // English.
            UseDesignedFont();
            return UserUiLanguage() == UiLanguage::English &&
                   UseUiLanguage(*qApp, UiLanguage::English);
        }();
        ASSERT_TRUE(english) << "the test runs with LANG=en_US.UTF-8";
        WindowTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so it has to be asked
        // for here before the window is used.
        if (HasFatalFailure())
            return;
        // The CSV file dialog itself is checked here.
        SetCsvFileDialogHandler({});
        Window();
        WriteBytes(Path(QStringLiteral("Opening.s98")),
                   Tagged({{"title", "Opening"}, {"artist", "Someone"}, {"ripper", "me"}}));
        WriteBytes(Path(QStringLiteral("Ending.s98")), MakeS98(nullptr));
        window_->OpenPaths({QFile::encodeName(Path(QStringLiteral("Opening.s98"))),
                            QFile::encodeName(Path(QStringLiteral("Ending.s98")))});
        // The current row is set first because that can reduce the selection to one row; selectAll
        // then selects both.
        ListViewOf(*window_)->setCurrentIndex(window_->rows()->index(0, 0));
        ListViewOf(*window_)->selectAll();
        QApplication::processEvents();
    }
};

TEST_F(EnglishWindowTest, MainWindowMenusCaptionsAndStatusAreEnglishAndFit) {
    // TextCheck only proves that no Japanese is there, which empty captions would pass too. These
    // two expectations show that the English texts really arrived.
    EXPECT_EQ(Menu(*window_, "S_File")->title(), QStringLiteral("&File"));
    EXPECT_EQ(window_->rows()->headerData(3, Qt::Horizontal, Qt::DisplayRole),
              QStringLiteral("Title"));
    TextCheck check;
    check.Window(window_.get());
    EXPECT_TRUE(check.problems.isEmpty()) << check.problems.join(QLatin1Char('\n')).toStdString();
}

// The tag commands have keys of their own in the edit menu and in the list's menu.
TEST_F(EnglishWindowTest, TagCommandsHaveKeysOfTheirOwnInTheirMenus) {
    // Gives the upper-case mnemonic of an action, or a null QChar when it has none. Escaped
    // ampersands go first: "A && &Paste" becomes "A  &Paste" and yields P, not the second "&".
    auto keyOf = [](const QAction *action) {
        const QString text = QString(action->text()).replace(QStringLiteral("&&"), QString());
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        return amp < 0 || amp + 1 >= text.size() ? QChar() : text.at(amp + 1).toUpper();
    };
    const QList<const QAction *> tagCommands = {Action(*window_, "S_CopyTag"),
                                                Action(*window_, "S_PasteTag"),
                                                Menu(*window_, "S_Reread")->menuAction()};
    for (const char *name : {"S_Edit", "S_ListMenu"}) {
        const QList<QAction *> items = Menu(*window_, name)->actions();
        for (const QAction *command : tagCommands) {
            SCOPED_TRACE(name + std::string(": ") + command->text().toStdString());
            ASSERT_TRUE(items.contains(command));
            const QChar key = keyOf(command);
            // Items without a mnemonic also give a null key, so a null here would make the
            // comparison below meaningless.
            ASSERT_FALSE(key.isNull());
            for (const QAction *other : items)
                EXPECT_TRUE(other == command || other->isSeparator() || keyOf(other) != key)
                    << other->text().toStdString();
        }
    }
}

// Alt and a letter reaches one item of a menu, never two.
TEST_F(EnglishWindowTest, NoTwoItemsOfOneMenuShareAMnemonic) {
    const QStringList clashes = MnemonicClashes(*window_);
    EXPECT_TRUE(clashes.isEmpty()) << clashes.join(QLatin1Char('\n')).toStdString();
}

TEST_F(EnglishWindowTest, EveryDialogAndBoxIsEnglishAndFits) {
    TNOKU_MAIN &window = *window_;
    // The returned closure runs after this call has ended, so it copies the parameter `action` and
    // refers only to `window`, which outlives the loop.
    const auto trigger = [&](const char *action) {
        return [&window, action] { Action(window, action)->trigger(); };
    };
    // Fills in the pattern and updates the preview at once, so the check sees the texts that this
    // pattern produces. Only the cast that matches the dialog's class takes effect.
    const auto pattern = [](const char *text) {
        return [text](QWidget *dialog) {
            dialog->findChild<QLineEdit *>(QStringLiteral("E_Pattern"))
                ->setText(QString::fromUtf8(text));
            if (auto *tags = qobject_cast<TNOKU_TAGFROMNAME *>(dialog))
                tags->UpdatePreview();
            if (auto *names = qobject_cast<TNOKU_NAMEFROMTAG *>(dialog))
                names->UpdatePreview();
        };
    };
    // The cases run in this order on one window and change its selection, rows and check marks. A
    // new case must set up the state it needs and leave the rows in place for those after it.
    const struct {
        const char *what;
        std::function<void()> open;
        std::function<void(QWidget *)> prepare;
    } cases[] = {
        {"edit dialog",
         [&] {
             // SetUp left both rows selected; this case needs a single one.
             ListViewOf(window)->clearSelection();
             ListViewOf(window)->setCurrentIndex(window.rows()->index(0, 0));
             Action(window, "S_S98Edit")->trigger();
         },
         {}},
        {"edit of several rows",
         [&] {
             ListViewOf(window)->selectAll();
             Action(window, "S_S98Edit")->trigger();
         },
         {}},
        {"fill dialog", trigger("S_S98Fill"), {}},
        {"about dialog", trigger("S_About"), {}},
        {"tags from names", trigger("S_TagFromName"), pattern("%*%ing")},
        {"tags from names, a bad pattern", trigger("S_TagFromName"), pattern("%nothing%")},
        {"names from tags", trigger("S_NameFromTag"), pattern("%artist% - %title%")},
        {"a question", trigger("S_DeleteAll"), {}},
        {"the question at close",
         [&] {
             // A checked row makes the close ask first. CheckModal rejects the question, so the
             // window stays for the cases below.
             window.rows()->setChecked(0, true);
             window.close();
         },
         {}},
        {"an error box with its check box",
         [&] {
             // The text merely begins like an S98 file, so loading it fails and brings up the box.
             WriteBytes(Path(QStringLiteral("notes.s98")), "S98 notes");
             window.AddPath(Path(QStringLiteral("notes.s98")));
         },
         {}},
        {"the open dialog", trigger("S_Open"), {}},
        {"the CSV dialog", trigger("S_ExportCsv"), {}},
        {"the notice of characters written as ?",
         [&] {
             RowTag tag = window.rows()->tag(0);
             tag.charset = TagCharset::Ansi;
             // U+1F3B5 has no place in an ANSI code page, so writing the row has to replace it and
             // tell the user. HasJapanese lets it pass if the notice quotes it.
             tag.values[0] = QStringLiteral("Opening \U0001F3B5");
             window.rows()->setTag(0, tag);
             window.rows()->setChecked(0, true);
             ListViewOf(window)->setCurrentIndex(window.rows()->index(0, 0));
             Action(window, "S_WriteNowPos")->trigger();
         },
         {}},
    };
    for (const auto &c : cases) {
        const QStringList problems = CheckModal(c.open, c.prepare);
        EXPECT_TRUE(problems.isEmpty()) << c.what << ":\n"
                                        << problems.join(QLatin1Char('\n')).toStdString();
    }
    // A row left checked would raise the question at close again, with no CheckModal running to
    // answer it.
    window.rows()->setChecked(0, false);
}

TEST_F(EnglishWindowTest, ReasonsAndHelpTextsAreEnglish) {
    // Because puts a reason behind a failure, and the words of both are joined by a colon in the
    // chosen language.
    EXPECT_EQ(
        FailureWords(Because(FailureCode::CannotWrite, MakeFailure(FailureCode::ReadOnlyFile))),
        QStringLiteral("cannot write: read-only file"));

    for (const char *name : {"README.TXT", "HISTORY.TXT"}) {
        // Under English README.TXT becomes README.en.TXT.
        const QString path = HelpTextPath(QString::fromLatin1(name));
        EXPECT_TRUE(path.endsWith(
            QString::fromLatin1(name).replace(QStringLiteral(".TXT"), QStringLiteral(".en.TXT"))))
            << path.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // The whole file is searched here, since TextCheck reads labels, buttons, headers and
        // titles but not the contents of a text view.
        EXPECT_FALSE(HasJapanese(QString::fromUtf8(file.readAll()))) << path.toStdString();
        // The window that shows a help text when the desktop cannot.
        ASSERT_TRUE(ShowTextFile(window_.get(), path));
        auto *shown = window_->findChild<QDialog *>(QStringLiteral("TextWindow"));
        ASSERT_NE(shown, nullptr);
        TextCheck check;
        check.Window(shown);
        EXPECT_TRUE(check.problems.isEmpty())
            << check.problems.join(QLatin1Char('\n')).toStdString();
        // The next round looks the window up by the same object name and could otherwise find this
        // one again.
        delete shown;
    }
}

}  // namespace

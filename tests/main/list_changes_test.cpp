// Commands that change the list's rows, driven through the window's menu: which rows they
// check, and undoing and redoing them.
#include "csv_file_dialog.h"
#include "filelist_model.h"
#include "main_window.h"
#include "s98_fixture.h"
#include "settings_path.h"
#include "shell.h"
#include "tag_from_name.h"
#include "window_parts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Answers every message box with Yes (or its first button) and runs `onDialog` on each other
// modal dialog that comes up; a dialog left open is rejected, so a test never hangs.
class ModalDriver {
  public:
    explicit ModalDriver(std::function<void(QDialog *)> onDialog = {})
        : onDialog_(std::move(onDialog)) {
        // Two timers: a box that a dialog's button brings up is answered while the dialog's
        // handler waits for it.
        QObject::connect(&boxTimer_, &QTimer::timeout, [this] { AnswerBox(); });
        QObject::connect(&dialogTimer_, &QTimer::timeout, [this] { DriveDialog(); });
        boxTimer_.start(2);
        dialogTimer_.start(5);
    }
    QStringList boxes;  // the texts of the boxes answered

  private:
    void AnswerBox() {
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
        driven_.insert(dialog);
        if (onDialog_)
            onDialog_(dialog);
        if (dialog->isVisible())
            dialog->reject();
    }
    std::function<void(QDialog *)> onDialog_;
    QSet<QDialog *> driven_;
    QTimer boxTimer_, dialogTimer_;
};

template <class T>
T *Child(QWidget *parent, const char *name) {
    T *child = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

void Click(QWidget *dialog, const char *button) {
    Child<QPushButton>(dialog, button)->click();
}

class ListChangesTest : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        SetApplicationTitle(QStringLiteral("NOKU 110108"));
        SetSettingsFilePathOverride(Path("NOKU.ini"));
        SetCsvFileDialogHandler(
            [this](QWidget *, CsvFileAction, const QString &) { return csvAnswer_; });
    }
    void TearDown() override {
        window_.reset();
        SetSettingsFilePathOverride({});
        SetCsvFileDialogHandler({});
    }

    QString Path(const QString &name) const { return dir_.path() + QLatin1Char('/') + name; }
    TNOKU_MAIN &Window() {
        if (!window_) {
            window_ = std::make_unique<TNOKU_MAIN>();
            window_->show();
        }
        return *window_;
    }
    FileListModel &Rows() { return *Window().rows(); }
    // Lists files named `name`.s98 with a UTF-8 tag holding `title`.
    void List(const std::vector<std::pair<std::string, std::string>> &files) {
        for (const auto &[name, title] : files) {
            S98Tag tag{true, {{"title", title}}};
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

    QTemporaryDir dir_;
    std::unique_ptr<TNOKU_MAIN> window_;
    QString csvAnswer_;
};

// Each command checks only the rows whose tag it really changed, and leaves a check set by
// hand alone. The list: a.s98 "a", b.s98 "b", c.s98 "X", d.s98 "X", the last checked by hand.
TEST_F(ListChangesTest, CommandsCheckOnlyTheRowsTheyChanged) {
    const struct {
        const char *command;
        std::function<void(ListChangesTest &)> run;
        QStringList titles;
        QList<bool> checks;
    } cases[] = {
        {"edit dialog: stepping down every row without typing",
         [](ListChangesTest &t) {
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
             t.SelectAll();
             t.Run("S_TagFromName", [](QDialog *dialog) {
                 Child<QLineEdit>(dialog, "E_Pattern")->setText("%title%");
                 static_cast<TNOKU_TAGFROMNAME *>(dialog)->UpdatePreview();
                 Click(dialog, "B_Apply");
             });
         },
         {"a", "b", "c", "d"},
         {false, false, true, true}},
        {"CSV import",
         [](ListChangesTest &t) {
             t.csvAnswer_ = t.Path("tags.csv");
             WriteBytes(t.csvAnswer_, "path,title\na.s98,a\nb.s98,b\nc.s98,Z\n");
             t.Run("S_ImportCsv");
         },
         {"a", "b", "Z", "X"},
         {false, false, true, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        window_.reset();
        List({{"a", "a"}, {"b", "b"}, {"c", "X"}, {"d", "X"}});
        Rows().setChecked(3, true);
        c.run(*this);
        EXPECT_EQ(Titles(), c.titles);
        EXPECT_EQ(Checks(), c.checks);
    }
}

}  // namespace

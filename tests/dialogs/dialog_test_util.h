// SPDX-License-Identifier: MIT
#pragma once

#include "filelist_model.h"
#include "list_controller.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

// A list row as loading builds it: no tag when `charset` is null, else "○", the character
// set and the nine values (missing ones empty).
FileRow MakeRow(const QString &path, const char *charset = nullptr, const QStringList &values = {});

// Sub-items 0..10 of a row with a tag: "○", the character set and the nine values (missing
// ones empty); and those of a row without a tag.
QStringList Tagged(const QString &charset, const QStringList &values);
inline const QStringList NoTag(11);

// The list of the main window as the dialogs see it: the list's rows, shown by a tree view.
struct TestList {
    ListController list;
    FileListModel &model = *list.rows();
    QTreeView view;

    explicit TestList(const std::vector<FileRow> &rows);
    void focusRow(int row);  // -1: no focused row
    // Sub-items 0..10 of a row, for comparing whole rows at once.
    QStringList texts(int row) const;
};

// The fixture of a dialog's tests: the dialog over a TestList, and its parts by their names.
template <class Dialog>
class DialogTest : public ::testing::Test {
  protected:
    std::unique_ptr<TestList> list;
    std::unique_ptr<Dialog> dialog;

    // Opens the dialog over a list of these rows, `focusedRow` focused (-1: none).
    void open(const std::vector<FileRow> &rows, int focusedRow) {
        dialog.reset();
        list = std::make_unique<TestList>(rows);
        list->focusRow(focusedRow);
        dialog = std::make_unique<Dialog>(nullptr, &list->list);
        dialog->show();
    }

    template <class T>
    T *child(const QString &name) const {
        T *widget = dialog->template findChild<T *>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
};

// Every label of a line edit (its buddy) shares that field's vertical centre and centres its
// text vertically, so that both texts sit on one baseline.
void ExpectLabelsOnTheirFields(const QWidget &dialog);

// What a message box showed when it was answered.
struct SeenBox {
    bool shown = false;
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Answers the next message box that opens with `answer` and records what it showed. The
// returned object is filled once the box has been answered.
std::shared_ptr<SeenBox> AnswerNextBox(QMessageBox::StandardButton answer);

// Sends one key press and release to the widget that has the focus in `window`.
void Press(QWidget *window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Types text into the widget that has the focus in `window`.
void Type(QWidget *window, const QString &text);

// Writes a small S98 file: header, device records ({type, clock}) and a two-byte dump.
// `loopFromDump` is the loop point's distance from the dump, or -1 for no loop.
void WriteS98(const std::filesystem::path &path, uint32_t timerNumerator, uint32_t timerDenominator,
              const std::vector<std::pair<uint32_t, uint32_t>> &devices, int64_t loopFromDump);

// SPDX-License-Identifier: MIT
#include "dialog_test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <memory>
#include <string_view>

// Builds the rows, S98 files and simulated input that dialog tests share. MakeRow fills a row in
// memory without touching its file, and reads any character set but "ANSI", even an empty one, as
// UTF-8. TestList puts such rows into a controller's model and shows them in a view that shares
// the controller's selection; its texts can be compared with what Tagged returns. AnswerNextBox
// has to be called before the action that opens a message box, because that action does not return
// until the box is closed.
FileRow MakeRow(const QString &path, const char *charset, const QStringList &values) {
    FileRow row;
    row.caption = FileListModel::FileNamePart(path);
    row.path = path;
    if (charset != nullptr) {
        row.tag.hasTag = true;
        row.tag.charset = std::string_view(charset) == "ANSI" ? TagCharset::Ansi : TagCharset::Utf8;
        for (int i = 0; i < values.size() && i < 9; ++i)
            row.tag.values[i] = values[i];
    }
    return row;
}

TestList::TestList(const std::vector<FileRow> &rows) {
    for (const FileRow &row : rows)
        model.appendRow(row);
    view.setModel(&model);
    // Has to follow setModel, which gives the view a new selection model of its own; this swaps in
    // the controller's.
    view.setSelectionModel(list.selection());
}

void TestList::focusRow(int row) {
    view.setCurrentIndex(row < 0 ? QModelIndex() : model.index(row, 0));
}

QStringList TestList::texts(int row) const {
    QStringList texts;
    for (int subItem = 0; subItem < FileRow::PathSubItem; ++subItem)
        texts << model.subItem(row, subItem);
    return texts;
}

std::shared_ptr<SeenBox> AnswerNextBox(QMessageBox::StandardButton answer) {
    auto seen = std::make_shared<SeenBox>();
    auto *timer = new QTimer;
    timer->setInterval(10);
    // Gives up after a few seconds, so that a box that never opens cannot hang the test.
    auto tries = std::make_shared<int>(500);
    // Runs inside the box's own event loop. The active modal widget may be some other dialog,
    // which the cast turns into null. 500 tries, 10 ms apart, make about five seconds; then
    // `shown` stays false.
    QObject::connect(timer, &QTimer::timeout, [timer, seen, answer, tries] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr && --*tries > 0)
            return;
        timer->stop();
        // Not a plain delete: the timer is still emitting the signal that runs this code.
        timer->deleteLater();
        if (box == nullptr)
            return;
        seen->shown = true;
        seen->caption = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->defaultButton = box->standardButton(box->defaultButton());
        // Comes last, as the click closes the box; `answer` must be one of its buttons.
        box->button(answer)->click();
    });
    timer->start();
    return seen;
}

void Press(QWidget *window, int key, Qt::KeyboardModifiers modifiers) {
    QWidget *focused = window->focusWidget();
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key(key), modifiers);
}

void Type(QWidget *window, const QString &text) {
    QWidget *focused = window->focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClicks(focused, text);
}

namespace {
void PutDword(std::vector<uint8_t> &bytes, size_t at, uint32_t value) {
    // Lowest byte first: 44100 (0xAC44) is stored as 44 AC 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}
}  // namespace

void WriteS98(const std::filesystem::path &path, uint32_t timerNumerator, uint32_t timerDenominator,
              const std::vector<std::pair<uint32_t, uint32_t>> &devices, int64_t loopFromDump) {
    // A 32-byte header and 16 bytes for each device: with three devices the dump starts at 80.
    const uint32_t dumpOffset = uint32_t(32 + 16 * devices.size());
    std::vector<uint8_t> bytes(dumpOffset + 2, 0);
    std::copy_n("S983", 4, bytes.begin());
    PutDword(bytes, 4, timerNumerator);
    PutDword(bytes, 8, timerDenominator);
    PutDword(bytes, 20, dumpOffset);
    // Stored from the start of the file, where 0 means no loop: distance 0 with one device gives
    // 48.
    PutDword(bytes, 24, loopFromDump < 0 ? 0 : uint32_t(dumpOffset + loopFromDump));
    PutDword(bytes, 28, uint32_t(devices.size()));
    for (size_t i = 0; i < devices.size(); ++i) {
        PutDword(bytes, 32 + 16 * i, devices[i].first);
        PutDword(bytes, 36 + 16 * i, devices[i].second);
    }
    bytes[dumpOffset] = 0xFF;
    bytes[dumpOffset + 1] = 0xFD;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

QStringList Tagged(const QString &charset, const QStringList &values) {
    QStringList texts = {TagMark(), charset};
    // value() returns an empty string past the end, which pads short lists.
    for (int i = 0; i < 9; ++i)
        texts << values.value(i);
    return texts;
}

void ExpectLabelsOnTheirFields(const QWidget &dialog) {
    int checked = 0;
    for (const QLabel *label : dialog.findChildren<QLabel *>()) {
        const auto *field = qobject_cast<const QLineEdit *>(label->buddy());
        if (field == nullptr)
            continue;
        ++checked;
        // Both boxes are mapped to the dialog, since a label and its field may have different
        // parents.
        const QRect labelBox(label->mapTo(&dialog, QPoint()), label->size());
        const QRect fieldBox(field->mapTo(&dialog, QPoint()), field->size());
        EXPECT_EQ(labelBox.center().y(), fieldBox.center().y()) << label->text().toStdString();
        EXPECT_TRUE(label->alignment() & Qt::AlignVCenter) << label->text().toStdString();
    }
    // Keeps the check from passing when no label had a line edit to compare.
    EXPECT_GT(checked, 0);
}

// SPDX-License-Identifier: MIT
#include "text_window.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Loads the whole file, brings its bytes to plain UTF-8 with LF line ends, and shows the text in a
// dialog built on the spot. The file is opened before any widget is made, so a failure leaves
// nothing to clean up.
bool ShowTextFile(QWidget *owner, const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // UTF-8, with or without the byte-order mark and CR LF line ends the Windows copies carry
    // for Notepad.
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    bytes.replace("\r\n", "\n");
    const QString text = QString::fromUtf8(bytes);

    auto *window = new QDialog(owner);
    window->setObjectName(QStringLiteral("TextWindow"));
    // The function returns while the window is still open, so the window lives on the heap and
    // deletes itself on closing, along with its child widgets.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QFileInfo(path).fileName());
    auto *view = new QPlainTextEdit(window);
    view->setObjectName(QStringLiteral("TextView"));
    view->setReadOnly(true);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setPlainText(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
    buttons->button(QDialogButtonBox::Close)
        ->setText(QCoreApplication::translate("TextWindow", "閉じる"));
    // The Close button has the reject role, so its click arrives as `rejected`.
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(view);
    layout->addWidget(buttons);
    window->resize(640, 480);
    window->show();
    return true;
}

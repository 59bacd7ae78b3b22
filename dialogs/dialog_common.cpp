// SPDX-License-Identifier: MIT
#include "dialog_common.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QToolTip>

bool AskConfirmation(QWidget *owner, const QString &text) {
    QMessageBox box(QMessageBox::Information, QCoreApplication::translate("DialogCommon", "確認"),
                    text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

int CharsetIndex(TagCharset charset) {
    return charset == TagCharset::Ansi ? 0 : 1;
}

TagCharset CharsetOfIndex(int item) {
    return item == 0 ? TagCharset::Ansi : TagCharset::Utf8;
}

QFont DialogFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(11);
    return font;
}

void UseDesignedFont() {
    // Without this, fontconfig picks its own stand-in for the missing Tahoma, which under a
    // Japanese locale is a monospace font.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic"),
                                QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic"),
                                QStringLiteral("DejaVu Sans")});
    // Everything the program shows takes the main window's font, Tahoma 8 pt: menus, message
    // boxes, the progress and file dialogs and the tooltips would otherwise take the platform
    // theme's fonts (a bitmap monospace font under a Japanese locale, a larger Latin one
    // under C.UTF-8).
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    QApplication::setFont(font);
    for (const char *kind : {"QMenu", "QMenuBar", "QMessageBox", "QLabel", "QPushButton",
                             "QProgressDialog", "QFileDialog", "QTipLabel", "QHeaderView",
                             "QAbstractItemView", "QLineEdit", "QComboBox", "QStatusBar"})
        QApplication::setFont(font, kind);
    QToolTip::setFont(font);
}

void MakeFixedDialog(QDialog *dialog) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog->setFixedSize(dialog->size());
}

const QKeyEvent *KeyPressIn(const QDialog *dialog, QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        static_cast<QWidget *>(watched)->window() != dialog)
        return nullptr;
    return static_cast<const QKeyEvent *>(event);
}

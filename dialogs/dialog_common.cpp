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
#if defined(_WIN32)
    // Windows has Tahoma; its Japanese text is drawn with Windows's own Japanese UI fonts.
    QFont::insertSubstitutions(
        QStringLiteral("Tahoma"),
        {QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo UI"),
         QStringLiteral("MS UI Gothic"), QStringLiteral("Noto Sans CJK JP")});
#else
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic"),
                                QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic"),
                                QStringLiteral("DejaVu Sans")});
#endif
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

void SetUpDialog(QDialog *dialog, DialogSize size) {
    dialog->setFont(DialogFont());
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (size == DialogSize::Fixed)
        dialog->setFixedSize(dialog->size());
    else
        dialog->setSizeGripEnabled(true);
}

namespace {
// Watches the whole application, so that it sees every key before the focused control does.
class KeyWatch : public QObject {
  public:
    KeyWatch(QDialog *dialog, std::function<bool(const QKeyEvent &)> pressed)
        : QObject(dialog), dialog_(dialog), pressed_(std::move(pressed)) {
        qApp->installEventFilter(this);
    }
    ~KeyWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
            static_cast<QWidget *>(watched)->window() != dialog_)
            return false;
        return pressed_(*static_cast<const QKeyEvent *>(event));
    }

  private:
    QDialog *dialog_;
    std::function<bool(const QKeyEvent &)> pressed_;
};
}  // namespace

void WatchKeys(QDialog *dialog, std::function<bool(const QKeyEvent &)> pressed) {
    new KeyWatch(dialog, std::move(pressed));
}

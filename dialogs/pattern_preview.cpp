// SPDX-License-Identifier: MIT
#include "pattern_preview.h"

#include "dialog_common.h"
#include "reason_text.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

void SetUpPatternDialog(QDialog *dialog, QLabel *errorLine, QTreeWidget *preview) {
    SetUpDialog(dialog, DialogSize::Resizable);
    QPalette palette = errorLine->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    errorLine->setPalette(palette);
    errorLine->hide();
    preview->header()->setSectionResizeMode(QHeaderView::Interactive);
    preview->header()->setStretchLastSection(true);
    preview->header()->setMinimumSectionSize(60);
}

void FollowPattern(QLineEdit *pattern, QTimer *timer, const std::function<void()> &update) {
    timer->setSingleShot(true);
    timer->setInterval(150);
    QObject::connect(timer, &QTimer::timeout, pattern, update);
    QObject::connect(pattern, &QLineEdit::textChanged, timer, [timer] { timer->start(); });
    update();
}

void ShowPatternError(QLabel *errorLine, const QString &pattern, const std::string &error) {
    const bool show = !error.empty() && !pattern.isEmpty();
    errorLine->setText(show ? QCoreApplication::translate("PatternPreview", "パターンの誤り: %1")
                                  .arg(ReasonText(error))
                            : QString());
    errorLine->setVisible(show);
}

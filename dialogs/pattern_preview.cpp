// SPDX-License-Identifier: MIT
#include "pattern_preview.h"

#include "dialog_common.h"
#include "failure_words.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

// Sets up a pattern dialog, drives its preview from the typed text and fits the window to the
// result. The functions keep no state of their own: they act on the widgets and the timer that the
// caller passes in. The order of calls matters: the look comes first, then the link between box
// and preview, which also fills the preview once, and the widening last, because it measures the
// columns that this first fill has sized. The error line starts hidden, and each later check of
// the pattern shows or hides it.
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
    // Starting a running timer restarts it, so each keystroke puts the update off again: keys at
    // 0, 100 and 200 ms give a single update at 350 ms.
    QObject::connect(pattern, &QLineEdit::textChanged, timer, [timer] { timer->start(); });
    // The direct call fills the preview at once, as text set before the connection above starts no
    // timer.
    update();
}

namespace {
// Moves a dialog, as it is first shown, as little as needed to lie inside its screen's free
// area, whatever place its owner gave it; then removes itself.
class KeepOnScreen : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show) {
            auto *dialog = static_cast<QWidget *>(watched);
            const QRect room = dialog->screen()->availableGeometry();
            const QRect frame = dialog->frameGeometry();
            // QRect::right() is the last pixel inside, hence the + 1. With a free area of 0 to
            // 1919 and a frame 800 wide at x = 1500, the limit is 1920 - 800 = 1120, so the dialog
            // moves to 1120. When the frame is wider than the area, the outer max wins and the
            // left edge stays visible.
            const int x =
                std::max(room.left(), std::min(frame.x(), room.right() + 1 - frame.width()));
            const int y =
                std::max(room.top(), std::min(frame.y(), room.bottom() + 1 - frame.height()));
            if (QPoint(x, y) != frame.topLeft())
                dialog->move(x, y);
            // Only the first show is corrected, so a place the user picks later is kept. The
            // filter is still running its own method here, so it must go by deleteLater() and not
            // by delete.
            dialog->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};
}  // namespace

void OpenWideEnough(QDialog *dialog, QTreeWidget *preview) {
    int columns = 0;
    for (int column = 0; column < preview->columnCount(); ++column)
        columns += preview->header()->sectionSize(column);
    // Before the first show, style and layout may not have been applied yet; both are forced here
    // so that the widths read below are real ones.
    dialog->ensurePolished();
    if (dialog->layout())
        dialog->layout()->activate();
    // Beside the preview's rows the dialog takes its margins, the preview's frame and room
    // for a vertical scroll bar.
    // (The viewport's own size is set only once the dialog is shown.)
    const int beside = dialog->width() - preview->width() + 2 * preview->frameWidth() +
                       preview->verticalScrollBar()->sizeHint().width();
    const QWidget *owner = dialog->parentWidget() ? dialog->parentWidget() : dialog;
    const int room = owner->screen()->availableGeometry().width() * 9 / 10;
    // For example, columns of 1500 and 60 beside them want 1560, but a screen 1600 wide allows
    // 1440, so the dialog becomes 1440 wide and the preview scrolls.
    const int width = std::min(columns + beside, std::max(room, dialog->width()));
    if (width > dialog->width()) {
        dialog->resize(width, dialog->height());
        // The dialog is the filter's parent, so the filter is freed with it even if it is never
        // shown.
        dialog->installEventFilter(new KeepOnScreen(dialog));
    }
}

void ShowPatternError(QLabel *errorLine, const QString &pattern, const Failure &error) {
    const bool show = error.Failed() && !pattern.isEmpty();
    errorLine->setText(show ? QCoreApplication::translate("PatternPreview", "パターンの誤り: %1")
                                  .arg(FailureWords(error))
                            : QString());
    errorLine->setVisible(show);
}

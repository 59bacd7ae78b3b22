// SPDX-License-Identifier: MIT
#include "filter_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {
// A line edit that claims Enter and Esc in two steps: it accepts their ShortcutOverride, so that
// Qt sends them as key presses, and then handles those presses itself.
class FilterBox : public QLineEdit {
  public:
    FilterBox(QWidget *list, QWidget *parent) : QLineEdit(parent), list_(list) {}

  protected:
    bool event(QEvent *event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                event->accept();
                return true;
            }
        }
        return QLineEdit::event(event);
    }
    void keyPressEvent(QKeyEvent *event) override {
        switch (event->key()) {
            case Qt::Key_Escape:
                // Clearing reports the empty text through the usual textChanged signal, and the
                // key then goes on to move the focus as Enter does.
                clear();
                [[fallthrough]];
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // The base class does not see these keys, so the box emits no returnPressed for
                // Enter.
                list_->setFocus(Qt::ShortcutFocusReason);
                return;
            default:
                QLineEdit::keyPressEvent(event);
        }
    }

  private:
    // Not owned; it has to be alive whenever Enter or Esc is pressed in the box.
    QWidget *list_;
};
}  // namespace

FilterBar::FilterBar(QWidget *list, QWidget *parent)
    : QWidget(parent), box_(new FilterBox(list, this)) {
    setObjectName(QStringLiteral("FilterBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    auto *label = new QLabel(tr("絞り込み"), this);
    label->setObjectName(QStringLiteral("L_Filter"));
    box_->setObjectName(QStringLiteral("E_Filter"));
    box_->setAccessibleName(tr("絞り込み"));
    box_->setClearButtonEnabled(true);
    label->setBuddy(box_);
    layout->addWidget(label);
    // The stretch gives the box the width the label leaves over.
    layout->addWidget(box_, 1);
}

void FilterBar::FocusBox() {
    box_->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, the next key typed replaces it.
    box_->selectAll();
}

// SPDX-License-Identifier: MIT
#include "radio_group.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QRadioButton>

#include <algorithm>

RadioGroup::RadioGroup(QWidget *parent) : QGroupBox(parent) {}

void RadioGroup::setItems(const QStringList &items) {
    // An index set while there were no items yet (a layout sets it before the translated
    // texts of its items) is selected once the items come.
    const int pending = buttons_.isEmpty() ? pendingIndex_ : -1;
    qDeleteAll(buttons_);
    buttons_.clear();
    items_ = items;
    for (int i = 0; i < items_.size(); ++i) {
        auto *button = new QRadioButton(items_[i], this);
        button->setObjectName(objectName() + QStringLiteral("_%1").arg(i));
        connect(button, &QRadioButton::toggled, this, [this] { updateTabStop(); });
        connect(button, &QRadioButton::clicked, this, [this, i] { emit clicked(i); });
        button->installEventFilter(this);
        buttons_.append(button);
        button->show();
    }
    if (pending >= 0 && pending < buttons_.size())
        setItemIndex(pending);
    updateTabStop();
    arrangeButtons();
}

void RadioGroup::setColumns(int columns) {
    columns_ = std::max(1, columns);
    arrangeButtons();
}

int RadioGroup::itemIndex() const {
    for (int i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked())
            return i;
    return -1;
}

void RadioGroup::setItemIndex(int index) {
    pendingIndex_ = buttons_.isEmpty() ? index : -1;
    for (int i = 0; i < buttons_.size(); ++i) {
        // An exclusive button cannot be unchecked directly, so lift the exclusivity for it.
        buttons_[i]->setAutoExclusive(false);
        buttons_[i]->setChecked(i == index);
        buttons_[i]->setAutoExclusive(true);
    }
    updateTabStop();
}

QString RadioGroup::selectedText() const {
    const int index = itemIndex();
    return index < 0 ? QString() : items_[index];
}

void RadioGroup::resizeEvent(QResizeEvent *event) {
    QGroupBox::resizeEvent(event);
    arrangeButtons();
}

void RadioGroup::changeEvent(QEvent *event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        arrangeButtons();
}

// The arrow keys select the previous or next item, wrapping at the ends, as in a Windows
// radio group (Qt's own arrow handling goes by screen position and stops at the ends).
bool RadioGroup::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return QGroupBox::eventFilter(watched, event);
    const int from = buttons_.indexOf(static_cast<QRadioButton *>(watched));
    const auto *key = static_cast<QKeyEvent *>(event);
    if (from < 0 || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left:
            stepSelection(from, -1);
            return true;
        case Qt::Key_Down:
        case Qt::Key_Right:
            stepSelection(from, +1);
            return true;
        default:
            return false;
    }
}

void RadioGroup::stepSelection(int from, int step) {
    const int count = int(buttons_.size());
    for (int n = 1; n < count; ++n) {
        const int i = ((from + step * n) % count + count) % count;
        if (!buttons_[i]->isEnabled())
            continue;
        buttons_[i]->setFocus(Qt::TabFocusReason);
        if (!buttons_[i]->isChecked()) {
            buttons_[i]->setChecked(true);
            emit clicked(i);
        }
        return;
    }
}

// The buttons fill the box below its caption: equal columns, and within a column equal rows.
void RadioGroup::arrangeButtons() {
    if (buttons_.isEmpty())
        return;
    const int perColumn = (int(buttons_.size()) + columns_ - 1) / columns_;
    const int textHeight = fontMetrics().height();
    const int buttonWidth = std::max(1, (width() - 10) / columns_);
    const int free = std::max(0, height() - textHeight - 5);
    const int buttonHeight = std::max(1, free / perColumn);
    const int topMargin = textHeight + 1 + (free % perColumn) / 2;
    for (int i = 0; i < buttons_.size(); ++i) {
        const int column = i / perColumn;
        const int row = i % perColumn;
        buttons_[i]->setGeometry(column * buttonWidth + 8, row * buttonHeight + topMargin,
                                 buttonWidth, buttonHeight);
    }
}

// Tab reaches the group through its selected button (the first one when none is selected);
// the others take the focus only by mouse or by the arrow keys.
void RadioGroup::updateTabStop() {
    const int selected = std::max(0, itemIndex());
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setFocusPolicy(i == selected ? Qt::StrongFocus : Qt::ClickFocus);
    setFocusProxy(buttons_.value(selected));
}

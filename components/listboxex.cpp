// SPDX-License-Identifier: MIT
#include "listboxex.h"

#include <QEvent>
#include <QFontMetrics>
#include <QScrollBar>

#include <algorithm>

TListBoxEx::TListBoxEx(QWidget *parent) : QListWidget(parent) {
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every way of changing the items ends up in the model, so watching it covers them all.
    QAbstractItemModel *items = model();
    connect(items, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { LBAdd(first, last); });
    connect(
        items, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex &, int first, int last) { DeletedWidth = WidestOf(first, last); });
    connect(items, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { LBDelete(first, last); });
    connect(items, &QAbstractItemModel::modelReset, this, [this] { LBResetContent(); });
    // A text changed in place can only widen the range here; a shortened text keeps it until
    // the next removal or clearing measures the list again.
    connect(items, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                LBAdd(topLeft.row(), bottomRight.row());
            });
}

void TListBoxEx::SetSpace(int value) {
    SetHorizontalExtent(FWidestWidth + value);
    FSpace = value;
}

int TListBoxEx::GetTextWidth(int index) const {
    const QListWidgetItem *entry = item(index);
    if (!entry)
        return 0;
    return QFontMetrics(font()).horizontalAdvance(entry->text());
}

void TListBoxEx::LBAdd(int first, int last) {
    const int width = WidestOf(first, last);
    if (width <= FWidestWidth)
        return;
    SetHorizontalExtent(width + FSpace);
    FWidestWidth = width;
}

void TListBoxEx::LBDelete(int, int) {
    // Only losing the widest item can narrow the range; then the rest is measured once.
    if (DeletedWidth < FWidestWidth)
        return;
    const int widest = WidestOf(0, count() - 1);
    SetHorizontalExtent(widest + FSpace);
    FWidestWidth = widest;
}

void TListBoxEx::LBResetContent() {
    SetHorizontalExtent(FSpace);
    FWidestWidth = 0;
}

int TListBoxEx::WidestOf(int first, int last) const {
    int widest = 0;
    for (int row = std::max(first, 0); row <= last; ++row)
        widest = std::max(widest, GetTextWidth(row));
    return widest;
}

void TListBoxEx::SetHorizontalExtent(int extent) {
    FHorizontalExtent = extent;
    updateGeometries();
}

void TListBoxEx::updateGeometries() {
    QListWidget::updateGeometries();
    // The range reaches the end of the widest text; no bar while everything fits.
    QScrollBar *bar = horizontalScrollBar();
    const int page = viewport()->width();
    bar->setRange(0, std::max(0, FHorizontalExtent - page));
    bar->setPageStep(page);
}

void TListBoxEx::changeEvent(QEvent *event) {
    QListWidget::changeEvent(event);
    // Widths are measured in the list's font, so a new font measures every item again.
    if (event->type() == QEvent::FontChange) {
        FWidestWidth = WidestOf(0, count() - 1);
        SetHorizontalExtent(FWidestWidth + FSpace);
    }
}

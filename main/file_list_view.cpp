// SPDX-License-Identifier: MIT
#include "file_list_view.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {
// Draws the list's grid lines: a line along the right and the bottom edge of every cell.
class GridLineDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A row is tall enough for the font's descenders (an underscore stays visible) above the
    // grid line drawn along its bottom edge.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        return {size.width(), std::max(size.height(), option.fontMetrics.lineSpacing() + 3)};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        const QRect r = option.rect;
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};

}  // namespace

FileListView::FileListView(QWidget *parent) : QTreeView(parent) {
    setItemDelegate(new GridLineDelegate(this));
    appendLayout_.setSingleShot(true);
    appendLayout_.setInterval(40);
    connect(&appendLayout_, &QTimer::timeout, this, [this] { scheduleDelayedItemsLayout(); });
}

void FileListView::FlushAppendedRows() {
    if (!appendLayout_.isActive())
        return;
    appendLayout_.stop();
    scheduleDelayedItemsLayout();
    executeDelayedItemsLayout();
}

void FileListView::rowsInserted(const QModelIndex &parent, int start, int end) {
    const bool appended = !parent.isValid() && model() && end == model()->rowCount() - 1;
    if (!appended) {
        QTreeView::rowsInserted(parent, start, end);
        return;
    }
    QAbstractItemView::rowsInserted(parent, start, end);
    if (!appendLayout_.isActive())
        appendLayout_.start();
}

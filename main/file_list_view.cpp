#include "file_list_view.h"

FileListView::FileListView(QWidget *parent) : QTreeView(parent) {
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

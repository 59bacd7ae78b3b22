// SPDX-License-Identifier: MIT
#include "file_list_view.h"

#include "filelist_model.h"
#include "list_history.h"
#include "settings.h"
#include "tag_text_filter.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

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
        // The taller of the base height and the line spacing plus 3 wins: with a line spacing of
        // 17, a base height of 18 becomes 20, while one of 24 stays 24.
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        return {size.width(), std::max(size.height(), option.fontMetrics.lineSpacing() + 3)};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        // The cell is painted first, so that its background cannot cover the lines. The painter is
        // shared with the cells painted after this one, which is why the pen is put back.
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        // QRect's right and bottom are the last pixels inside the rectangle: a cell 100 wide at x
        // 0 gets its line at x 99, within its own area.
        const QRect r = option.rect;
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // An editor that is not a line edit gives null here and is left as the base class made it.
        if (auto *box = qobject_cast<QLineEdit *>(editor))
            KeepValueOnOneLine(box);
        return editor;
    }
    // An edit is one step of the list's history.
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override {
        // The cast holds because the view's constructor makes the delegate with the view as its
        // parent; under any other parent it would be undefined.
        auto *view = static_cast<const FileListView *>(parent());
        // The step must stay in scope until the base class has written the value, or the write
        // would fall outside it.
        ListStep step(view->history());
        QStyledItemDelegate::setModelData(editor, model, index);
    }

  protected:
    // The keys that end an edit belong to the box while it is open, before any of the
    // window's shortcuts (Enter would open the edit dialog).
    bool eventFilter(QObject *object, QEvent *event) override {
        // Qt sends ShortcutOverride before it looks for a shortcut. Accepting it makes the key
        // arrive again as an ordinary key press, which passes through to the base class below, and
        // that is what ends the edit.
        if (event->type() == QEvent::ShortcutOverride) {
            switch (static_cast<QKeyEvent *>(event)->key()) {
                case Qt::Key_Return:
                case Qt::Key_Enter:
                case Qt::Key_Escape:
                case Qt::Key_Tab:
                case Qt::Key_Backtab:
                    event->accept();
                    return true;
                default:
                    break;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

}  // namespace

FileListView::FileListView(QWidget *parent) : QTreeView(parent) {
    setEditTriggers(EditKeyPressed | SelectedClicked);
    // setItemDelegate takes no ownership, so the parent is what deletes the delegate; setModelData
    // also relies on it to reach the history.
    setItemDelegate(new GridLineDelegate(this));
    // The first appended row starts the 40 ms and later ones do not restart them, so rows arriving
    // every 5 ms share one layout instead of pushing it back.
    appendLayout_.setSingleShot(true);
    appendLayout_.setInterval(40);
    connect(&appendLayout_, &QTimer::timeout, this, [this] { scheduleDelayedItemsLayout(); });
}

// Needs the model and the parent widget to be in place, as the first call connects to the one and
// puts the label in the other. Later calls only change the text.
void FileListView::SetEmptyHint(const QString &text) {
    if (!emptyHint_) {
        emptyHint_ = new QLabel(parentWidget());
        emptyHint_->setObjectName(QStringLiteral("L_EmptyHint"));
        emptyHint_->setAlignment(Qt::AlignCenter);
        emptyHint_->setWordWrap(true);
        emptyHint_->setMargin(12);
        emptyHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
        emptyHint_->setForegroundRole(QPalette::PlaceholderText);
        // Signals from a model set later are not followed.
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model(), signal, this, &FileListView::PlaceEmptyHint);
        connect(model(), &QAbstractItemModel::modelReset, this, &FileListView::PlaceEmptyHint);
        connect(model(), &QAbstractItemModel::layoutChanged, this, &FileListView::PlaceEmptyHint);
    }
    emptyHint_->setText(text);
    PlaceEmptyHint();
}

void FileListView::PlaceEmptyHint() {
    if (!emptyHint_)
        return;
    // The label is a sibling of the list, so the viewport's corner is mapped to their common
    // parent. Taking the viewport rather than the whole list leaves the header uncovered.
    emptyHint_->setGeometry(
        QRect(viewport()->mapTo(emptyHint_->parentWidget(), QPoint(0, 0)), viewport()->size()));
    emptyHint_->setVisible(isVisible() && model() && model()->rowCount() == 0);
    emptyHint_->raise();
}

// The hint follows the list's place and visibility, and its rows' area.
bool FileListView::event(QEvent *event) {
    const bool done = QTreeView::event(event);
    if (event->type() == QEvent::Move || event->type() == QEvent::Show ||
        event->type() == QEvent::Hide)
        PlaceEmptyHint();
    return done;
}

bool FileListView::viewportEvent(QEvent *event) {
    // The viewport can change size while the list itself does not, for example when a scroll bar
    // appears, so event() alone would miss it.
    const bool done = QTreeView::viewportEvent(event);
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        PlaceEmptyHint();
    return done;
}

void FileListView::WidenColumnToTexts(int column, int most) {
    // With texts 180 wide, a caption of 60 and `most` 150, the column is wanted at 150; one
    // already at 200 stays there.
    const int wanted =
        std::min(most, std::max(sizeHintForColumn(column), header()->sectionSizeHint(column)));
    if (wanted > columnWidth(column))
        setColumnWidth(column, wanted);
}

// An idle timer means that no appended rows are waiting for it. Otherwise the layout has to be
// scheduled first, because executeDelayedItemsLayout only carries out one that is pending.
void FileListView::FlushAppendedRows() {
    if (!appendLayout_.isActive())
        return;
    appendLayout_.stop();
    scheduleDelayedItemsLayout();
    executeDelayedItemsLayout();
}

void FileListView::rowsInserted(const QModelIndex &parent, int start, int end) {
    // The rows are already in the model here: three rows added to ten come as 10 to 12 with a row
    // count of 13, so 12 == 13 - 1 marks an append. Rows put in anywhere else take the tree view's
    // own path at once.
    const bool appended = !parent.isValid() && model() && end == model()->rowCount() - 1;
    if (!appended) {
        QTreeView::rowsInserted(parent, start, end);
        return;
    }
    // Calls the grandparent class on purpose: it does the general view's part and skips the tree
    // view's layout, which the timer brings later.
    QAbstractItemView::rowsInserted(parent, start, end);
    if (!appendLayout_.isActive())
        appendLayout_.start();
}

// Walks visual positions, not column numbers, so the result follows dragged columns. With the
// header showing 2, 0, 1, a step of +1 from column 0 goes from position 1 to 2 and tests column 1.
// Hidden and non-value columns are passed over, and running off either end gives -1.
int FileListView::NextValueColumn(int column, int step) const {
    const QHeaderView *columns = header();
    for (int visual = (column < 0 ? -1 : columns->visualIndex(column)) + step;
         visual >= 0 && visual < columns->count(); visual += step) {
        const int next = columns->logicalIndex(visual);
        if (!columns->isSectionHidden(next) && IsValueColumn(next))
            return next;
    }
    return -1;
}

// F2 on a cell that cannot be edited edits the row's first value column shown.
bool FileListView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) {
    if (trigger == EditKeyPressed && index.isValid() && !IsValueColumn(index.column())) {
        const int target = NextValueColumn(-1, +1);
        if (target < 0)
            return false;
        const QModelIndex cell = index.siblingAtColumn(target);
        // NoUpdate moves the current cell but leaves the selected rows as they are. The edited
        // cell has to be the current one, since closeEditor starts from it on Tab.
        selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
        return QTreeView::edit(cell, trigger, event);
    }
    return QTreeView::edit(index, trigger, event);
}

// Tab (Shift+Tab) has already applied the edit: the next (previous) value column of the same
// row is edited, and after the last one the edit ends.
void FileListView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
    if (hint != QAbstractItemDelegate::EditNextItem &&
        hint != QAbstractItemDelegate::EditPreviousItem) {
        QTreeView::closeEditor(editor, hint);
        return;
    }
    // Read before the editor closes, so that the step starts from the cell that was edited.
    const QModelIndex current = currentIndex();
    // NoHint keeps the base class from choosing a neighbouring cell itself, which would disregard
    // the value columns.
    QTreeView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    const int next =
        NextValueColumn(current.column(), hint == QAbstractItemDelegate::EditNextItem ? 1 : -1);
    if (!current.isValid() || next < 0)
        return;
    const QModelIndex cell = current.siblingAtColumn(next);
    selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
    scrollTo(cell);
    // AllEditTriggers opens the editor whichever triggers the view is set to.
    QTreeView::edit(cell, AllEditTriggers, nullptr);
}

void FileListView::SetUpColumns() {
    QHeaderView *header = this->header();
    header->setSectionsMovable(true);
    // A tree view pins its first column unless told otherwise.
    header->setFirstSectionMovable(true);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, &FileListView::ShowHeaderMenu);
    // A width the user (or a command) sets stays: the column is no longer widened to its texts.
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        if (!widening_)
            widenedColumns_.removeAll(column);
    });

    headerMenu_ = new QMenu(this);
    headerMenu_->setObjectName(QStringLiteral("S_HeaderMenu"));
    // One item per column, in column order and before anything else: SyncHeaderMenu finds a
    // column's item by its index in the menu.
    for (int column = 0; column < ListColumnCount; ++column) {
        QAction *action = headerMenu_->addAction(
            model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        action->setObjectName(QStringLiteral("S_Column%1").arg(column));
        action->setCheckable(true);
        action->setChecked(true);
        // `triggered` comes from the user's choice and not from setChecked, so SyncHeaderMenu can
        // set the check marks without running this again.
        connect(action, &QAction::triggered, this, [this, column](bool shown) {
            QHeaderView *header = this->header();
            // Must be read before hiding, as a hidden section reports a size of 0.
            if (!shown)
                hiddenWidths_[column] = header->sectionSize(column);
            header->setSectionHidden(column, !shown);
            // A column that comes back without a width gets its kept one, and at least 20 pixels
            // so that it can be seen and dragged.
            if (shown && header->sectionSize(column) <= 0)
                header->resizeSection(column, std::max(hiddenWidths_[column], 20));
            emit shownColumnsChanged();
            SyncHeaderMenu();
        });
    }
    headerMenu_->addSeparator();
    QAction *reset = headerMenu_->addAction(tr("既定に戻す"));
    reset->setObjectName(QStringLiteral("S_ResetColumns"));
    connect(reset, &QAction::triggered, this, &FileListView::ResetColumns);
    ApplyDesignedColumnWidths();
    ApplyColumnLayout(Settings::DefaultColumnOrder(), {});
}

void FileListView::ShowHeaderMenu(const QPoint &position) {
    // Columns may have changed since the menu was last open.
    SyncHeaderMenu();
    headerMenu_->popup(header()->viewport()->mapToGlobal(position));
}

// Each column's item is checked while the column is shown.
void FileListView::SyncHeaderMenu() {
    const QList<QAction *> actions = headerMenu_->actions();
    // The total is needed before the first item is set, because whether a shown column may be
    // hidden depends on all the others.
    int shown = 0;
    for (int column = 0; column < ListColumnCount; ++column)
        shown += !header()->isSectionHidden(column);
    for (int column = 0; column < ListColumnCount; ++column) {
        const bool visible = !header()->isSectionHidden(column);
        actions[column]->setChecked(visible);
        // The last shown column stays: a list without columns could not get them back.
        actions[column]->setEnabled(!visible || shown > 1);
    }
}

// Shows every column, orders them, then hides those asked for. `hidden` is expected to hold valid
// column numbers, as they index hiddenWidths_.
void FileListView::ApplyColumnLayout(const std::array<int, ListColumnCount> &order,
                                     const std::vector<int> &hidden) {
    QHeaderView *header = this->header();
    // Without this a column hidden both before and after would have its width read as 0 below. One
    // hidden at 80 is shown at 80, and 80 is kept again.
    for (int column = 0; column < ListColumnCount; ++column)
        if (header->isSectionHidden(column)) {
            header->setSectionHidden(column, false);
            header->resizeSection(column, std::max(hiddenWidths_[column], 20));
        }
    // Fills positions from the left, so those already filled are not disturbed. From 0, 1, 2 to
    // the order 2, 1, 0: the first move gives 2, 0, 1 and the second 2, 1, 0. A column missing
    // from `order` would break this.
    for (int visual = 0; visual < ListColumnCount; ++visual)
        header->moveSection(header->visualIndex(order[visual]), visual);
    for (int column : hidden) {
        hiddenWidths_[column] = header->sectionSize(column);
        header->setSectionHidden(column, true);
    }
    emit shownColumnsChanged();
    SyncHeaderMenu();
}

void FileListView::ApplyDesignedColumnWidths() {
    for (int column = 0; column < ListColumnCount; ++column)
        setColumnWidth(column, ListColumns[column].designedWidth);
}

void FileListView::ResetColumns() {
    // The layout comes first: it gives hidden columns back their kept widths, which would
    // otherwise overwrite the designed ones.
    ApplyColumnLayout(Settings::DefaultColumnOrder(), {});
    ApplyDesignedColumnWidths();
}

// The inverse of the ordering in ApplyColumnLayout: the result can be handed back to it together
// with HiddenColumns().
std::array<int, ListColumnCount> FileListView::ColumnOrder() const {
    std::array<int, ListColumnCount> order{};
    for (int visual = 0; visual < ListColumnCount; ++visual)
        order[visual] = header()->logicalIndex(visual);
    return order;
}

std::vector<int> FileListView::HiddenColumns() const {
    std::vector<int> hidden;
    for (int column = 0; column < ListColumnCount; ++column)
        if (header()->isSectionHidden(column))
            hidden.push_back(column);
    return hidden;
}

RowFilter::ColumnSet FileListView::ShownColumns() const {
    RowFilter::ColumnSet shown;
    // Indexed by column number, so dragging columns does not change the set.
    for (int column = 0; column < ListColumnCount; ++column)
        shown[column] = !header()->isSectionHidden(column);
    return shown;
}

int FileListView::KeptColumnWidth(int column) const {
    return header()->isSectionHidden(column) ? hiddenWidths_[column] : columnWidth(column);
}

void FileListView::WidenColumnsToTexts() {
    // A viewport 800 wide lets each column grow to 400.
    const int most = viewport()->width() / 2;
    // Each widening emits sectionResized at once. Without the flag its handler would take the
    // column out of widenedColumns_ during the loop over it, and later loads would no longer widen
    // it.
    widening_ = true;
    for (int column : widenedColumns_)
        WidenColumnToTexts(column, most);
    widening_ = false;
}

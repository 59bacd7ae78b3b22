// SPDX-License-Identifier: MIT
#include "list_status.h"

#include "check_counter.h"
#include "list_controller.h"
#include "list_filter.h"

#include <QLabel>
#include <QStatusBar>

// The status bar owns this object and both labels. Changes of counts, load progress and filter are
// gathered by RefreshSoon, while the final call fills in the texts before any signal arrives.
ListStatus::ListStatus(QStatusBar *bar, ListController *list)
    : QObject(bar),
      list_(list),
      counts_(new CheckCounter(list->rows(), this)),
      countLabel_(new QLabel(bar)),
      loadingLabel_(new QLabel(bar)) {
    countLabel_->setObjectName(QStringLiteral("L_Count"));
    bar->addPermanentWidget(countLabel_);
    loadingLabel_->setObjectName(QStringLiteral("L_Loading"));
    bar->addPermanentWidget(loadingLabel_);
    loadingLabel_->hide();
    refresh_.setSingleShot(true);
    connect(&refresh_, &QTimer::timeout, this, &ListStatus::Refresh);
    connect(counts_, &CheckCounter::changed, this, &ListStatus::RefreshSoon);
    // Goes straight to Refresh, so the loading label follows the change without the timer's delay.
    connect(list, &ListController::loadingChanged, this, &ListStatus::Refresh);
    connect(list, &ListController::loadProgressed, this, &ListStatus::RefreshSoon);
    connect(list->filter(), &ListFilter::changed, this, &ListStatus::RefreshSoon);
    Refresh();
}

void ListStatus::RefreshSoon() {
    // A running timer is left alone: 500 signals within 100 ms lead to one refresh, and a steady
    // stream cannot put it off. With 0 the refresh runs once control is back in the event loop.
    if (!refresh_.isActive())
        refresh_.start(list_->IsLoading() ? 100 : 0);
}

void ListStatus::Refresh() {
    // A direct call does the work of a waiting one, which is dropped.
    refresh_.stop();
    const ListFilter *filter = list_->filter();
    // While the filter still tests rows the count waits for it (the filter tells when it is
    // done), rather than make it test them all in this turn.
    if (!filter->isActive())
        countLabel_->setText(
            tr("%1 ファイル / チェック %2").arg(counts_->rows()).arg(counts_->checked()));
    else if (!filter->isPending())
        countLabel_->setText(tr("表示 %1 / 全 %2 ファイル / チェック %3")
                                 .arg(filter->shownCount())
                                 .arg(counts_->rows())
                                 .arg(counts_->checked()));
    // Set before the label is shown, so it does not appear with the number of an earlier load.
    if (list_->IsLoading())
        loadingLabel_->setText(tr("読み込み中 %1").arg(list_->LoadHandled()));
    loadingLabel_->setVisible(list_->IsLoading());
}

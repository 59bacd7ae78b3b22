// SPDX-License-Identifier: MIT
// The main window's commands on whole tags: copying and pasting them, reading them again in a
// chosen character set.
#include "main_window.h"

#include "charset_name.h"
#include "list_columns.h"
#include "list_controller.h"
#include "list_filter.h"
#include "text_tools.h"
#include "ui_main.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QStatusBar>

// Ctrl+Shift+C and Ctrl+Shift+V copy the focused row's tag and set it on the selected rows.
void TNOKU_MAIN::SetUpTagCopy() {
    auto add = [this](const char *name, const QString &caption, QKeySequence key,
                      void (TNOKU_MAIN::*slot)()) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        ui_->S_Edit->insertAction(ui_->S_Exec, action);
        listMenu_->insertAction(ui_->S_Reload, action);
        action->setShortcutVisibleInContextMenu(true);
        return action;
    };
    add("S_CopyTag", tr("タグをコピー"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
        &TNOKU_MAIN::S_CopyTagClick);
    add("S_PasteTag", tr("タグを貼り付け"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
        &TNOKU_MAIN::S_PasteTagClick);
}

void TNOKU_MAIN::SetUpReread() {
    auto *menu = new QMenu(tr("文字コードを指定して読み直す"), this);
    menu->setObjectName(QStringLiteral("S_Reread"));
    for (const TagCharset charset : {TagCharset::Ansi, TagCharset::Utf8}) {
        QAction *action = menu->addAction(QString::fromLatin1(CharsetName(charset)));
        action->setObjectName(charset == TagCharset::Ansi ? QStringLiteral("S_RereadAnsi")
                                                          : QStringLiteral("S_RereadUtf8"));
        connect(action, &QAction::triggered, this,
                [this, charset] { RereadSelectedRows(charset); });
    }
    // Beside the reload, in the edit menu and in the list's menu.
    const QList<QAction *> editActions = ui_->S_Edit->actions();
    const qsizetype reload = editActions.indexOf(ui_->S_Reload);
    QAction *const editNext = reload + 1 < editActions.size() ? editActions[reload + 1] : nullptr;
    ui_->S_Edit->insertMenu(editNext, menu);
    const QList<QAction *> listActions = listMenu_->actions();
    const qsizetype listReload = listActions.indexOf(ui_->S_Reload);
    QAction *const listNext =
        listReload + 1 < listActions.size() ? listActions[listReload + 1] : nullptr;
    listMenu_->insertMenu(listNext, menu);
}

void TNOKU_MAIN::RereadSelectedRows(TagCharset charset) {
    const QList<int> rows = SelectedRowsOrAsk();
    if (rows.isEmpty())
        return;
    const RereadResult result = list_->RereadRows(rows, charset);
    ui_->StatusBar->showMessage(tr("%1 行のタグを %2 として読み直しました")
                                    .arg(result.reread)
                                    .arg(QString::fromLatin1(CharsetName(charset))),
                                10000);
    if (!result.unwritten.isEmpty())
        ShowErrorList(tr("書き込んでいない変更のある %1 行は読み直しませんでした")
                          .arg(result.unwritten.size()),
                      result.unwritten);
    if (!result.failed.isEmpty())
        ShowErrorList(tr("%1 件のファイルを読み込めませんでした").arg(result.failed.size()),
                      result.failed);
}

// The clipboard gets the focused row's tag line (see ListController::TagLine).
void TNOKU_MAIN::S_CopyTagClick() {
    const QModelIndex current = ui_->ListView->currentIndex();
    if (!current.isValid() || !filter_->isShown(current.row()))
        return;
    QGuiApplication::clipboard()->setText(list_->TagLine(current.row()));
    ui_->StatusBar->showMessage(tr("タグをコピーしました"), 10000);
}

// A list of several lines goes to one field (see S_PasteListClick); else the clipboard's first
// line is a tag line (see ListController::PasteTagLine).
void TNOKU_MAIN::S_PasteTagClick() {
    const QList<int> rows = SelectedRowsOrAsk();
    if (rows.isEmpty())
        return;
    QString text = QGuiApplication::clipboard()->text();
    // A list of several lines goes to the field of the current column, one line a row.
    if (const std::optional<QStringList> lines = TNOKU_PASTELIST::ListLines(text);
        lines && lines->size() > 1) {
        const int column = ui_->ListView->currentIndex().column();
        S_PasteListClick(IsValueColumn(column) ? ListColumns[column].field : -1);
        return;
    }
    if (!list_->PasteTagLine(text, rows))
        ui_->StatusBar->showMessage(tr("クリップボードにタグがありません"), 10000);
}

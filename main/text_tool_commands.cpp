// SPDX-License-Identifier: MIT
// The main window's text tools: replace, format, tidy and paste a list, each over the
// selected rows shown, in their shown order, as one undo step.
#include "main_window.h"

#include "list_controller.h"
#include "list_history.h"
#include "ui_main.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QStatusBar>

// Adds the text tools to the edit menu and runs their dialogs. Replace, format and tidy share one
// template that builds the dialog from toolValues_ and lets it store its values back. Pasting a
// list takes its own path, because it also needs a field and the clipboard's text. Both paths end
// in RunTextTool.
void TNOKU_MAIN::SetUpTextTools() {
    QAction *before = ui_->S_Exec;
    auto add = [this, before](const char *name, const QString &caption, QKeySequence key,
                              auto slot) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        // Inserting before the same action each time keeps the tools in the order of the add
        // calls.
        ui_->S_Edit->insertAction(before, action);
        return action;
    };
    add("S_Replace", tr("置換(&H)..."), QKeySequence(Qt::CTRL | Qt::Key_H),
        [this] { S_ReplaceClick(); });
    add("S_Format", tr("書式で設定(&T)..."), {}, [this] { S_FormatClick(); });
    add("S_Tidy", tr("文字を整える(&W)..."), {}, [this] { S_TidyClick(); });
    add("S_PasteList", tr("一覧から貼り付け(&P)..."), {}, [this] { S_PasteListClick(); });
}

bool TNOKU_MAIN::RunTextTool(TextToolDialog &dialog) {
    dialog.move(pos());
    // Has to exist before exec and lives until the return, so it spans all the dialog does.
    ListStep step(history_);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ui_->StatusBar->showMessage(tr("%1 ファイルのタグを変更しました").arg(dialog.changedRows()),
                                10000);
    return true;
}

template <class Dialog>
void TNOKU_MAIN::OpenKeepingTextTool() {
    const QList<int> rows = SelectedRowsOrAsk();
    if (rows.isEmpty())
        return;
    Dialog dialog(this, rows_, rows, toolValues_);
    // The result is ignored, so KeepValues runs after a cancel too.
    RunTextTool(dialog);
    dialog.KeepValues(toolValues_);
}

void TNOKU_MAIN::S_ReplaceClick() {
    OpenKeepingTextTool<TNOKU_REPLACE>();
}

void TNOKU_MAIN::S_FormatClick() {
    OpenKeepingTextTool<TNOKU_FORMAT>();
}

void TNOKU_MAIN::S_TidyClick() {
    OpenKeepingTextTool<TNOKU_TIDY>();
}

// A negative `field` means no choice, and the remembered pasteField is used. The dialog's final
// field is remembered even after a cancel.
void TNOKU_MAIN::S_PasteListClick(int field) {
    const QList<int> rows = SelectedRowsOrAsk();
    if (rows.isEmpty())
        return;
    TNOKU_PASTELIST dialog(this, rows_, rows, field >= 0 ? field : toolValues_.pasteField,
                           QGuiApplication::clipboard()->text());
    RunTextTool(dialog);
    toolValues_.pasteField = dialog.field();
}

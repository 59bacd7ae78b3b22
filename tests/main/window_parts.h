// SPDX-License-Identifier: MIT
#pragma once

// The main window's parts, found by their object names as a user's tools would.

#include "main_window.h"
#include "shoperation.h"

#include <QAction>
#include <QKeySequence>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTreeView>

#include <gtest/gtest.h>

// Searches the window's whole object tree for a child that matches both the type and the object
// name. A miss is recorded as a non-fatal test failure and null is still returned, so the test
// runs on and a caller must check before dereferencing. The window's object tree keeps ownership.
template <class Part>
Part *FindPart(const QObject &window, const char *name) {
    Part *part = window.findChild<Part *>(QString::fromLatin1(name));
    EXPECT_NE(part, nullptr) << "no part named " << name;
    return part;
}

inline QAction *Action(const QObject &window, const char *name) {
    return FindPart<QAction>(window, name);
}
inline QMenu *Menu(const QObject &window, const char *name) {
    return FindPart<QMenu>(window, name);
}
// The object name is matched as a string at run time, so renaming the view still compiles and
// shows up only as a failed lookup.
inline QTreeView *ListViewOf(const QObject &window) {
    return FindPart<QTreeView>(window, "ListView");
}
inline QStatusBar *StatusBarOf(const QObject &window) {
    return FindPart<QStatusBar>(window, "StatusBar");
}
inline TSHOperation *ShopOf(const QObject &window) {
    return FindPart<TSHOperation>(window, "SHOP");
}

// The items of one menu (the menu bar counts as one) that share a mnemonic, as
// "menu: &Undo / &Uncheck All". Separators and hidden items are left out; every menu of the
// window is looked at, the list's own context menus and submenus too.
inline QStringList MnemonicClashes(const QWidget &window) {
    QList<const QWidget *> menus;
    for (const QMenuBar *bar : window.findChildren<QMenuBar *>())
        menus << bar;
    for (const QMenu *menu : window.findChildren<QMenu *>())
        menus << menu;
    QStringList clashes;
    for (const QWidget *menu : menus) {
        QMap<QKeySequence, QStringList> items;
        for (const QAction *action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            const QKeySequence key = QKeySequence::mnemonic(action->text());
            if (!key.isEmpty())
                items[key] << action->text();
        }
        const auto *asMenu = qobject_cast<const QMenu *>(menu);
        const QString name = asMenu && !asMenu->title().isEmpty() ? asMenu->title()
                                                                   : menu->objectName();
        for (const QStringList &texts : items)
            if (texts.size() > 1)
                clashes << name + QStringLiteral(": ") + texts.join(QStringLiteral(" / "));
    }
    return clashes;
}

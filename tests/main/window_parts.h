// SPDX-License-Identifier: MIT
#pragma once

// The main window's parts, found by their object names as a user's tools would.

#include "main_window.h"
#include "shoperation.h"

#include <QAction>
#include <QMenu>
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

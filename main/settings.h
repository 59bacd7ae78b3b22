// SPDX-License-Identifier: MIT
#pragma once

#include "list_columns.h"
#include "text_tools.h"

#include <QRect>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// What the window keeps between runs, in section "Main" of the settings file. Keys of the
// file that this program does not know stay as they are when it is written.
struct Settings {
    static constexpr int ColumnCount = ListColumnCount;

    QRect bounds{100, 100, 1000, 300};  // outer bounds of the window, frame included
    QString folder;                     // the open dialog's initial folder (Dir)
    bool recursive = false;             // folders are loaded with their subfolders
    std::array<int, ColumnCount> columnWidths{};
    // Whether the file gave X, Y, W and H (in this order), and each column's width, as a
    // number; the window takes its first start's for the others.
    std::array<bool, 4> boundsGiven{};
    std::array<bool, ColumnCount> widthsGiven{};
    QString namePattern;    // the last pattern of tags from names
    QString renamePattern;  // the last pattern of names from tags
    QString filter;         // the list's filter text
    // Every column's number in shown order, hidden ones included; the designed order unless
    // the file holds each column exactly once.
    std::array<int, ColumnCount> columnOrder{};
    // The hidden columns; never all of them.
    std::vector<int> hiddenColumns;
    // The last values of the text tools.
    TextToolValues tools;

    // The designed order (see DesignedColumnOrder).
    static std::array<int, ColumnCount> DefaultColumnOrder();

    Settings();

    // The settings in the file at `path`: a missing file or key gives the defaults. Nothing
    // when the file exists but cannot be read.
    static std::optional<Settings> Read(const QString &path);
    // Writes the settings into the file at `path`, safely; false when the file could not be
    // read or written, and then the file is left as it was.
    bool Write(const QString &path) const;
};

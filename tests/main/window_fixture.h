// SPDX-License-Identifier: MIT
#pragma once

// The fixture of the main window's tests: a temporary folder holding the settings file, the
// window made on first use, and what the window asks of the desktop (a CSV file's name, a
// file to open) answered by the test and recorded.

#include "csv_file_dialog.h"
#include "filelist_model.h"
#include "main_window.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <initializer_list>
#include <memory>
#include <vector>

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A path in the test's folder.
    QString Path(const QString &name) const { return dir_.path() + QLatin1Char('/') + name; }
    // The settings file the window reads and writes.
    QString SettingsPath() const { return Path(QStringLiteral("NOKU.ini")); }
    // The window, made on first use (and shown, unless `show` is false).
    TNOKU_MAIN &Window(bool show = true);
    FileListModel &Rows() { return *Window().rows(); }
    // Selects these rows, and only these.
    void Select(std::initializer_list<int> rows);

    QTemporaryDir dir_;
    std::unique_ptr<TNOKU_MAIN> window_;
    // The CSV file dialog's answer (empty: cancelled), and what each dialog was asked for.
    QString csvAnswer_;
    std::vector<CsvFileAction> askedCsv_;
    // What the window handed to the desktop to open.
    std::vector<QUrl> opened_;
};

// SPDX-License-Identifier: MIT
#include "window_fixture.h"

#include "settings_path.h"
#include "shell.h"
#include "window_parts.h"

#include <QItemSelectionModel>

// Runs each test's window against a temporary settings file and recording handlers, which are in
// place before the window is first asked for and removed after it is destroyed.
void WindowTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    SetApplicationTitle(QStringLiteral("NOKU 110108"));
    SetSettingsFilePathOverride(SettingsPath());
    SetBrowseFolderHandler({});
    SetOpenUrlHandler([this](const QUrl &url) {
        opened_.push_back(url);
        return true;
    });
    SetCsvFileDialogHandler([this](QWidget *, CsvFileAction action, const QString &) {
        askedCsv_.push_back(action);
        return csvAnswer_;
    });
}

void WindowTest::TearDown() {
    // Goes first, so that anything the window does while closing still meets the test's settings
    // path and handlers.
    window_.reset();
    SetSettingsFilePathOverride({});
    SetBrowseFolderHandler({});
    SetOpenUrlHandler({});
    SetCsvFileDialogHandler({});
}

TNOKU_MAIN &WindowTest::Window(bool show) {
    // `show` counts only on the call that makes the window: Window(false) must precede Rows() and
    // Select(), which would make it shown.
    if (!window_) {
        window_ = std::make_unique<TNOKU_MAIN>();
        if (show)
            window_->show();
    }
    return *window_;
}

void WindowTest::Select(std::initializer_list<int> rows) {
    QItemSelectionModel *selection = ListViewOf(Window())->selectionModel();
    selection->clearSelection();
    // Each step adds to the selection, so {0, 2} leaves both rows selected and {} leaves none.
    for (int row : rows)
        selection->select(Rows().index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

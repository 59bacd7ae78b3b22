// SPDX-License-Identifier: MIT
#pragma once

#include "filelist_model.h"
#include "row_reread.h"
#include "row_tags.h"

#include <QByteArrayList>
#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class LengthReader;
class ListFilter;
class ListHistory;
class QItemSelectionModel;

// The list and its commands, without a window: the rows, which of them are selected, the undo
// history, the rows the filter shows and the reader of the rows' playing times. A view shows
// the rows with this selection and hides the rows the filter hides; the commands act on the
// rows the user can see.
class ListController : public QObject {
    Q_OBJECT
  public:
    explicit ListController(QObject *parent = nullptr);
    ~ListController() override;

    FileListModel *rows() const { return rows_; }
    QItemSelectionModel *selection() const { return selection_; }
    ListHistory *history() const { return history_; }
    ListFilter *filter() const { return filter_; }

    // The rows the filter shows, in list order.
    QList<int> ShownRows() const;
    // The selected rows the filter shows, in list order.
    QList<int> SelectedRows() const;
    // The checked rows, only those shown unless `all`.
    QList<int> CheckedRows(bool all = false) const;
    // The focused row, or -1.
    int CurrentRow() const;

    // Checks, unchecks or inverts the check of each of the rows, as one step of the history.
    enum class CheckChange { Check, Uncheck, Invert };
    void ChangeChecks(const QList<int> &rows, CheckChange change);
    // Takes the rows out of the list, as one step.
    void DeleteRows(QList<int> rows);
    // Empties the list, as one step.
    void Clear();
    // Measures the row's playing time again when it has none yet (its file was renamed).
    void MeasureAgain(int row);

    // A file a command could not read or write, and why, in the window's words.
    struct FileFailure {
        QString path;
        QString reason;
    };
    // The rows read again from their files, for ApplyReload. `losesChanges` when a row holds
    // changes not yet written (its values differ from what its file held when read or last
    // written; a check alone does not count, nor a change another program made to the file).
    struct Reload {
        struct Row {
            quint64 id;
            std::optional<FileRow> fresh;  // nothing: unread, for `reason`
            QString reason;
        };
        std::vector<Row> rows;
        bool losesChanges = false;
    };
    Reload ReadAgain(const QList<int> &rows) const;
    // Replaces the rows still listed by what their files held, as one step, and returns the
    // files that could not be read again, in row order: their rows stay as they are.
    std::vector<FileFailure> ApplyReload(Reload reload);

    // A row's tag as one line of ten cells separated by tabs: the nine values in field order
    // and the character set ("ANSI", "UTF-8", or nothing for a row without a tag). A line
    // break in a value is written as "↵", as the list shows it, and a tab as a space.
    QString TagLine(int row) const;
    // Sets the values of a tag line (its first line: nine cells, or ten with the character
    // set) on the rows and checks those it changed, as one step. A character set that is not
    // "ANSI" or "UTF-8" leaves each row's own. False, changing nothing, for other text.
    bool PasteTagLine(QString text, const QList<int> &rows);
    // RereadRowsAs and ImportCsvFile (see row_reread.h and row_tags.h), as one step each.
    RereadResult RereadRows(const QList<int> &rows, TagCharset charset);
    std::optional<CsvImportResult> ImportCsv(const QString &path, QString *error);

    // One user action that adds paths: a drop (of any number of paths), the open dialog's
    // files, a chosen folder, or the paths of the command line. While it lasts LoadHandled
    // counts the files it has looked at; a file it cannot open is reported by loadFailed, or,
    // once CollectLoadFailures was called during it, collected and reported at its end by
    // loadFailures. A load started while another runs (a drop during a folder load) is a load
    // of its own.
    class LoadScope {
      public:
        explicit LoadScope(ListController *list);
        ~LoadScope();
        LoadScope(const LoadScope &) = delete;
        LoadScope &operator=(const LoadScope &) = delete;

      private:
        struct Load;
        ListController *list_;
        std::unique_ptr<Load> load_;
        friend class ListController;
    };
    // Loads the files of `paths` (with the subfolders of folders when `recursive`) and returns
    // how many of their files it listed or found listed already; a file that could not be
    // loaded is not counted. `unlisted`, when given, gets the paths none of whose files was
    // counted: a folder without S98 files or whose files all failed, a file that failed.
    // Outside a LoadScope it is a load of its own. The paths are looked at and folders listed
    // on a thread of their own; then the files are read on a pool of threads and listed in
    // their order, in batches, while the program's events go on.
    int LoadPaths(const QByteArrayList &paths, bool recursive, QByteArrayList *unlisted = nullptr);
    bool IsListed(const ListPath &path) const { return rows_->containsPath(path); }
    bool IsLoading() const { return load_ != nullptr; }
    // The files the load that runs now has looked at.
    int LoadHandled() const;
    // The window was closed: the loads that run list nothing more.
    bool LoadCancelled() const;
    void CancelLoads();
    // The load that runs now collects the files it cannot open.
    void CollectLoadFailures();

    // What a write of rows did.
    struct WriteReport {
        int requested = 0;
        int done = 0;  // the rows whose write is over, in order: fewer when stopped
        using Failure = FileFailure;
        std::vector<Failure> failures;  // in row order
        struct Unmappable {
            QString path;
            std::string key;  // a field name, or another line's key
            std::size_t count = 0;
        };
        // The fields whose characters code page 932 cannot hold, written as "?", and in how
        // many files.
        std::vector<Unmappable> unmappable;
        int unmappableFiles = 0;
        // "FOLDER: REASON" when the flush of a written file's folder failed: its files were
        // written but their new entries may not survive a crash.
        QString folderFailure;
        bool complete() const {
            return done == requested && failures.empty() && folderFailure.isEmpty();
        }
    };
    // The rows a write command writes: the focused row when it is checked, the checked rows
    // shown, or every row shown.
    enum class WriteChoice { Focused, Checked, Shown };
    QList<int> RowsToWrite(WriteChoice choice) const;
    // Writes the rows' files, in order: a row whose file was written loses its check and
    // shows the file as written; a row that failed keeps it. A few files are written at once;
    // a longer write runs on threads of its own between writeStarted and writeEnded, while the
    // program's events go on, and StopWrite stops it after the files at hand. The rows cannot
    // change meanwhile: the window keeps its user out (a modal progress box).
    WriteReport WriteRows(const QList<int> &rows);
    void StopWrite() { stopWrite_ = true; }

  signals:
    // A long write began: `total` rows.
    void writeStarted(int total);
    void writeProgressed(int done, int total);
    void writeEnded();
    // A load began or ended.
    void loadingChanged();
    // A load listed some rows.
    void loadProgressed();
    // The rows a load read so far are all in the list: a view lays them out now.
    void loadListed();
    // A file of a load could not be loaded (`inLoad`: during a user action's load, which can
    // collect the failures that follow). Delivered at once; the load waits meanwhile.
    void loadFailed(const QString &path, bool inLoad);
    // The files a load collected, at its end.
    void loadFailures(const QStringList &paths);

  private:
    void ReportLoadFailure(const QString &path);

    bool stopWrite_ = false;
    LoadScope::Load *load_ = nullptr;  // the load that runs now, innermost first
    FileListModel *rows_;
    QItemSelectionModel *selection_;
    ListHistory *history_;
    ListFilter *filter_;
    LengthReader *lengths_;
};

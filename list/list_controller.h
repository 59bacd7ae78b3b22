// SPDX-License-Identifier: MIT
#pragma once

#include "filelist_model.h"

#include <QByteArrayList>
#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>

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
    // how many files it found to read, listed already or not. Outside a LoadScope it is a load
    // of its own. The paths are looked at and folders listed on a thread of their own; then
    // the files are read on a pool of threads and listed in their order, in batches, while
    // the program's events go on.
    int LoadPaths(const QByteArrayList &paths, bool recursive);
    bool IsListed(const ListPath &path) const { return rows_->containsPath(path); }
    bool IsLoading() const { return load_ != nullptr; }
    // The files the load that runs now has looked at.
    int LoadHandled() const;
    // The window was closed: the loads that run list nothing more.
    bool LoadCancelled() const;
    void CancelLoads();
    // The load that runs now collects the files it cannot open.
    void CollectLoadFailures();

  signals:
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

    LoadScope::Load *load_ = nullptr;  // the load that runs now, innermost first
    FileListModel *rows_;
    QItemSelectionModel *selection_;
    ListHistory *history_;
    ListFilter *filter_;
    LengthReader *lengths_;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "filelist_model.h"

#include <QObject>
#include <QString>

#include <deque>
#include <utility>
#include <vector>

class QItemSelectionModel;

// The undo and redo of the commands that change the list. A command runs between Begin and
// Commit (see ListStep); the model records the rows it changes, removes or appends, and
// Commit keeps them, with the selection before and after, as one step. A step holds the changed
// values and checks of the changed rows only (see RowChanges), so its memory grows with what
// the command changed, not with the list or the rows.
// Undo changes only the list: a row whose file was written meanwhile comes back checked, so
// that writing again restores the file.
class ListHistory : public QObject {
    Q_OBJECT
  public:
    // At least this many steps are kept; the oldest go first.
    static constexpr int MaxSteps = 200;

    ListHistory(FileListModel *rows, QItemSelectionModel *selection, QObject *parent = nullptr);
    ~ListHistory() override;

    // Commands may nest (a command run from another's dialog): only the outermost makes a step.
    void Begin();
    // A command that changed nothing leaves no step.
    void Commit();
    // A step that cannot be undone, such as renaming files: undoing or redoing it changes
    // nothing and answers `note` for the status bar.
    void AddNoteStep(const QString &note);

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // Each answers the step's note, empty for a step that was undone or redone.
    QString Undo();
    QString Redo();

  signals:
    void changed();

  private:
    struct Selection {
        std::vector<std::pair<int, int>> ranges;  // first and last row of each selected run
        int current = -1;
    };
    struct Step {
        // The changed rows as they were before the step while it is done, as they were after
        // it while it is undone: undo and redo exchange them with the list's.
        RowChanges changes;
        std::vector<RowRecord::Removal> removals;
        std::vector<FileRow> appended;
        Selection selectionBefore;
        Selection selectionAfter;
        QString note;
    };
    Selection CurrentSelection() const;
    void Select(const Selection &selection);
    void Push(Step step);

    FileListModel *rows_;
    QItemSelectionModel *selection_;
    std::deque<Step> undo_;
    std::vector<Step> redo_;
    RowRecord record_;
    Selection selectionAtBegin_;
    int depth_ = 0;
};

// One command's step: begins on construction and commits when it goes. Does nothing without
// a history.
class ListStep {
  public:
    explicit ListStep(ListHistory *history) : history_(history) {
        if (history_)
            history_->Begin();
    }
    ~ListStep() {
        if (history_)
            history_->Commit();
    }
    ListStep(const ListStep &) = delete;
    ListStep &operator=(const ListStep &) = delete;

  private:
    ListHistory *history_;
};

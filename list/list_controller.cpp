// SPDX-License-Identifier: MIT
#include "list_controller.h"

#include "length_reader.h"
#include "list_filter.h"
#include "list_history.h"

#include "background_write.h"
#include "charset_name.h"
#include "failure_words.h"
#include "file_loading.h"
#include "row_io.h"
#include "row_loader.h"
#include "row_path.h"
#include "safe_file.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

ListController::ListController(QObject *parent)
    : QObject(parent),
      rows_(new FileListModel(this)),
      selection_(new QItemSelectionModel(rows_, this)),
      history_(new ListHistory(rows_, selection_, this)),
      filter_(new ListFilter(rows_, selection_, this)),
      lengths_(new LengthReader(this)) {
    // A loaded row comes with its playing time; only rows without one are measured.
    connect(rows_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                for (int row = first; row <= last; ++row)
                    MeasureAgain(row);
            });
    connect(lengths_, &LengthReader::measured, rows_,
            [this](const std::vector<MeasuredLength> &lengths) { rows_->applyLengths(lengths); });
    connect(rows_, &QAbstractItemModel::modelReset, lengths_, &LengthReader::CancelAll);
}

ListController::~ListController() = default;

QList<int> ListController::ShownRows() const {
    return filter_->shownRows();
}

QList<int> ListController::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex &index : selection_->selectedRows())
        if (filter_->isShown(index.row()))
            rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<int> ListController::CheckedRows(bool all) const {
    QList<int> rows;
    for (int row = 0; row < rows_->count(); ++row)
        if (rows_->isChecked(row) && (all || filter_->isShown(row)))
            rows.push_back(row);
    return rows;
}

int ListController::CurrentRow() const {
    const QModelIndex current = selection_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ListController::ChangeChecks(const QList<int> &rows, CheckChange change) {
    ListStep step(history_);
    for (int row : rows)
        rows_->setChecked(row, change == CheckChange::Invert ? !rows_->isChecked(row)
                                                             : change == CheckChange::Check);
}

void ListController::DeleteRows(QList<int> rows) {
    ListStep step(history_);
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Runs of neighbouring rows go in one removal, from the last row up.
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i + 1;
        while (j < rows.size() && rows[j] == rows[j - 1] - 1)
            ++j;
        rows_->removeRows(rows[j - 1], int(j - i));
        i = j;
    }
}

void ListController::Clear() {
    ListStep step(history_);
    rows_->clearRows();
}

void ListController::MeasureAgain(int row) {
    if (rows_->row(row).length.state == RowLength::NotMeasured)
        lengths_->Enqueue(rows_->row(row));
}

ListController::Reload ListController::ReadAgain(const QList<int> &rows) const {
    Reload reload;
    for (int row : rows) {
        const FileRow &listed = rows_->row(row);
        Failure failure;
        std::optional<FileRow> fresh = LoadFileRow(RowPathBytes(listed), true, &failure);
        const bool changed =
            fresh && (listed.loaded ? HasUnwrittenChanges(listed) : TagDiffers(listed, *fresh));
        reload.losesChanges = reload.losesChanges || changed;
        const QString why = fresh ? QString() : FailureWords(failure);
        reload.rows.push_back({listed.id, std::move(fresh), why});
    }
    return reload;
}

std::vector<ListController::FileFailure> ListController::ApplyReload(Reload reload) {
    ListStep step(history_);
    std::vector<FileFailure> failures;
    // Rows are held by their ids: while the question was up other commands may have sorted,
    // deleted or reloaded rows.
    for (Reload::Row &read : reload.rows) {
        const int row = rows_->indexOfId(read.id);
        if (row < 0)
            continue;
        if (!read.fresh) {
            failures.push_back({rows_->subItem(row, FileRow::PathSubItem), read.reason});
            continue;
        }
        read.fresh->walkedFrom = rows_->row(row).walkedFrom;  // reached as before
        rows_->replaceRow(row, std::move(*read.fresh));
    }
    return failures;
}

QString ListController::TagLine(int row) const {
    const RowTag &tag = rows_->tag(row);
    QStringList cells;
    for (const QString &value : tag.values)
        cells.push_back(ShownLine(value).replace(QLatin1Char('\t'), QLatin1Char(' ')));
    cells.push_back(tag.hasTag ? QString::fromLatin1(CharsetName(tag.charset)) : QString());
    return cells.join(QLatin1Char('\t'));
}

bool ListController::PasteTagLine(QString text, const QList<int> &rows) {
    text = text.left(text.indexOf(QLatin1Char('\n')));
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    const QStringList cells = text.split(QLatin1Char('\t'));
    if (cells.size() != TagTextFieldCount && cells.size() != TagTextFieldCount + 1)
        return false;
    TagValues values;
    for (int field = 0; field < TagTextFieldCount; ++field)
        values[field] = FromShownLine(cells[field]).toStdString();
    std::optional<TagCharset> charset;
    if (cells.size() > TagTextFieldCount)
        charset = ParseCharsetName(cells[TagTextFieldCount].trimmed().toStdString());
    ListStep step(history_);
    for (int row : rows) {
        const FileRow before = rows_->row(row);
        if (SetRowTagValues(*rows_, row, values, charset))
            CheckEditedRow(*rows_, row, before);
    }
    return true;
}

RereadResult ListController::RereadRows(const QList<int> &rows, TagCharset charset) {
    ListStep step(history_);
    return RereadRowsAs(*rows_, rows, charset);
}

std::optional<CsvImportResult> ListController::ImportCsv(const QString &path, QString *error) {
    ListStep step(history_);
    return ImportCsvFile(*rows_, path, error);
}

// ---- Loading ----

struct ListController::LoadScope::Load {
    Load *outer = nullptr;
    int handled = 0;
    bool collectFailures = false;
    bool cancelled = false;  // the window was closed: nothing more is listed
    // The innermost listing of the load's files, the one whose rows go into the list now.
    const void *listing = nullptr;
    QStringList failures;
};

ListController::LoadScope::LoadScope(ListController *list)
    : list_(list), load_(std::make_unique<Load>()) {
    load_->outer = list->load_;
    list->load_ = load_.get();
    emit list->loadingChanged();
}

ListController::LoadScope::~LoadScope() {
    list_->load_ = load_->outer;
    emit list_->loadingChanged();
    if (!load_->failures.isEmpty())
        emit list_->loadFailures(load_->failures);
}

int ListController::LoadHandled() const {
    return load_ ? load_->handled : 0;
}

bool ListController::LoadCancelled() const {
    return load_ && load_->cancelled;
}

void ListController::CancelLoads() {
    for (LoadScope::Load *load = load_; load; load = load->outer)
        load->cancelled = true;
}

void ListController::CollectLoadFailures() {
    if (load_)
        load_->collectFailures = true;
}

void ListController::ReportLoadFailure(const QString &path) {
    if (load_ && load_->collectFailures)
        load_->failures.push_back(path);
    else
        emit loadFailed(path, load_ != nullptr);
}

namespace {
// Runs `work` on a thread of its own while the program's events go on, and returns once it is
// done.
void RunBesideEvents(const std::function<void()> &work) {
    QEventLoop loop;
    std::thread thread([&] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    thread.join();
}

// How often read rows are handed to the list, and how long and how many rows one turn of the
// event loop may spend listing them (adding a row to the list costs more than taking it), so
// the window repaints and answers throughout a long load.
constexpr int DeliverIntervalMs = 25;
constexpr qint64 DeliverBudgetMs = 8;
constexpr std::size_t DeliverRowsPerTurn = 256;
}  // namespace

// Other handlers run meanwhile (even one that clears the list, starts another load or closes
// the window); the load keeps only its own list of paths, never row indices.
int ListController::LoadPaths(const QByteArrayList &paths, bool recursive,
                              QByteArrayList *unlisted) {
    // A path added by itself, outside any user action, is a load of its own.
    std::optional<LoadScope> ownLoad;
    if (!load_)
        ownLoad.emplace(this);
    LoadScope::Load *load = load_;
    std::vector<LoadItem> items;
    RunBesideEvents([&] { items = ExpandPaths(paths, recursive); });
    // The files in the list, by the named path they come from.
    int found = 0;
    std::vector<bool> sourceListed(paths.size());
    auto noteListed = [&](int source) {
        ++found;
        sourceListed[source] = true;
    };
    auto result = [&] {
        if (unlisted)
            for (qsizetype source = 0; source < paths.size(); ++source)
                if (!sourceListed[source])
                    unlisted->push_back(paths[source]);
        return found;
    };
    // A file already listed is not read again; its turn is only counted.
    const std::size_t before = items.size();
    std::erase_if(items, [&](const LoadItem &item) {
        if (!IsListed(item.path))
            return false;
        noteListed(item.source);
        return true;
    });
    load->handled += int(before - items.size());
    if (items.empty() || load->cancelled) {
        emit loadListed();
        return result();
    }
    QEventLoop loop;
    const void *outerListing = std::exchange(load->listing, &loop);
    bool delivering = false;
    std::optional<RowLoader> loader;
    // Rows go into the list in batches; a row that cannot be loaded ends the batch before
    // it is reported, so the list shows every row before it.
    std::vector<FileRow> batch;
    QSet<QByteArray> batchPaths;
    auto appendBatch = [&] {
        rows_->appendRows(std::move(batch));
        batch.clear();
        batchPaths.clear();
    };
    std::function<void()> deliver = [&] {
        // A failure box of this load, or a load started inside it, holds the rows back, so
        // each load lists its files in their order.
        if (!loader || delivering || load_ != load || load->listing != &loop)
            return;
        delivering = true;
        QElapsedTimer spent;
        spent.start();
        bool more = false;
        while (!load->cancelled) {
            if (spent.elapsed() >= DeliverBudgetMs || batch.size() >= DeliverRowsPerTurn) {
                more = true;
                break;
            }
            std::optional<RowLoader::Loaded> next = loader->TakeNext();
            if (!next)
                break;
            // The results come in item order, the items that turned out to be no files passed
            // over.
            const int source = next->source;
            // Listed meanwhile (twice in one drop, or by another load): not added again.
            const QByteArray bytes = next->path.Bytes();
            if (IsListed(next->path) || batchPaths.contains(bytes)) {
                noteListed(source);
            } else if (next->row) {
                noteListed(source);
                batchPaths.insert(bytes);
                batch.push_back(std::move(*next->row));
            } else {
                appendBatch();
                ReportLoadFailure(next->path.text);
            }
            ++load->handled;
        }
        appendBatch();
        emit loadProgressed();
        delivering = false;
        if (load->cancelled || loader->Done())
            loop.quit();
        else if (more)  // the next batch after the pending events
            QMetaObject::invokeMethod(&loop, deliver, Qt::QueuedConnection);
    };
    QTimer tick;
    tick.setInterval(DeliverIntervalMs);
    connect(&tick, &QTimer::timeout, &loop, deliver);
    loader.emplace(std::move(items), [&loop, deliver] {
        QMetaObject::invokeMethod(&loop, deliver, Qt::QueuedConnection);
    });
    tick.start();
    loop.exec();
    // The loop also ends when the program quits: the files not listed yet are dropped.
    loader.reset();
    load->listing = outerListing;
    emit loadListed();
    QCoreApplication::processEvents();
    return result();
}

// ---- Writing ----

namespace {
// A write of more files than this runs beside the events and can be stopped; a few files are
// written at once, too quickly for a progress box to be worth showing.
constexpr int LongWrite = 5;
}  // namespace

QList<int> ListController::RowsToWrite(WriteChoice choice) const {
    switch (choice) {
        case WriteChoice::Focused: {
            const int row = CurrentRow();
            return row >= 0 && rows_->isChecked(row) ? QList<int>{row} : QList<int>{};
        }
        case WriteChoice::Checked:
            return CheckedRows();
        case WriteChoice::Shown:
            return ShownRows();
    }
    return {};
}

ListController::WriteReport ListController::WriteRows(const QList<int> &rows) {
    WriteReport report;
    report.requested = int(rows.size());
    auto note = [&](int position, RowWrite result) {
        const int row = rows[position];
        const QString path = rows_->subItem(row, FileRow::PathSubItem);
        if (!result.written) {
            report.failures.push_back({path, result.reason});
            return;
        }
        rows_->setChecked(row, false);
        rows_->markWritten(row, result.tag, result.file);
        if (!result.unmappable.empty())
            ++report.unmappableFiles;
        for (const TagUnmappable &field : result.unmappable)
            report.unmappable.push_back({path, field.key, field.count});
    };
    std::vector<FileRow> copies;
    copies.reserve(rows.size());
    for (const int row : rows)
        copies.push_back(rows_->row(row));
    if (report.requested <= LongWrite) {
        // Each file is still replaced safely on its own; the folders' entries are flushed once.
        FolderSyncBatch batch;
        for (int i = 0; i < report.requested; ++i)
            note(i, WriteFileRow(copies[i]));
        report.folderFailure = FlushFolders(batch);
        report.done = report.requested;
        return report;
    }
    stopWrite_ = false;
    emit writeStarted(report.requested);
    BackgroundWrite write(std::move(copies));
    auto takeDone = [&] {
        const int done = write.Done();
        for (; report.done < done; ++report.done)
            note(report.done, write.TakeResult(report.done));
        emit writeProgressed(done, report.requested);
    };
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (stopWrite_)
            write.Stop();
        takeDone();
        if (write.Finished())
            loop.quit();
    });
    poll.start();
    loop.exec();
    takeDone();
    report.folderFailure = write.FolderFailure();
    emit writeEnded();
    return report;
}

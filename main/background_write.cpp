// SPDX-License-Identifier: MIT
#include "background_write.h"

#include "reason_text.h"
#include "row_io.h"
#include "safe_file.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProgressDialog>
#include <QTimer>

#include <new>
#include <string_view>
#include <system_error>

namespace {
// A write of more files than this shows its progress and can be cancelled; a few files are
// written at once, too quickly for a dialog to be worth showing.
constexpr std::size_t ProgressThreshold = 5;

// Flushes the folders the batch put off: empty, or the first folder that failed and why.
QString FlushFolders(FolderSyncBatch &batch) {
    std::string folder;
    std::string reason;
    if (batch.Flush(folder, reason))
        return {};
    return QFile::decodeName(QByteArray::fromStdString(folder)) + QStringLiteral(": ") +
           ReasonText("cannot write: " + reason);
}
}  // namespace

BackgroundWrite::BackgroundWrite(std::vector<FileRow> rows)
    : rows_(std::move(rows)),
      written_(rows_.size(), 0),
      ended_(rows_.size(), 0),
      reasons_(rows_.size()) {
    thread_ = std::thread([this] { Run(); });
}

BackgroundWrite::~BackgroundWrite() {
    Stop();
    thread_.join();
}

void BackgroundWrite::Run() {
    // Each file is still replaced safely on its own, under its lock; the folders' entries are
    // flushed once, at the end, by this thread.
    {
        FolderSyncBatch batch;
        std::vector<std::thread> helpers;
        try {
            for (int i = 1; i < share_.Files() && std::size_t(i) < rows_.size(); ++i)
                helpers.emplace_back([this, &batch] {
                    const FolderSyncBatch::Join join(batch);
                    WriteSome();
                });
        } catch (const std::system_error &) {
            // Fewer helpers (none: this thread writes every file) still write them all.
        }
        WriteSome();
        for (std::thread &helper : helpers)
            helper.join();
        folderFailure_ = FlushFolders(batch);
    }
    finished_.store(true, std::memory_order_release);
}

void BackgroundWrite::WriteSome() {
    for (;;) {
        if (stop_.load())
            return;
        const std::size_t row = next_++;
        if (row >= rows_.size())
            return;
        try {
            written_[row] = WriteFileRow(rows_[row], &reasons_[row]) ? 1 : 0;
        } catch (const std::bad_alloc &) {  // out of memory on this thread: not written
            written_[row] = 0;
            reasons_[row] = ReasonText(std::string_view("out of memory"));
        }
        const std::lock_guard lock(mutex_);
        ended_[row] = 1;
        std::size_t done = static_cast<std::size_t>(done_.load(std::memory_order_relaxed));
        while (done < rows_.size() && ended_[done])
            ++done;
        done_.store(static_cast<int>(done), std::memory_order_release);
    }
}

int WriteRowFiles(QWidget *owner, std::vector<FileRow> rows, const RowWritten &note,
                  QString *folderFailure) {
    folderFailure->clear();
    const int total = int(rows.size());
    if (rows.size() <= ProgressThreshold) {
        // Each file is still replaced safely on its own; the folders' entries are flushed once.
        FolderSyncBatch batch;
        for (int i = 0; i < total; ++i) {
            QString reason;
            const bool written = WriteFileRow(rows[i], &reason);
            note(i, written, reason);
        }
        *folderFailure = FlushFolders(batch);
        return total;
    }
    QProgressDialog progress(owner);
    progress.setObjectName(QStringLiteral("WriteProgress"));
    progress.setWindowTitle(QCoreApplication::translate("BackgroundWrite", "書き込み中"));
    progress.setCancelButtonText(QCoreApplication::translate("BackgroundWrite", "中止"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setMinimumDuration(0);
    progress.setRange(0, total);
    progress.setLabelText(QStringLiteral("0 / %1").arg(total));
    progress.setValue(0);

    BackgroundWrite write(std::move(rows));
    int shown = 0;
    auto showDone = [&] {
        const int done = write.Done();
        for (; shown < done; ++shown)
            note(shown, write.Written(shown), write.Reason(shown));
        progress.setLabelText(QStringLiteral("%1 / %2").arg(done).arg(total));
        progress.setValue(done);
    };
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (progress.wasCanceled())
            write.Stop();
        showDone();
        if (write.Finished())
            loop.quit();
    });
    poll.start();
    loop.exec();
    showDone();
    *folderFailure = write.FolderFailure();
    return shown;
}

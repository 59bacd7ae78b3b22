// SPDX-License-Identifier: MIT
#include "background_write.h"

#include "qt_path.h"

#include "failure_words.h"
#include "row_io.h"
#include "safe_file.h"

#include <QByteArray>

#include <algorithm>
#include <new>
#include <system_error>

QString FlushFolders(FolderSyncBatch &batch) {
    std::string folder;
    Failure reason;
    if (batch.Flush(folder, reason))
        return {};
    return DecodeFileName(QByteArray::fromStdString(folder)) + QStringLiteral(": ") +
           FailureWords(Because(FailureCode::CannotWrite, std::move(reason)));
}

BackgroundWrite::BackgroundWrite(std::vector<FileRow> rows)
    : rows_(std::move(rows)), results_(rows_.size()), ended_(rows_.size(), 0) {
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
        // This thread writes too: the pool's threads beside it are one fewer than the files
        // written at once. Fewer helpers (none: this thread writes every file) still write
        // them all.
        const std::size_t writers =
            std::min(static_cast<std::size_t>(helpers_.Size()), rows_.size());
        helpers_.Start(static_cast<int>(writers) - 1, [this, &batch] {
            const FolderSyncBatch::Join join(batch);
            WriteSome();
        });
        WriteSome();
        helpers_.Join();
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
            results_[row] = WriteFileRow(rows_[row]);
        } catch (const std::bad_alloc &) {  // out of memory on this thread: not written
            results_[row] = RowWrite{};
            results_[row].reason = FailureWords(MakeFailure(FailureCode::OutOfMemory));
        }
        rows_[row] = FileRow{};  // its copy is no longer needed
        const std::lock_guard lock(mutex_);
        ended_[row] = 1;
        std::size_t done = static_cast<std::size_t>(done_.load(std::memory_order_relaxed));
        while (done < rows_.size() && ended_[done])
            ++done;
        done_.store(static_cast<int>(done), std::memory_order_release);
    }
}

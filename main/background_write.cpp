#include "background_write.h"

#include "row_io.h"
#include "safe_file.h"

BackgroundWrite::BackgroundWrite(std::vector<FileRow> rows)
    : rows_(std::move(rows)), written_(rows_.size(), 0), reasons_(rows_.size()) {
    thread_ = std::thread([this] { Run(); });
}

BackgroundWrite::~BackgroundWrite() {
    Stop();
    thread_.join();
}

void BackgroundWrite::Run() {
    // Each file is still replaced safely on its own; the folders' entries are flushed once,
    // at the end, by this thread.
    {
        FolderSyncBatch batch;
        for (std::size_t row = 0; row < rows_.size() && !stop_.load(); ++row) {
            written_[row] = WriteFileRow(rows_[row], &reasons_[row]) ? 1 : 0;
            done_.store(static_cast<int>(row + 1), std::memory_order_release);
        }
    }
    finished_.store(true, std::memory_order_release);
}

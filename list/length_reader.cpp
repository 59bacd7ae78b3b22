// SPDX-License-Identifier: MIT
#include "length_reader.h"

#include "file_loading.h"
#include "play_length.h"
#include "row_path.h"
#include "s98v3.h"
#include "thread_priority.h"

#include <utility>

namespace {
// Results are handed to the list at most this often, so a view does its work per batch.
constexpr int DeliverIntervalMs = 25;
}  // namespace

// The thread starts last, because Run uses the mutex, the queue and the timer as soon as it
// exists.
LengthReader::LengthReader(QObject *parent) : QObject(parent) {
    deliverTimer_.setSingleShot(true);
    deliverTimer_.setInterval(DeliverIntervalMs);
    connect(&deliverTimer_, &QTimer::timeout, this, &LengthReader::Deliver);
    thread_ = std::thread([this] { Run(); });
}

LengthReader::~LengthReader() {
    Stop();
}

// The path is copied out before the lock is taken, so the job holds no reference to the row. After
// Stop the call does nothing.
void LengthReader::Enqueue(const FileRow &row) {
    QByteArray path = RowPathBytes(row);
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        jobs_.push_back({row.id, std::move(path)});
    }
    wake_.notify_one();
}

// A file already being measured has left jobs_, so its result still arrives later under its row
// id.
void LengthReader::CancelAll() {
    std::lock_guard lock(mutex_);
    jobs_.clear();
    results_.clear();
}

void LengthReader::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
        results_.clear();
    }
    wake_.notify_one();
    // Joined with the mutex released, since Run needs it to see stopping_. A second call, as from
    // the destructor, finds nothing to join.
    if (thread_.joinable())
        thread_.join();
    deliverTimer_.stop();
}

RowLength LengthReader::Measure(const QByteArray &path) {
    CS98V3 s98;
    PlayLength walked;
    if (!s98.Load(LocalPath(path), &walked)) {
        RowLength unknown;
        unknown.state = RowLength::Unknown;
        return unknown;
    }
    return RowLengthOf(walked, s98);
}

void LengthReader::Run() {
    // Listing rows comes first: the measuring only takes what the rest leaves over.
    LowerCurrentThreadPriority();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_)
            return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Unlocked while the file is read, so Enqueue and CancelAll do not wait for it.
        lock.unlock();
        const RowLength length = Measure(job.path);
        lock.lock();
        if (stopping_)
            return;
        // Only the result that finds results_ empty asks for the timer. Three files done within 25
        // ms cost one request and arrive as one batch.
        const bool firstPending = results_.empty();
        results_.push_back({job.rowId, length});
        // The timer belongs to the GUI thread: it is started there.
        if (firstPending)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // After CancelAll the timer may still be running with results_ empty; starting
                    // it again would put the delivery off.
                    if (!deliverTimer_.isActive())
                        deliverTimer_.start();
                },
                Qt::QueuedConnection);
    }
}

void LengthReader::Deliver() {
    std::vector<MeasuredLength> lengths;
    {
        std::lock_guard lock(mutex_);
        // Emptying results_ lets the next result start the timer again. The signal goes out after
        // the unlock, so a slot may call Enqueue or CancelAll.
        lengths.swap(results_);
    }
    if (!lengths.empty())
        emit measured(lengths);
}

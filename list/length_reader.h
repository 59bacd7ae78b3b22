// SPDX-License-Identifier: MIT
#pragma once

#include "filelist_model.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Measures the playing time of listed files that came into the list without one (a load
// reads a row and its playing time together) on a thread of its own. Each file is loaded and
// its dump walked; the results come back on the GUI thread in batches, a few dozen times a
// second at most, as `measured`.
class LengthReader : public QObject {
    Q_OBJECT
  public:
    explicit LengthReader(QObject *parent = nullptr);
    ~LengthReader() override;  // stops the thread

    // Queues the row's file.
    void Enqueue(const FileRow &row);
    // Forgets the queued files and every result not yet delivered.
    void CancelAll();
    // Stops the thread once the file in hand is done; nothing is measured afterwards.
    void Stop();

    // The length of one file (its path bytes, see row_path.h), as the thread measures it.
    static RowLength Measure(const QByteArray &path);

  signals:
    void measured(const std::vector<MeasuredLength> &lengths);

  private:
    struct Job {
        quint64 rowId;
        QByteArray path;
    };
    void Run();
    void Deliver();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<MeasuredLength> results_;
    bool stopping_ = false;
    QTimer deliverTimer_;
    std::thread thread_;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

// The longest time the event loop was kept from running: the largest gap between two runs of a
// zero-interval timer. The timer keeps the loop spinning, so it costs a core while it runs.
class EventLoopGap {
  public:
    EventLoopGap() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
            last_ = now;
        });
    }
    void Start() {
        last_ = Clock::now();
        longest_ = 0;
        timer_.start(0);
    }
    // The longest gap so far, the one still open included, in milliseconds.
    double LongestMs() {
        timer_.stop();
        const double open = std::chrono::duration<double>(Clock::now() - last_).count();
        return 1000 * std::max(longest_, open);
    }

  private:
    using Clock = std::chrono::steady_clock;
    QTimer timer_;
    Clock::time_point last_;
    double longest_ = 0;
};

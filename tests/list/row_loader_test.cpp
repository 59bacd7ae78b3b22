// SPDX-License-Identifier: MIT
// The pool that reads the list's rows, driven as the window drives it: results taken only
// when the loader calls.
#include "row_loader.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

TEST(RowLoaderTest, CallsWhileTheWindowFillsSoACallerThatOnlyAnswersCallsGetsEveryRow) {
    // Files that are missing fail fast, so the threads run far ahead of the caller; without a
    // call before the window is full they would stop for good.
    QTemporaryDir dir;
    std::vector<LoadItem> items;
    const std::size_t count = 8 * RowLoader::ReadAhead + 7;
    for (std::size_t i = 0; i < count; ++i)
        items.push_back({dir.filePath(QString::number(i) + QStringLiteral(".s98")), i % 5 != 0, true, {}});
    std::mutex mutex;
    std::condition_variable called;
    int calls = 0;
    RowLoader loader(items, [&] {
        const std::lock_guard lock(mutex);
        ++calls;
        called.notify_one();
    });
    std::vector<QString> paths;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!loader.Done()) {
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(called.wait_until(lock, deadline, [&] { return calls > 0; }))
                << "no call after " << paths.size() << " rows";
            calls = 0;
        }
        while (auto loaded = loader.TakeNext()) {
            EXPECT_FALSE(loaded->row.has_value());
            paths.push_back(loaded->path);
        }
    }
    ASSERT_EQ(paths.size(), count);
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(paths[i], items[i].path);
}

// SPDX-License-Identifier: MIT
// The pool that reads the list's rows, driven as the window drives it: results taken only
// when the loader calls.
#include "row_loader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

TEST(RowLoaderTest, CallsWhileTheWindowFillsSoACallerThatOnlyAnswersCallsGetsEveryRow) {
    // Files that are missing fail fast, so the threads run far ahead of the caller; without a
    // call before the window is full they would stop for good.
    QTemporaryDir dir;
    std::vector<LoadItem> items;
    const std::size_t count = 8 * RowLoader::ReadAhead + 7;
    for (std::size_t i = 0; i < count; ++i)
        items.push_back(
            {QFile::encodeName(dir.filePath(QString::number(i) + QStringLiteral(".s98"))),
             i % 5 != 0,
             true,
             0,
             {},
             false});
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
            paths.push_back(loaded->path.text);
        }
    }
    ASSERT_EQ(paths.size(), count);
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(paths[i], items[i].path.text);
}

namespace {

// An item whose type the walk left to the loader (see LoadItem::typeUnknown) that is a folder
// or a pipe is passed over without a word; a file that cannot be read is still reported, and
// the order stays.
TEST(RowLoader, ItemsOfUnknownTypeThatAreNoFilesArePassedOver) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("folder.s98"));
    std::vector<const char *> names{"folder.s98", "missing.s98", "other.s98"};
#if !defined(_WIN32)
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.s98"))).constData(), 0600), 0);
    names.insert(names.begin() + 2, "pipe.s98");
#endif
    std::vector<LoadItem> items;
    for (const char *name : names)
        items.push_back(
            {QFile::encodeName(dir.filePath(QString::fromLatin1(name))), true, true, 0, {}, true});
    RowLoader loader(items);
    std::vector<QString> taken;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!loader.Done() && std::chrono::steady_clock::now() < deadline) {
        if (auto loaded = loader.TakeNext())
            taken.push_back(QFileInfo(loaded->path.text).fileName());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(loader.Done());
    EXPECT_EQ(taken,
              (std::vector<QString>{QStringLiteral("missing.s98"), QStringLiteral("other.s98")}));
}

}  // namespace

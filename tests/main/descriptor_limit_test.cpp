// SPDX-License-Identifier: MIT
// The window's load and write of many files under a tight descriptor limit (ulimit -n): every
// file is listed and every row written, the pools reading and writing fewer files at once.
#include "background_write.h"
#include "file_loading.h"
#include "row_io.h"
#include "row_loader.h"
#include "row_path.h"
#include "s98v3.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <dirent.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

void PutDword(std::string &image, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        image[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string S98Image() {
    const std::string dump("\x00\x01\x02\xFD", 4);
    std::string image(128, '\0');
    image.replace(0, 4, "S983");
    PutDword(image, 4, 10);
    PutDword(image, 8, 1000);
    PutDword(image, 16, 128 + static_cast<uint32_t>(dump.size()));
    PutDword(image, 20, 128);
    PutDword(image, 28, 1);
    PutDword(image, 32, 4);
    PutDword(image, 36, 7987200);
    return image + dump + "[S98]title=old\n" + std::string(1, '\0');
}

long OpenDescriptors() {
    long count = -1;  // the listing's own
    DIR *folder = ::opendir("/proc/self/fd");
    while (folder != nullptr && ::readdir(folder) != nullptr)
        ++count;
    if (folder != nullptr)
        ::closedir(folder);
    return count - 2;  // "." and ".."
}

// Lowers the soft descriptor limit to `room` above what is open now for the object's life.
class TightLimit {
  public:
    explicit TightLimit(long room) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit tight = saved_;
        tight.rlim_cur = static_cast<rlim_t>(OpenDescriptors() + room);
        ok_ = ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
    }
    ~TightLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    bool Ok() const { return ok_; }

  private:
    rlimit saved_{};
    bool ok_ = false;
};

TEST(DescriptorLimit, EveryFileIsLoadedAndWritten) {
    QTemporaryDir dir;
    for (int i = 0; i < 400; ++i) {
        std::ofstream out(dir.filePath(QStringLiteral("f%1.s98").arg(i)).toStdString(),
                          std::ios::binary);
        out << S98Image();
    }
    // Room for the test's own and a few more: as `ulimit -n 20` leaves a small program.
    const TightLimit limit(12);
    ASSERT_TRUE(limit.Ok());

    std::vector<FileRow> rows;
    {
        RowLoader loader(ExpandPaths({QFile::encodeName(dir.path())}, false));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!loader.Done() && std::chrono::steady_clock::now() < deadline) {
            if (std::optional<RowLoader::Loaded> next = loader.TakeNext()) {
                EXPECT_TRUE(next->row) << next->path.text.toStdString();
                if (next->row)
                    rows.push_back(std::move(*next->row));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    ASSERT_EQ(rows.size(), 400u);
    for (FileRow &row : rows)
        row.tag.values[1] = QStringLiteral("written");

    BackgroundWrite write(rows);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!write.Finished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(write.Finished());
    ASSERT_EQ(write.Done(), 400);
    for (int i = 0; i < 400; ++i) {
        const RowWrite result = write.TakeResult(i);
        EXPECT_TRUE(result.written) << result.reason.toStdString();
    }
    EXPECT_TRUE(write.FolderFailure().isEmpty());
    CS98V3 s98;
    ASSERT_TRUE(s98.Load(LocalPath(rows[399])));
    EXPECT_EQ(TagFieldText(s98.Tag, 1), "written");
}

}  // namespace

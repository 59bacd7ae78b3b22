// SPDX-License-Identifier: MIT
// The window's Japanese words for the file model's reasons.
#include "reason_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(ReasonText, KnownReasonsAreJapaneseAndTheRestIsKept) {
    const struct {
        std::string english;
        const char *japanese;
    } cases[] = {
        {"cannot write: read-only file", "書き込めません: 読み取り専用のファイルです"},
        // The system's words after a prefix are kept: they are already in the user's locale.
        {"cannot open: Permission denied", "開けません: Permission denied"},
        {"cannot write: folder not writable: No space left on device",
         "書き込めません: フォルダーに書き込めません: No space left on device"},
        {"cannot read: tag block larger than 16 MiB", "読めません: タグが 16 MiB を超えています"},
        // A path after the backup prefix is never read as a phrase.
        {"cannot write: an untrusted file has the backup name: empty name",
         "書き込めません: バックアップの名前に信頼できないファイルがあります: empty name"},
        {"unsupported S98 version 0x01", "対応していない S98 のバージョンです: 0x01"},
        // A "%1" in a value stays as it is.
        {"unsupported S98 version %1", "対応していない S98 のバージョンです: %1"},
        {"Input/output error", "Input/output error"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(JapaneseReason(c.english), QString::fromUtf8(c.japanese)) << c.english;
        EXPECT_EQ(JapaneseReason(QString::fromStdString(c.english)), QString::fromUtf8(c.japanese))
            << c.english;
    }
}

// SPDX-License-Identifier: MIT
#include "play_length.h"
#include "s98v3.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t DumpAt = 48;

struct WalkCase {
    const char *name;
    Bytes dump;
    uint32_t loopOffset;  // file offset; the dump starts at DumpAt
    bool known;
    uint64_t ticks;
    std::optional<uint64_t> loopTicks;
};

PlayLength Walk(const Bytes &dump, uint32_t loopOffset, std::size_t pieceSize) {
    DumpWalker walker(DumpAt, loopOffset);
    for (std::size_t at = 0; at < dump.size(); at += pieceSize)
        walker.Feed(dump.data() + at, std::min(pieceSize, dump.size() - at));
    return walker.Finish();
}

TEST(PlayLengthTest, WalksEveryKindOfCommandAsAPlayerDoes) {
    const WalkCase cases[] = {
        {"empty dump", {}, 0, true, 0, std::nullopt},
        {"one tick per 0xFF", {0xFF, 0xFF, 0xFF, 0xFD}, 0, true, 3, std::nullopt},
        {"register writes take three bytes, even 0xFF as data",
         {0x00, 0xFF, 0xFE, 0xFF, 0xFD},
         0,
         true,
         1,
         std::nullopt},
        {"short wait: 2 + n", {0xFE, 0x05, 0xFD}, 0, true, 7, std::nullopt},
        {"wait number over several bytes, lowest bits first",
         {0xFE, 0x81, 0x01, 0xFD},  // 1 + (1 << 7) = 129
         0,
         true,
         131,
         std::nullopt},
        {"five-byte number is the longest read",
         {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},  // 2^35 - 1
         0,
         true,
         (uint64_t{1} << 35) + 1,
         std::nullopt},
        {"six-byte number makes the length unknown",
         {0xFE, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
         0,
         false,
         0,
         std::nullopt},
        {"the end mark stops the walk", {0xFF, 0xFD, 0xFF, 0xFF}, 0, true, 1, std::nullopt},
        {"cut-off register write adds nothing", {0xFF, 0x10, 0x20}, 0, true, 1, std::nullopt},
        {"cut-off wait adds nothing", {0xFF, 0xFE, 0x81}, 0, true, 1, std::nullopt},
        {"loop at a command start",
         {0xFF, 0x00, 0x01, 0x02, 0xFF, 0xFF, 0xFD},
         DumpAt + 1,
         true,
         3,
         2},
        {"loop at the dump start", {0xFF, 0xFF, 0xFD}, DumpAt, true, 2, 2},
        {"loop inside a register write is no loop",
         {0xFF, 0x00, 0x01, 0x02, 0xFF, 0xFD},
         DumpAt + 2,
         true,
         2,
         std::nullopt},
        {"loop inside a wait number is no loop",
         {0xFE, 0x81, 0x01, 0xFD},
         DumpAt + 1,
         true,
         131,
         std::nullopt},
        {"loop past the end mark is no loop",
         {0xFF, 0xFD, 0xFF},
         DumpAt + 2,
         true,
         1,
         std::nullopt},
    };
    for (const WalkCase &c : cases) {
        // Fed whole and byte by byte: a command split between two reads counts the same.
        for (std::size_t piece : {std::size_t{4096}, std::size_t{1}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const PlayLength length = Walk(c.dump, c.loopOffset, piece);
            EXPECT_EQ(length.known, c.known);
            if (!c.known)
                continue;
            EXPECT_EQ(length.ticks, c.ticks);
            EXPECT_EQ(length.hasLoop, c.loopTicks.has_value());
            if (c.loopTicks) {
                EXPECT_EQ(length.loopTicks, *c.loopTicks);
            }
        }
    }
}

// The walk as a player does it, one byte at a time, to check the walker's faster way of
// passing long runs of register writes against.
PlayLength ReferenceWalk(const Bytes &dump, uint32_t loopOffset) {
    PlayLength length;
    length.known = true;
    std::size_t i = 0;
    while (i < dump.size()) {
        if (loopOffset != 0 && DumpAt + i == loopOffset) {
            length.hasLoop = true;
            length.loopTicks = length.ticks;  // ticks before the loop, turned round below
        }
        const uint8_t byte = dump[i];
        if (byte == 0xFD)
            break;
        if (byte == 0xFF) {
            ++length.ticks;
            ++i;
        } else if (byte == 0xFE) {
            uint64_t n = 0;
            std::size_t k = 1;
            for (; i + k < dump.size(); ++k) {
                n |= uint64_t{dump[i + k] & 0x7Fu} << (7 * (k - 1));
                if ((dump[i + k] & 0x80) == 0)
                    break;
            }
            if (i + k >= dump.size())
                break;  // cut off
            length.ticks += 2 + n;
            i += k + 1;
        } else {
            i += 3;
        }
    }
    if (length.hasLoop)
        length.loopTicks = length.ticks - length.loopTicks;
    return length;
}

TEST(PlayLengthTest, LongDumpsAgreeWithAPlainWalk) {
    // Long runs of register writes broken now and then by waits, with loop points at command
    // starts, inside commands and at the dump's start, fed whole and in odd pieces; the longer
    // dumps span several of the blocks the walk looks at together.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        Bytes dump;
        std::vector<uint32_t> commandStarts;
        const int commands = 1 + static_cast<int>(random() % 4000);
        const unsigned waitEvery = 1 + random() % 40;
        for (int c = 0; c < commands; ++c) {
            commandStarts.push_back(DumpAt + static_cast<uint32_t>(dump.size()));
            if (random() % waitEvery == 0) {
                if (random() % 4 == 0) {
                    // A long wait of one to four number bytes.
                    dump.push_back(0xFE);
                    const unsigned numberBytes = 1 + random() % 4;
                    for (unsigned k = 1; k < numberBytes; ++k)
                        dump.push_back(static_cast<uint8_t>(0x80 | random() % 128));
                    dump.push_back(static_cast<uint8_t>(random() % 128));
                } else {
                    dump.push_back(0xFF);
                }
            } else {
                // A register write; its data bytes may look like any command.
                dump.insert(dump.end(),
                            {static_cast<uint8_t>(random() % 0xFD), static_cast<uint8_t>(random()),
                             static_cast<uint8_t>(random())});
            }
        }
        if (random() % 2 == 0)
            dump.push_back(0xFD);
        uint32_t loop = 0;
        switch (random() % 3) {
            case 0:
                loop = commandStarts[random() % commandStarts.size()];
                break;
            case 1:
                loop = DumpAt + static_cast<uint32_t>(random() % dump.size());
                break;
            default:
                break;
        }
        const PlayLength expected = ReferenceWalk(dump, loop);
        for (std::size_t piece : {std::size_t{1} << 20, std::size_t{1} + random() % 50}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", pieces of " + std::to_string(piece));
            const PlayLength length = Walk(dump, loop, piece);
            ASSERT_TRUE(length.known);
            EXPECT_EQ(length.ticks, expected.ticks);
            EXPECT_EQ(length.hasLoop, expected.hasLoop);
            EXPECT_EQ(length.loopTicks, expected.loopTicks);
        }
    }
}

TEST(PlayLengthTest, MillisecondsAreExactAndRoundedDown) {
    EXPECT_EQ(TicksToMilliseconds(3, 10, 1000), 30u);
    EXPECT_EQ(TicksToMilliseconds(1, 1, 3), 333u);                     // 333.33... rounded down
    EXPECT_EQ(TicksToMilliseconds(7, 0xFFFFFFFF, 0xFFFFFFFF), 7000u);  // no overflow inside
    EXPECT_EQ(TicksToMilliseconds(uint64_t{1} << 62, 1, 1000), uint64_t{1} << 62);
    EXPECT_EQ(TicksToMilliseconds(uint64_t{1} << 62, 1000, 1), std::nullopt);  // too large
}

TEST(PlayLengthTest, MeasuresTheDumpOfAFileWithItsTimer) {
    TempDir dir;
    // Timer 1/60 s, a loop at the second command, a tag after the dump that is not walked.
    const Bytes dump = {0xFF, 0xFE, 0x3A, 0xFF, 0xFD};  // 1 + 60 + 1 = 62 ticks
    Bytes bytes = Header('3', DumpAt + 5, DumpAt, DumpAt + 1, {{4, 7987200, 0}}, 1, 60);
    Append(bytes, dump);
    Append(bytes, std::string_view("[S98]title=\xFF\xFF\n", 15));
    WriteBytes(dir / "a.s98", bytes);

    CS98V3 s98;
    ASSERT_TRUE(s98.Load(dir / "a.s98"));
    const PlayLength length = MeasurePlayLength(dir / "a.s98", s98);
    ASSERT_TRUE(length.known);
    EXPECT_EQ(length.ticks, 62u);
    ASSERT_TRUE(length.hasLoop);
    EXPECT_EQ(length.loopTicks, 61u);
    EXPECT_EQ(TicksToMilliseconds(length.ticks, s98.TimerNumerator, s98.TimerDenominator), 1033u);

    // A file cut short after loading: its dump no longer lies within it.
    bytes.resize(DumpAt + 2);
    WriteBytes(dir / "a.s98", bytes);
    EXPECT_FALSE(MeasurePlayLength(dir / "a.s98", s98).known);
}

}  // namespace

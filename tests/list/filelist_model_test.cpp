// SPDX-License-Identifier: MIT
// The list model's time columns, its sorting, the row ids that measured lengths use and the
// paths it knows its rows by.
#include "filelist_model.h"
#include "list_history.h"
#include "row_path.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QUrl>

#include <functional>
#include <vector>

namespace {

// Neither the tag flag nor the length is set here, so an appended row draws no tag mark or
// character set and counts as pending until a length is applied to it.
FileRow Row(const QString &name, const QString &title = {}, bool checked = false) {
    FileRow row;
    row.caption = name;
    row.tag.values[0] = title;
    row.path = QStringLiteral("/music/") + name;
    row.checked = checked;
    return row;
}

// Without loopMs the row has a known length and no loop, and its loop cell is empty rather than
// "0:00".
RowLength Known(uint64_t ms, std::optional<uint64_t> loopMs = std::nullopt) {
    RowLength length;
    length.state = RowLength::Known;
    length.ms = ms;
    length.hasLoop = loopMs.has_value();
    length.loopMs = loopMs.value_or(0);
    return length;
}

// Unknown is a result, not the lack of one: such a row shows "?" and no longer counts as pending.
RowLength UnknownLength() {
    RowLength length;
    length.state = RowLength::Unknown;
    return length;
}

QString Cell(const FileListModel &model, int row, int column) {
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

// Reads the cells from top to bottom, so comparing the result checks the row order and the texts
// at once.
std::vector<QString> Column(const FileListModel &model, int column) {
    std::vector<QString> texts;
    for (int row = 0; row < model.count(); ++row)
        texts.push_back(Cell(model, row, column));
    return texts;
}

// Cells are drawn from the typed values: the mark and the character set only on a row with
// a tag, line breaks as "↵"; a "↵" in a one-line text stands for a line break.
TEST(FileListModelTest, CellsAreDrawnFromTheTypedValues) {
    FileListModel model;
    FileRow tagged = Row(QStringLiteral("a.s98"), QStringLiteral("one\ntwo"));
    tagged.tag.hasTag = true;
    tagged.tag.charset = TagCharset::Ansi;
    model.appendRow(tagged);
    model.appendRow(Row(QStringLiteral("b.s98")));
    EXPECT_EQ(Cell(model, 0, 1), QStringLiteral("○"));
    EXPECT_EQ(Cell(model, 0, 2), QStringLiteral("ANSI"));
    EXPECT_EQ(Cell(model, 0, 3), QStringLiteral("one↵two"));
    EXPECT_EQ(Cell(model, 0, 12), QStringLiteral("/music/a.s98"));
    EXPECT_EQ(Cell(model, 1, 1), QString());
    EXPECT_EQ(Cell(model, 1, 2), QString());

    // The row's character set is not touched here: "UTF-8" is what a fresh tag already holds, and
    // it shows only once hasTag is set.
    RowTag gained = model.tag(1);
    gained.hasTag = true;
    // Created after the rows were added, so it counts only what setTag emits. The mark and the
    // character set both change, yet one signal must cover them.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setTag(1, gained);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Cell(model, 1, 2), QStringLiteral("UTF-8"));

    // Two breaks in a row must survive the trip through "↵" and back, or editing a shown line
    // would lose the blank line.
    EXPECT_EQ(FromShownLine(ShownLine(QStringLiteral("a\n\nb"))), QStringLiteral("a\n\nb"));
}

// The character set's cell marks a tag with bytes that did not decode, and its tooltip says how
// many, and that a UTF-8 tag was read without its byte-order mark.
TEST(FileListModelTest, CharsetCellMarksDamageAndAMissingMark) {
    FileListModel model;
    FileRow row = Row(QStringLiteral("a.s98"));
    row.tag.hasTag = true;
    row.tag.charset = TagCharset::Ansi;
    model.appendRow(row);
    row.tag.undecodable = 3;
    model.appendRow(row);
    row.tag.charset = TagCharset::Utf8;
    row.tag.undecodable = 0;
    row.tag.withoutMark = true;
    model.appendRow(row);
    auto tip = [&model](int row) {
        return model.data(model.index(row, 2), Qt::ToolTipRole).toString();
    };
    EXPECT_EQ(Column(model, 2),
              (std::vector<QString>{QStringLiteral("ANSI"), QStringLiteral("ANSI?"),
                                    QStringLiteral("UTF-8")}));
    EXPECT_EQ(tip(0), QStringLiteral("ANSI"));
    EXPECT_TRUE(tip(1).contains(QLatin1Char('3'))) << tip(1).toStdString();
    EXPECT_TRUE(tip(2).contains(QStringLiteral("バイトオーダーマーク"))) << tip(2).toStdString();
}

// Minutes are not carried into hours: 7'425'000 ms is 7425 s, which is 123 minutes and 45 seconds.
// The largest value checks that nothing is added before the division, since that would wrap around
// to a tiny duration.
TEST(FileListModelTest, DurationIsMinutesAndSecondsRoundedDown) {
    const struct {
        uint64_t ms;
        const char *text;
    } cases[] = {
        {0, "0:00"},          {999, "0:00"},         {59'999, "0:59"},
        {60'000, "1:00"},     {61'500, "1:01"},      {3'599'999, "59:59"},
        {3'600'000, "60:00"}, {7'425'000, "123:45"}, {UINT64_MAX, "307445734561825:51"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileListModel::FormatDuration(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

TEST(FileListModelTest, TimeColumnsShowEmptyUnknownLengthAndLoop) {
    FileListModel model;
    ASSERT_EQ(model.columnCount(), 15);
    EXPECT_EQ(model.headerData(13, Qt::Horizontal, Qt::DisplayRole).toString(), "演奏時間");
    EXPECT_EQ(model.headerData(14, Qt::Horizontal, Qt::DisplayRole).toString(), "ループ");
    for (int column : {13, 14})
        EXPECT_EQ(model.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
                  int(Qt::AlignRight | Qt::AlignVCenter));

    // The ids stand in the order of the names, so ids[0] is the row that is deliberately given no
    // length below.
    std::vector<quint64> ids;
    for (const char *name : {"pending", "unknown", "noloop", "loop"})
        ids.push_back(model.appendRow(Row(QString::fromLatin1(name))));
    EXPECT_EQ(model.pendingLengthCount(), 4);
    // 61'000 ms gives "1:01", and 185'250 ms drops its 250 ms to give "3:05" with a loop of
    // "1:30". The batch leaves out ids[0], so one row stays pending although the unknown one has
    // been settled.
    const std::vector<MeasuredLength> lengths = {
        {ids[1], UnknownLength()}, {ids[2], Known(61'000)}, {ids[3], Known(185'250, 90'000)}};
    model.applyLengths(lengths);
    EXPECT_EQ(model.pendingLengthCount(), 1);

    EXPECT_EQ(Column(model, 13), (std::vector<QString>{"", "?", "1:01", "3:05"}));
    EXPECT_EQ(Column(model, 14), (std::vector<QString>{"", "?", "", "1:30"}));
    EXPECT_EQ(model.data(model.index(3, 13), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    // The row's own sub-items stay the twelve they were.
    EXPECT_EQ(Cell(model, 3, 12), "/music/loop");
}

// Measured lengths find their rows by id after the list was sorted, rows were removed or
// reloaded, and never land in a row that took another's place.
TEST(FileListModelTest, LengthsFindTheirRowsByIdWhateverHappenedMeanwhile) {
    FileListModel model;
    // Checks the model's signals and indexes at every change below, and Fatal mode ends the run at
    // the first broken rule.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<quint64> ids;
    // The ids follow the order of adding: ids[0] is d, ids[1] c, ids[2] b, ids[3] a and ids[4] e.
    // The sort moves the rows but not this assignment.
    for (const char *name : {"d", "c", "b", "a", "e"})
        ids.push_back(model.appendRow(Row(QString::fromLatin1(name))));
    model.sort(0);                               // a b c d e
    // The position has to be looked up after the sort: c was added at 1 but now stands at 2.
    model.removeRowAt(model.indexOfId(ids[1]));  // c goes
    const quint64 oldB = ids[2];
    // A replaced row gets a new id although it keeps its place. That is what keeps a length
    // measured from the old content out of the reloaded row.
    const quint64 newB = model.replaceRow(model.indexOfId(oldB), Row("b"));  // b reloaded
    EXPECT_NE(newB, oldB);
    EXPECT_EQ(model.indexOfId(oldB), -1);
    EXPECT_EQ(model.indexOfId(ids[1]), -1);

    // Starts after the sort, the removal and the reload, so their signals are not counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const std::vector<MeasuredLength> lengths = {
        {ids[0], Known(1'000)},  // d
        {ids[1], Known(2'000)},  // c: removed
        {oldB, Known(3'000)},    // b before its reload
        {ids[4], Known(5'000)},  // e
    };
    model.applyLengths(lengths);
    EXPECT_EQ(Column(model, 0), (std::vector<QString>{"a", "b", "d", "e"}));
    EXPECT_EQ(Column(model, 13), (std::vector<QString>{"", "", "0:01", "0:05"}));
    // The rows still waiting are a, which was not in the batch, and the reloaded b, whose old id
    // no longer matches.
    EXPECT_EQ(model.pendingLengthCount(), 2);
    ASSERT_EQ(changed.count(), 1) << "one signal for the whole batch";
    // Only d and e took a length. They stand at rows 2 and 3, so the signal spans these rows and
    // both time columns.
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(2, 13));
    EXPECT_EQ(changed[0][1].toModelIndex(), model.index(3, 14));

    model.applyLengths(std::vector<MeasuredLength>{{newB, Known(4'000)}});
    EXPECT_EQ(Cell(model, 1, 13), "0:04");
    model.clearRows();
    EXPECT_EQ(model.pendingLengthCount(), 0);
    // A result that arrives after the list was cleared must neither bring a row back nor disturb
    // the pending count, which the next row takes to exactly 1.
    model.applyLengths(std::vector<MeasuredLength>{{ids[3], Known(1)}});
    EXPECT_EQ(model.count(), 0);
    const quint64 later = model.appendRow(Row("f"));
    EXPECT_EQ(model.indexOfId(later), 0);
    EXPECT_EQ(model.pendingLengthCount(), 1);

    // A row that comes with its length (read with it) waits for none, also in another's place.
    FileRow timed = Row("g");
    timed.length = Known(7'000);
    model.appendRow(timed);
    EXPECT_EQ(model.pendingLengthCount(), 1);
    EXPECT_EQ(Cell(model, 1, 13), "0:07");
    // The replaced row f was the one still pending. Putting a timed row in its place has to take
    // it off the count, from 1 to 0.
    model.replaceRow(0, timed);
    EXPECT_EQ(model.pendingLengthCount(), 0);
    EXPECT_EQ(Cell(model, 0, 13), "0:07");
    // A batch is one insertion; its rows get ids of their own.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.appendRows({Row("h"), timed});
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(Column(model, 0), (std::vector<QString>{"g", "g", "h", "g"}));
    EXPECT_EQ(model.pendingLengthCount(), 1);
    // Both rows come from one call and one of them is a copy of a row already in the list, so ids
    // must be given per row and not taken from the input.
    EXPECT_NE(model.row(2).id, model.row(3).id);
    EXPECT_EQ(model.indexOfId(model.row(3).id), 3);
}

TEST(FileListModelTest, TextColumnsSortInJapaneseOrderAndSelectionFollows) {
    FileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // An empty text first, digits by value, Latin letters, kana by reading whatever the script
    // (voicing marks count only between otherwise equal texts), then kanji.
    const QStringList titles = {
        QStringLiteral("漢字"),   QStringLiteral("かきく"), QStringLiteral("10曲目"),
        QStringLiteral("アイウ"), QStringLiteral("Zed"),    QStringLiteral(""),
        QStringLiteral("2曲目"),  QStringLiteral("がぎ"),   QStringLiteral("abc")};
    for (int i = 0; i < titles.size(); ++i)
        model.appendRow(Row(QStringLiteral("f%1").arg(i), titles[i]));
    // Holds persistent indexes into the model, which a sort must move along with the rows.
    // Otherwise the selection would stay at the old positions and point at other songs.
    QItemSelectionModel selection(&model);
    // NoUpdate moves the current row without selecting it, so the current row and the selected row
    // differ and each is followed separately.
    selection.setCurrentIndex(model.index(0, 0), QItemSelectionModel::NoUpdate);  // 漢字
    selection.select(model.index(1, 0),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);  // かきく

    // "2曲目" precedes "10曲目" because 2 is less than 10, and "abc" precedes "Zed" although "Z" has
    // the lower character code. Without its voicing marks "がぎ" reads "かき", the beginning of "かきく",
    // so it comes first.
    const std::vector<QString> ascending = {"",       "2曲目", "10曲目", "abc", "Zed",
                                            "アイウ", "がぎ",  "かきく", "漢字"};
    model.sort(3, Qt::AscendingOrder);
    EXPECT_EQ(Column(model, 3), ascending);
    EXPECT_EQ(Cell(model, selection.currentIndex().row(), 3), "漢字");
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(Cell(model, selection.selectedRows()[0].row(), 3), "かきく");
    // The lookup from id to position has to be brought up to date by the sort too.
    EXPECT_EQ(model.indexOfId(model.row(0).id), 0);

    model.sort(3, Qt::DescendingOrder);
    // Descending is the exact reverse, so the empty text goes last here, unlike unknown lengths in
    // the time columns.
    EXPECT_EQ(Column(model, 3), std::vector<QString>(ascending.rbegin(), ascending.rend()));
    EXPECT_EQ(Cell(model, selection.currentIndex().row(), 3), "漢字");
    EXPECT_EQ(model.data(model.index(0, 3), Qt::DisplayRole), "漢字");
}

TEST(FileListModelTest, CheckColumnSortsCheckedRowsFirstThenByName) {
    FileListModel model;
    model.appendRow(Row("b.s98"));
    model.appendRow(Row("d.s98", {}, true));
    model.appendRow(Row("a.s98"));
    model.appendRow(Row("c.s98", {}, true));
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(Column(model, 0), (std::vector<QString>{"c.s98", "d.s98", "a.s98", "b.s98"}));
    EXPECT_TRUE(model.isChecked(0) && model.isChecked(1) && !model.isChecked(2));
    // Both keys turn round: unchecked rows come first, and within each group the names run
    // backwards.
    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(Column(model, 0), (std::vector<QString>{"b.s98", "a.s98", "d.s98", "c.s98"}));
}

// Measured rows sort by value either way; unknown lengths and then rows not measured yet
// always come after them. A song without a loop counts as shorter than any loop.
TEST(FileListModelTest, TimeColumnsSortByValueWithUnknownAndPendingLast) {
    FileListModel model;
    const struct {
        const char *name;
        std::optional<RowLength> length;
    } rows[] = {
        {"pending", std::nullopt}, {"long", Known(300'000, 10'000)}, {"unknown", UnknownLength()},
        {"short", Known(2'000)},   {"middle", Known(60'000, 500)},
    };
    for (const auto &r : rows) {
        const quint64 id = model.appendRow(Row(QString::fromLatin1(r.name)));
        if (r.length)
            model.applyLengths(std::vector<MeasuredLength>{{id, *r.length}});
    }
    const struct {
        int column;
        Qt::SortOrder order;
        std::vector<QString> names;
    } cases[] = {
        {13, Qt::AscendingOrder, {"short", "middle", "long", "unknown", "pending"}},
        {13, Qt::DescendingOrder, {"long", "middle", "short", "unknown", "pending"}},
        {14, Qt::AscendingOrder, {"short", "middle", "long", "unknown", "pending"}},
        {14, Qt::DescendingOrder, {"long", "middle", "short", "unknown", "pending"}},
    };
    for (const auto &c : cases) {
        model.sort(c.column, c.order);
        EXPECT_EQ(Column(model, 0), c.names) << c.column << " " << c.order;
    }
}

#if !defined(_WIN32)  // Windows names files in UTF-16: no name there is bytes that are not UTF-8
// Paths whose names are not UTF-8: "a\xff" and "a\xef\xbf\xbd" (U+FFFD in UTF-8) show the
// same text, yet are two files, each found by its own bytes through every change of the list.
TEST(FileListModelTest, PathsAreKnownByTheirBytes) {
    const QByteArray ff = "/m/a\xff.s98", fffd = "/m/a\xef\xbf\xbd.s98", fe = "/m/b\xfe.s98";
    FileRow row;
    SetRowPath(row, ff);
    EXPECT_EQ(row.path, QStringLiteral("/m/a\uFFFD.s98"));
    EXPECT_EQ(RowPathBytes(row), ff);
    EXPECT_EQ(LocalPath(row).native(), ff.toStdString());
    EXPECT_EQ(LocalFilePath(LocalFileUrl(row)), ff);  // a drop of it gives it back
    SetRowPath(row, fffd);
    EXPECT_TRUE(row.pathBytes.isEmpty()) << "UTF-8 needs no bytes of its own";
    EXPECT_EQ(LocalFilePath(LocalFileUrl(row)), fffd);
    SetRowPath(row, QByteArray("/m/c\xe3\x81.s98"));  // a sequence cut short: one U+FFFD a byte
    EXPECT_EQ(row.path, QStringLiteral("/m/c\uFFFD\uFFFD.s98"));

    FileListModel model;
    auto rowOf = [](const QByteArray &path) {
        FileRow r;
        SetRowPath(r, path);
        return r;
    };
    model.appendRow(rowOf(ff));
    model.appendRows({rowOf(fffd)});
    EXPECT_TRUE(model.containsPath(ff));
    EXPECT_TRUE(model.containsPath(fffd));
    EXPECT_FALSE(model.containsPath(fe));
    model.setPath(0, fe);
    EXPECT_FALSE(model.containsPath(ff));
    EXPECT_TRUE(model.containsPath(fe));
    model.replaceRow(1, rowOf(ff));
    EXPECT_FALSE(model.containsPath(fffd));
    EXPECT_TRUE(model.containsPath(ff));
    const FileRow removed = model.row(1);
    model.removeRowAt(1);
    EXPECT_FALSE(model.containsPath(ff));
    model.insertRowsAt(0, {removed});
    EXPECT_TRUE(model.containsPath(ff));
    EXPECT_EQ(RowPathBytes(model.row(0)), ff);
    model.clearRows();
    EXPECT_FALSE(model.containsPath(ff) || model.containsPath(fe));
}
#endif

// A step keeps only what changed, yet undo and redo give back every part of each row: values
// and checks held alone, a row whose tag changed in more than its values held whole, and a
// row changed and then removed in the same step coming back as it was before the change.
// A row holds changes not yet written when its tag differs from the one its file held, as a
// write would put it; a write makes the row's record the file as written.
TEST(FileListModelTest, UnwrittenChangesAreTheTagAsWrittenAgainstTheFilesRecord) {
    FileRow loaded = Row(QStringLiteral("a.s98"), QStringLiteral("old"));
    loaded.tag.hasTag = true;
    loaded.tag.others = {{QStringLiteral("ripper"), QStringLiteral("me")}};
    MusicPrint music;
    music.hash = 42;
    loaded.loaded = LoadedFileOf(loaded.tag, music);
    EXPECT_FALSE(HasUnwrittenChanges(Row(QStringLiteral("unread.s98"), QStringLiteral("x"))));
    struct Case {
        const char *name;
        std::function<void(RowTag &)> change;
        bool unwritten;
    } cases[] = {
        {"nothing", [](RowTag &) {}, false},
        {"a space a write drops", [](RowTag &t) { t.values[0] += QStringLiteral(" "); }, false},
        {"a value", [](RowTag &t) { t.values[0] = QStringLiteral("new"); }, true},
        {"a value moved to another field", [](RowTag &t) { std::swap(t.values[0], t.values[1]); },
         true},
        {"the character set", [](RowTag &t) { t.charset = TagCharset::Ansi; }, true},
        {"the other lines", [](RowTag &t) { t.others.clear(); }, true},
        {"the tag removed",
         [](RowTag &t) {
             t = RowTag{};
             t.removed = true;
         },
         true},
    };
    FileListModel model;
    model.appendRow(loaded);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RowTag tag = loaded.tag;
        c.change(tag);
        model.setTag(0, tag);
        EXPECT_EQ(HasUnwrittenChanges(model.row(0)), c.unwritten);
        model.markWritten(0, tag, LoadedFileOf(tag, music));
        EXPECT_FALSE(HasUnwrittenChanges(model.row(0)));
        model.markWritten(0, loaded.tag, loaded.loaded);
    }
}

TEST(FileListModelTest, UndoStepsHoldWhatChangedAndGiveBackWholeRows) {
    FileListModel model;
    for (const char *name : {"a.s98", "b.s98", "c.s98", "d.s98"})
        model.appendRow(Row(QString::fromLatin1(name), QStringLiteral("old")));
    model.setChecked(3, true);
    ListHistory history(&model, nullptr);
    auto state = [&model] {
        QStringList rows;
        for (int row = 0; row < model.count(); ++row) {
            const FileRow &r = model.row(row);
            rows << r.caption + ":" + r.tag.values[0] + ":" + r.tag.values[4] +
                        (r.checked ? ":checked" : "") +
                        (r.tag.charset == TagCharset::Ansi ? ":ansi" : "") +
                        (r.tag.others.empty() ? "" : ":others");
        }
        return rows.join(' ').toStdString();
    };
    const std::string before = state();
    {
        ListStep step(&history);
        model.setTagValue(0, 0, QStringLiteral("new"));
        model.setTagValue(0, 4, QStringLiteral("genre"));
        model.setChecked(0, true);
        RowTag tag = model.tag(1);
        tag.charset = TagCharset::Ansi;
        tag.others = {{QStringLiteral("key"), QStringLiteral("value")}};
        model.setTag(1, tag);
        model.setChecked(1, true);
        model.setTagValue(2, 0, QStringLiteral("gone"));
        model.setChecked(2, true);
        model.removeRowAt(2);
        model.setChecked(2, false);  // d.s98, now the third row
    }
    const std::string after = state();
    EXPECT_EQ(after, "a.s98:new:genre:checked b.s98:old::checked:ansi:others d.s98:old:");
    history.Undo();
    EXPECT_EQ(state(), before);
    history.Redo();
    EXPECT_EQ(state(), after);

    // A row unchecked meanwhile (as a write does, outside any step) comes back checked with
    // the values it gets, so that writing again puts its file back.
    model.setChecked(0, false);
    history.Undo();
    EXPECT_EQ(state(), "a.s98:old::checked b.s98:old: c.s98:old: d.s98:old::checked");
    // A step that changes nothing in the end leaves none.
    {
        ListStep step(&history);
        model.setTagValue(1, 0, QStringLiteral("x"));
        model.setTagValue(1, 0, QStringLiteral("old"));
    }
    EXPECT_TRUE(history.CanRedo());
}

}  // namespace

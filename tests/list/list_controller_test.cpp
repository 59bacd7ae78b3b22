// SPDX-License-Identifier: MIT
// The list's commands without a window: the rows they act on under the filter, the history.
#include "list_controller.h"

#include "list_filter.h"
#include "list_history.h"
#include "s98_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include <string>

namespace {

// The rows' checks, as "01" for an unchecked row then a checked one.
std::string Checkmarks(const ListController &list) {
    std::string out;
    for (int row = 0; row < list.rows()->count(); ++row)
        out += list.rows()->isChecked(row) ? '1' : '0';
    return out;
}

class ListControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Titles: the filter "odd" shows rows 1, 3 and 5.
        for (int i = 0; i < 6; ++i) {
            FileRow row;
            row.caption = QStringLiteral("f%1.s98").arg(i);
            row.path = QStringLiteral("/music/") + row.caption;
            row.tag.hasTag = true;
            row.tag.values[0] = i % 2 ? QStringLiteral("odd %1").arg(i) : QStringLiteral("even");
            row.length.state = RowLength::Unknown;
            list_.rows()->appendRow(row);
        }
    }
    // The captions of `rows` without their ".s98", as "f1,f3".
    std::string Names(const QList<int> &rows) const {
        std::string out;
        for (int row : rows)
            out.append(out.empty() ? "" : ",")
                .append(list_.rows()->row(row).caption.chopped(4).toStdString());
        return out;
    }
    std::string Checked() const { return Names(list_.CheckedRows(true)); }
    void Select(std::initializer_list<int> rows) {
        list_.selection()->clear();
        for (int row : rows)
            list_.selection()->select(list_.rows()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    ListController list_;
};

TEST_F(ListControllerTest, CheckCommandsActOnShownRowsAndUndoAsOneStep) {
    list_.rows()->setChecked(0, true);
    list_.filter()->setText(QStringLiteral("odd"));
    EXPECT_EQ(Names(list_.ShownRows()), "f1,f3,f5");
    list_.ChangeChecks(list_.ShownRows(), ListController::CheckChange::Check);
    EXPECT_EQ(Checked(), "f0,f1,f3,f5");
    EXPECT_EQ(Names(list_.CheckedRows()), "f1,f3,f5");  // the hidden f0 is not counted
    list_.ChangeChecks({1, 2}, ListController::CheckChange::Invert);
    EXPECT_EQ(Checked(), "f0,f2,f3,f5");
    list_.ChangeChecks(list_.ShownRows(), ListController::CheckChange::Uncheck);
    EXPECT_EQ(Checked(), "f0,f2");
    list_.history()->Undo();
    EXPECT_EQ(Checked(), "f0,f2,f3,f5");
    list_.history()->Undo();
    EXPECT_EQ(Checked(), "f0,f1,f3,f5");
    list_.history()->Redo();
    EXPECT_EQ(Checked(), "f0,f2,f3,f5");
}

// The write commands' rows: the focused row only when checked, the checked rows shown, every
// row shown.
TEST_F(ListControllerTest, WriteCommandsTakeTheirRows) {
    using Choice = ListController::WriteChoice;
    list_.ChangeChecks({0, 1, 4}, ListController::CheckChange::Check);
    list_.filter()->setText(QStringLiteral("odd"));
    EXPECT_EQ(Names(list_.RowsToWrite(Choice::Checked)), "f1");
    EXPECT_EQ(Names(list_.RowsToWrite(Choice::Shown)), "f1,f3,f5");
    EXPECT_EQ(Names(list_.RowsToWrite(Choice::Focused)), "");
    list_.selection()->setCurrentIndex(list_.rows()->index(3, 0), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(Names(list_.RowsToWrite(Choice::Focused)), "");  // not checked
    list_.selection()->setCurrentIndex(list_.rows()->index(1, 0), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(Names(list_.RowsToWrite(Choice::Focused)), "f1");
}

// A copied tag line keeps each value on its line; pasting it checks only the rows it changed,
// as one step; text that is no tag line changes nothing.
TEST_F(ListControllerTest, TagLinesCopyAndPaste) {
    list_.rows()->setTagValue(1, 1, QStringLiteral("two\nlines\tand a tab"));
    const QString line = list_.TagLine(1);
    EXPECT_EQ(line.count(QLatin1Char('\t')), TagTextFieldCount);
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    EXPECT_TRUE(line.endsWith(QStringLiteral("\tUTF-8")));
    EXPECT_FALSE(list_.PasteTagLine(QStringLiteral("one\ttwo"), {0, 2}));
    EXPECT_FALSE(list_.history()->CanUndo());
    EXPECT_TRUE(list_.PasteTagLine(line + QStringLiteral("\r\nnext line"), {0, 1, 2}));
    EXPECT_EQ(list_.rows()->tag(0).values[1], "two\nlines and a tab");
    EXPECT_EQ(list_.rows()->tag(2).values[0], "odd 1");
    EXPECT_EQ(Checkmarks(list_), "111000");  // row 1 loses its tab
    list_.history()->Undo();
    EXPECT_EQ(Checkmarks(list_), "000000");
    EXPECT_EQ(list_.rows()->tag(0).values[0], "even");
}

TEST_F(ListControllerTest, HiddenRowsLeaveTheSelectionAndFollowSortAndDeletion) {
    Select({0, 1, 2, 3});
    list_.selection()->setCurrentIndex(list_.rows()->index(0, 0), QItemSelectionModel::NoUpdate);
    list_.filter()->setText(QStringLiteral("odd"));
    EXPECT_EQ(Names(list_.SelectedRows()), "f1,f3");
    EXPECT_EQ(list_.CurrentRow(), 1);  // the first shown row

    // Sorted by caption from the last down, the hidden marks stay with their rows.
    list_.rows()->sort(FileListModel::FileNameColumn, Qt::DescendingOrder);
    EXPECT_EQ(Names(list_.ShownRows()), "f5,f3,f1");
    EXPECT_EQ(list_.filter()->shownCount(), 3);

    // Deleting runs of shown and hidden rows keeps the marks of the others; undo brings the
    // rows back, tested by the filter again.
    list_.DeleteRows({0, 1, 4, 5});
    EXPECT_EQ(Names(list_.ShownRows()), "f3");
    EXPECT_EQ(list_.rows()->count(), 2);
    list_.history()->Undo();
    EXPECT_EQ(list_.rows()->count(), 6);
    EXPECT_EQ(Names(list_.ShownRows()), "f5,f3,f1");

    // A changed value is tested again.
    list_.rows()->setTagValue(0, 0, QStringLiteral("even now"));
    EXPECT_EQ(Names(list_.ShownRows()), "f3,f1");
    list_.filter()->setText({});
    EXPECT_EQ(list_.filter()->shownCount(), 6);
    list_.Clear();
    EXPECT_EQ(list_.rows()->count(), 0);
    list_.history()->Undo();
    EXPECT_EQ(list_.rows()->count(), 6);
}

// On a long list a new text is tried a run of rows a turn. A command at once after the key acts
// on every row filtered; rows not yet tested keep their marks meanwhile; a second key typed
// while the runs go on ends with its own rows, in what a view shows too.
TEST(ListControllerFilter, LongListsFilterInRunsThatCommandsFinish) {
    ListController list;
    constexpr int Count = 9000;  // more than two runs
    const QString titles[] = {QStringLiteral("one"), QStringLiteral("two"),
                              QStringLiteral("three")};
    for (int i = 0; i < Count; ++i) {
        FileRow row;
        row.caption = QStringLiteral("r%1.s98").arg(i);
        row.path = QStringLiteral("/m/") + row.caption;
        row.tag.hasTag = true;
        row.tag.values[0] = titles[i % 3];
        row.length.state = RowLength::Unknown;
        list.rows()->appendRow(row);
    }
    ListFilter *filter = list.filter();
    filter->setSliceBudgetMs(0);  // one run a turn, however fast the machine
    // What a view shows, kept from the filter's signals only.
    std::vector<char> viewShown(Count, 1);
    QObject::connect(filter, &ListFilter::shownChanged, [&](int first, int last) {
        for (int row = first; row <= last; ++row)
            viewShown[row] = filter->isMarkedShown(row);
    });
    const auto rowsOf = [&](int title) {
        QList<int> rows;
        for (int row = title; row < Count; row += 3)
            rows << row;
        return rows;
    };
    const auto viewRows = [&] {
        QList<int> rows;
        for (int row = 0; row < Count; ++row)
            if (viewShown[row])
                rows << row;
        return rows;
    };

    filter->setText(QStringLiteral("two"));
    ASSERT_TRUE(filter->isPending());
    EXPECT_TRUE(filter->isMarkedShown(Count - 3));  // "one", not yet tested
    list.ChangeChecks(list.ShownRows(), ListController::CheckChange::Check);
    EXPECT_FALSE(filter->isPending());
    EXPECT_EQ(list.CheckedRows(true), rowsOf(1));
    EXPECT_EQ(viewRows(), rowsOf(1));

    filter->setText(QStringLiteral("t"));
    ASSERT_TRUE(filter->isPending());
    EXPECT_FALSE(filter->isMarkedShown(Count - 1));  // "three", hidden until tested
    QCoreApplication::processEvents();
    filter->setText(QStringLiteral("th"));
    QDeadlineTimer deadline(30000);
    while (filter->isPending() && !deadline.hasExpired())
        QCoreApplication::processEvents();
    ASSERT_FALSE(filter->isPending());
    EXPECT_EQ(viewRows(), rowsOf(2));
    EXPECT_EQ(filter->shownCount(), Count / 3);
}

// A load lists the files it reads in their order; a file it cannot load is reported once
// the rows before it are listed; once asked, the failures that follow are collected and
// reported at the load's end; a file listed already is counted but not read again, and a file
// that failed is not counted, nor is its path when named on its own.
TEST(ListControllerLoad, ListsInOrderReportsAndCollectsFailures) {
    QTemporaryDir dir;
    const std::string good = MakeS98(nullptr);
    for (const char *name : {"a.s98", "b.s98", "c.s98", "d.s98", "e.s98"})
        WriteBytes(dir.filePath(QString::fromLatin1(name)),
                   name[0] == 'b' || name[0] == 'd' ? std::string("not S98") : good);
    ListController list;
    QStringList reported;
    std::vector<int> listedAtReport;
    QStringList collected;
    QObject::connect(&list, &ListController::loadFailed, [&](const QString &path, bool inLoad) {
        EXPECT_TRUE(inLoad);
        reported.push_back(QFileInfo(path).fileName());
        listedAtReport.push_back(list.rows()->count());
        list.CollectLoadFailures();
    });
    QObject::connect(&list, &ListController::loadFailures,
                     [&](const QStringList &paths) { collected = paths; });
    const QByteArray folder = QFile::encodeName(dir.path());
    {
        ListController::LoadScope load(&list);
        EXPECT_EQ(list.LoadPaths({folder}, false), 3);
        EXPECT_TRUE(collected.isEmpty());  // not before the load's end
    }
    EXPECT_FALSE(list.IsLoading());
    EXPECT_EQ(reported, QStringList{"b.s98"});
    EXPECT_EQ(listedAtReport, std::vector<int>{1});
    ASSERT_EQ(collected.size(), 1);
    EXPECT_TRUE(collected[0].endsWith("/d.s98"));
    ASSERT_EQ(list.rows()->count(), 3);
    EXPECT_EQ(list.rows()->row(2).caption, "e.s98");

    // Again, with a listed file and a failing one named on their own, and a folder without
    // S98 files: nothing listed twice.
    reported.clear();
    const QByteArray empty = folder + "/empty";
    ASSERT_TRUE(QDir().mkdir(QString::fromUtf8(empty)));
    QByteArrayList unlisted;
    EXPECT_EQ(
        list.LoadPaths({folder + "/b.s98", folder + "/a.s98", folder, empty}, false, &unlisted), 4);
    EXPECT_EQ(unlisted, (QByteArrayList{folder + "/b.s98", empty}));
    EXPECT_EQ(list.rows()->count(), 3);
    EXPECT_EQ(reported.size(), 1);  // b named on its own; the folder's b and d are collected
    EXPECT_EQ(collected.size(), 2);
}

#if !defined(_WIN32)
// An S98 name in a folder that the load leaves to the reader to tell apart (a link to a
// folder) and that is no file is passed over: the files after it count for their own paths.
TEST(ListControllerLoad, NameThatIsNoFileLeavesTheLaterFilesTheirPaths) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("links")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")),
                            dir.filePath(QStringLiteral("links/sub.s98"))));
    WriteBytes(dir.filePath(QStringLiteral("good.s98")), MakeS98(nullptr));
    ListController list;
    const QByteArray folder = QFile::encodeName(dir.path());
    QByteArrayList unlisted;
    {
        ListController::LoadScope load(&list);
        EXPECT_EQ(list.LoadPaths({folder + "/links", folder + "/good.s98"}, false, &unlisted), 1);
    }
    EXPECT_EQ(unlisted, QByteArrayList{folder + "/links"});
    ASSERT_EQ(list.rows()->count(), 1);
    EXPECT_EQ(list.rows()->row(0).caption, "good.s98");
}
#endif

// A write clears the checks of the rows it wrote and reports the others; a reload tells
// whether it loses changes not yet written, replaces the rows as one step and reports a file
// it cannot read again, leaving its row as it is.
TEST(ListControllerWrite, WritesReportsAndReloads) {
    QTemporaryDir dir;
    FixtureTag tag;
    tag.lines = {{"title", "Old"}};
    for (const char *name : {"a.s98", "b.s98"})
        WriteBytes(dir.filePath(QString::fromLatin1(name)), MakeS98(&tag));
    ListController list;
    QStringList failed;
    QObject::connect(&list, &ListController::loadFailed, [&](const QString &path, bool) {
        failed.push_back(QFileInfo(path).fileName());
    });
    list.LoadPaths({QFile::encodeName(dir.path())}, false);
    ASSERT_EQ(list.rows()->count(), 2);
    for (int row : {0, 1}) {
        list.rows()->setTagValue(row, 0, QStringLiteral("New"));
        list.rows()->setChecked(row, true);
    }
    QFile::remove(dir.filePath("b.s98"));
    const ListController::WriteReport report = list.WriteRows({0, 1});
    EXPECT_FALSE(report.complete());
    EXPECT_EQ(report.done, 2);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_TRUE(report.failures[0].path.endsWith("/b.s98"));
    EXPECT_FALSE(report.failures[0].reason.isEmpty());
    EXPECT_EQ(Checkmarks(list), "01");
    EXPECT_NE(TagBlockOf(dir.filePath("a.s98")).find("New"), std::string::npos);

    // Written: nothing to lose. Changed again: the reload says so.
    EXPECT_FALSE(list.ReadAgain({0}).losesChanges);
    list.rows()->setTagValue(0, 0, QStringLiteral("Newer"));
    ListController::Reload reload = list.ReadAgain({0, 1});
    EXPECT_TRUE(reload.losesChanges);
    const std::vector<ListController::FileFailure> unread = list.ApplyReload(std::move(reload));
    EXPECT_EQ(list.rows()->tag(0).values[0], "New");
    EXPECT_EQ(list.rows()->tag(1).values[0], "New");  // its file is gone: the row stays
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_TRUE(unread[0].path.endsWith("/b.s98"));
    EXPECT_FALSE(unread[0].reason.isEmpty());
    EXPECT_TRUE(failed.isEmpty());
    list.history()->Undo();
    EXPECT_EQ(list.rows()->tag(0).values[0], "Newer");
}

// An edit checks a row only when a write would change its file: values are compared as the
// write compares them (a trailing space is trimmed), and with what the file holds, in every
// way the list edits a row.
TEST(ListControllerEdit, AnEditChecksARowOnlyWhenItsFileWouldChange) {
    QTemporaryDir dir;
    FixtureTag tag;
    tag.lines = {{"title", "Old"}};
    WriteBytes(dir.filePath("a.s98"), MakeS98(&tag));
    const QString csvPath = dir.filePath("tags.csv");
    const struct {
        const char *name;
        std::function<void(ListController &, const QString &)> edit;
    } ways[] = {
        {"cell",
         [](ListController &list, const QString &title) {
             list.rows()->setData(list.rows()->index(0, ValueColumn(0)), title, Qt::EditRole);
         }},
        {"paste",
         [](ListController &list, const QString &title) {
             ASSERT_TRUE(list.PasteTagLine(title + QString(TagTextFieldCount - 1, u'\t'), {0}));
         }},
        {"CSV import",
         [&](ListController &list, const QString &title) {
             FileListModel copy;
             FileRow row = list.rows()->row(0);
             row.tag.values[0] = title;
             copy.appendRow(row);
             ImportCsvIntoRows(*list.rows(), csvPath, RowsToCsv(copy));
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        ListController list;
        list.LoadPaths({QFile::encodeName(dir.path())}, false);
        ASSERT_EQ(list.rows()->count(), 1);
        way.edit(list, QStringLiteral("Old "));
        EXPECT_FALSE(list.rows()->isChecked(0)) << "the write trims the space";
        way.edit(list, QStringLiteral("New"));
        EXPECT_TRUE(list.rows()->isChecked(0));
        list.rows()->setChecked(0, false);
        way.edit(list, QStringLiteral("Old"));
        EXPECT_FALSE(list.rows()->isChecked(0)) << "back to what the file holds";
        way.edit(list, QStringLiteral("Newer"));
        EXPECT_TRUE(list.rows()->isChecked(0));
    }
}

}  // namespace

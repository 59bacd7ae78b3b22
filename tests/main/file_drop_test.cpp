// SPDX-License-Identifier: MIT
// Files and folders dropped on the window from a file manager, as the URLs Qt makes of the
// drop: on Windows Explorer's paths ("file:///C:/..."), on Linux the desktop's.
#include "filelist_model.h"
#include "main_window.h"
#include "s98_fixture.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>

namespace {

class FileDrop : public WindowTest {
  protected:
    // A drag over the window and the drop, then the queued load; any message box is recorded
    // and closed, so a failed load shows as its text rather than hangs the test.
    void DropUrls(const QList<QUrl> &urls) {
        QTimer boxes;
        QObject::connect(&boxes, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxTexts_ << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        boxes.start(2);
        QMimeData mime;
        mime.setUrls(urls);
        TNOKU_MAIN &window = Window();
        const QPointF at(window.width() / 2.0, window.height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &drop);
        EXPECT_TRUE(drop.isAccepted());
        QApplication::processEvents();
        QApplication::processEvents();
    }

    QString Cell(int row, int column) {
        return Rows().data(Rows().index(row, column), Qt::DisplayRole).toString();
    }

    QStringList boxTexts_;
};

TEST_F(FileDrop, DroppedFolderAndJapaneseNamedFileLoadTheirRows) {
    const QString folder = Path(QStringLiteral("ドロップ フォルダ"));
    const QString single = Path(QStringLiteral("曲 テスト.s98"));
    QDir().mkpath(folder);
    FixtureTag tag{true, {{"title", "表題"}}};
    WriteBytes(folder + "/a.s98", MakeS98(&tag));
    WriteBytes(folder + "/b.s98", MakeS98(nullptr));
    WriteBytes(single, MakeS98(nullptr));

    // What the file manager hands over: the native path, Japanese and spaces as they are.
    const QString native = QDir::toNativeSeparators(single);
#if defined(_WIN32)
    ASSERT_EQ(native.mid(1, 2), QStringLiteral(":\\")) << native.toStdString();
    // Explorer's URL of a file on a drive, as a file manager writes it in text.
    const QUrl singleUrl(QStringLiteral("file:///") + QDir::fromNativeSeparators(native));
#else
    const QUrl singleUrl(QStringLiteral("file://") + native);
#endif
    ASSERT_TRUE(singleUrl.isLocalFile());
    DropUrls({QUrl::fromLocalFile(QDir::toNativeSeparators(folder)), singleUrl});

    EXPECT_TRUE(boxTexts_.isEmpty()) << boxTexts_.join('\n').toStdString();
    ASSERT_EQ(Rows().count(), 3);
    const QString expected[] = {folder + "/a.s98", folder + "/b.s98", single};
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(QDir::fromNativeSeparators(Cell(row, 12)), expected[row]) << row;
    EXPECT_EQ(Cell(0, 3), QStringLiteral("表題"));
    EXPECT_EQ(Cell(2, 0), QStringLiteral("曲 テスト.s98"));
}

}  // namespace

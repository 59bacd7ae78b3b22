// SPDX-License-Identifier: MIT
#include "about.h"
#include "shell.h"
#include "urllink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include <vector>

namespace {

// Checks the about dialog by finding its child widgets by object name and comparing their text,
// colours, fonts and focus policy, and by pressing its links. The fixture sets the application
// title and a URL handler before a dialog is made; the handler adds each URL it gets to a list,
// which the link test reads after sending a press. The last test runs the dialog modally and
// checks that its owner window keeps its flags.
QLabel *Child(QWidget &dialog, const char *name) {
    QLabel *label = dialog.findChild<QLabel *>(name);
    EXPECT_NE(label, nullptr) << name;
    return label;
}

// sendEvent delivers at once, so the link has handled the press when this returns. No release
// follows: the press alone has to open the link.
void LeftPress(QWidget &widget) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(1, 1), widget.mapToGlobal(QPointF(1, 1)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

class AboutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetApplicationTitle("NOKU 110108");
        SetOpenUrlHandler([this](const QUrl &url) {
            opened.push_back(url);
            return true;
        });
    }
    // The handler set in SetUp captures the fixture, so it must be replaced before the fixture is
    // destroyed.
    void TearDown() override { SetOpenUrlHandler({}); }

    std::vector<QUrl> opened;
};

TEST_F(AboutTest, ShowsTitleMakerAndBannerInWhiteOnBlackEveryTime) {
    // The second round builds a new dialog after the first one is destroyed, so the look must not
    // depend on it being the first opening.
    for (int opening = 0; opening < 2; ++opening) {
        TNOKU_ABOUT dialog(nullptr);
        EXPECT_EQ(dialog.windowTitle(), "バージョン情報");
        EXPECT_EQ(dialog.size(), QSize(214, 136));
        EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(Qt::black));
        EXPECT_EQ(Child(dialog, "L_AppTitle")->text(), "NOKU 110108");
        EXPECT_TRUE(Child(dialog, "L_AppTitle")->font().bold());
        EXPECT_EQ(Child(dialog, "Label2")->text(), QString::fromUtf8(NOKU_MAKER_NAME));
        for (const char *name : {"L_AppTitle", "Label2", "L_URL", "URLLink1"}) {
            QLabel *label = Child(dialog, name);
            EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white)) << name;
            EXPECT_EQ(label->font().pixelSize(), 12) << name;
            EXPECT_TRUE(label->font().families().contains("Noto Sans CJK JP")) << name;
        }
        const QPixmap banner = Child(dialog, "Image")->pixmap();
        EXPECT_EQ(banner.size(), QSize(200, 40));
        EXPECT_FALSE(Child(dialog, "Image")->hasScaledContents());
        for (QWidget *child : dialog.findChildren<QWidget *>())
            EXPECT_EQ(child->focusPolicy(), Qt::NoFocus) << child->objectName().toStdString();
    }
}

TEST_F(AboutTest, LinksOpenTheMakersAddressesWithoutHints) {
    TNOKU_ABOUT dialog(nullptr);
    // A child widget counts as visible only while its window is shown, so the isVisible() check on
    // the mail link needs this.
    dialog.show();
    auto *web = dialog.findChild<TURLLink *>("L_URL");
    auto *mail = dialog.findChild<TURLLink *>("URLLink1");
    // Both pointers are used below, so a missing link has to end the test here.
    ASSERT_TRUE(web && mail);
    for (TURLLink *link : {web, mail}) {
        EXPECT_EQ(link->URLType(), tpURL);
        EXPECT_EQ(link->LinkColor(), QColor(Qt::red));
        EXPECT_FALSE(link->EnableShowHint());
        EXPECT_TRUE(link->font().underline());
    }

    LeftPress(*web);
    ASSERT_EQ(opened.size(), 1u);
    const QString makerUrl = QString::fromUtf8(NOKU_MAKER_URL);
    if (makerUrl.isEmpty()) {
        // No web address of the maker's: the link opens the user guide shipped beside us.
        EXPECT_EQ(web->text(), "README.TXT");
        EXPECT_TRUE(opened[0].isLocalFile());
        EXPECT_TRUE(QFileInfo::exists(opened[0].toLocalFile()))
            << opened[0].toString().toStdString();
    } else {
        EXPECT_EQ(opened[0], QUrl(makerUrl));
    }

    const QString makerMail = QString::fromUtf8(NOKU_MAKER_MAIL);
    EXPECT_EQ(mail->isVisible(), !makerMail.isEmpty());
    EXPECT_EQ(mail->Link(), "mailto:" + makerMail);
}

TEST_F(AboutTest, OpeningAndClosingLeavesTheOwnersAlwaysOnTopAsItWas) {
    QWidget owner(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    owner.show();
    TNOKU_ABOUT dialog(&owner);
    // exec() blocks until the dialog closes, so the close is queued beforehand and runs inside
    // exec()'s own event loop, when the dialog is the active modal widget.
    QTimer::singleShot(0, &dialog, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    // The dialog is also the timer's context, so Qt drops this call once the dialog is destroyed
    // and the captured reference is not used after that.
    QTimer::singleShot(5000, &dialog, [&dialog] { dialog.reject(); });  // never hang
    dialog.move(owner.pos());
    dialog.exec();
    EXPECT_TRUE(owner.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(owner.isVisible());
}

}  // namespace

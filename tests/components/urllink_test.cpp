// SPDX-License-Identifier: MIT
#include "urllink.h"
#include "shell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>

#include <functional>
#include <vector>

namespace {

// Counts the label's repaint requests.
class CountingLink : public TURLLink {
  public:
    int repaints = 0;

  protected:
    // Counts first and then calls the base method, so the label still repaints as usual.
    void Repaint() override {
        ++repaints;
        TURLLink::Repaint();
    }
};

void Enter(QWidget &widget) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget.mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(&widget, &event);
}

void Leave(QWidget &widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

// Takes the two positions separately, so a test can choose the screen position that places the
// hint wherever the label's window happens to be.
void Move(QWidget &widget, QPoint local, QPoint onScreen) {
    QMouseEvent event(QEvent::MouseMove, local, onScreen, Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void Press(QWidget &widget, Qt::MouseButton button) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(1, 1), widget.mapToGlobal(QPointF(1, 1)),
                      button, button, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetOpenUrlHandler([this](const QUrl &url) {
            opened.push_back(url.toString());
            return true;
        });
        link.setText("caption");
        link.show();
    }
    // The handler holds a pointer to the fixture and must not outlive it.
    void TearDown() override { SetOpenUrlHandler({}); }

    std::vector<QString> opened;
    CountingLink link;
};

TEST_F(LinkTest, StartsAsABlueWebLinkWithItsHintSwitchedOn) {
    // A new label is used because the fixture's one already has a caption and has been shown.
    TURLLink fresh;
    EXPECT_EQ(fresh.URLType(), tpURL);
    EXPECT_EQ(fresh.Link(), "http://");
    EXPECT_EQ(fresh.FontColor(), QColor(Qt::blue));
    EXPECT_EQ(fresh.LinkColor(), QColor(Qt::red));
    EXPECT_EQ(fresh.HintFormColor(), QApplication::palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(fresh.HintOffsetX(), 15);
    EXPECT_EQ(fresh.HintOffsetY(), 15);
    EXPECT_TRUE(fresh.EnableShowHint());
    EXPECT_EQ(fresh.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(fresh.HintForm()->isVisible());
}

TEST_F(LinkTest, SettersRepaintOnlyWhenTheValueChanges) {
    // Starts from the current hint font, so the size is the only thing set differently.
    QFont bigger = link.HintFormFont();
    bigger.setPixelSize(30);
    // The rows run in order on one label, and each value must differ from what the label holds at
    // that moment: 3 and 4 against the starting offset 15, for example. A value equal to the
    // current one would give no repaint on the first call.
    const std::vector<std::pair<const char *, std::function<void(TURLLink &)>>> setters = {
        {"URLType", [](TURLLink &l) { l.SetURLtype(tpMAIL); }},
        {"Link", [](TURLLink &l) { l.SetLink("https://example.org/"); }},
        {"LinkColor", [](TURLLink &l) { l.SetLinkColor(Qt::green); }},
        {"HintFormColor", [](TURLLink &l) { l.SetHintFormColor(Qt::yellow); }},
        {"HintOffsetX", [](TURLLink &l) { l.SetHintOffsetX(3); }},
        {"HintOffsetY", [](TURLLink &l) { l.SetHintOffsetY(4); }},
        {"EnableShowHint", [](TURLLink &l) { l.SetEnableShowHint(false); }},
        {"HintFormFont", [bigger](TURLLink &l) { l.SetHintFormFont(bigger); }},
    };
    for (const auto &[name, set] : setters) {
        link.repaints = 0;
        set(link);
        EXPECT_EQ(link.repaints, 1) << name << " changed";
        set(link);
        // The counter is not reset between the two calls, so a total of 1 means the second added
        // nothing.
        EXPECT_EQ(link.repaints, 1) << name << " set again to the same value";
    }
}

TEST_F(LinkTest, HoverShowsLinkColorAndLeavingRestoresTheColourFromBefore) {
    // White differs from the starting blue, so the last check can tell a restored colour from a
    // default one.
    link.SetFontColor(Qt::white);
    Enter(link);
    EXPECT_EQ(link.FontColor(), QColor(Qt::red));
    // A colour set while hovering is lost: leaving brings back the one saved on entering.
    link.SetFontColor(Qt::cyan);
    Leave(link);
    EXPECT_EQ(link.FontColor(), QColor(Qt::white));
}

TEST_F(LinkTest, HintShowsOnceAtTheFirstMovePlacedByTheOffsetsAndHidesOnLeave) {
    link.SetLink("https://noku.invalid/x");
    link.SetHintOffsetX(20);
    link.SetHintOffsetY(-7);
    const QWidget *hint = link.HintForm();
    Enter(link);
    Move(link, QPoint(2, 3), QPoint(300, 200));
    ASSERT_TRUE(hint->isVisible());
    // The screen position plus the offsets: 300 + 20 = 320 and 200 - 7 = 193.
    EXPECT_EQ(hint->pos(), QPoint(320, 193));
    const QFontMetrics metrics(link.HintFormFont());
    // The hint is sized to the link text in its own font, with 6 pixels added to the width and 3
    // to the height.
    EXPECT_EQ(hint->size(),
              QSize(metrics.horizontalAdvance(link.Link()) + 6, metrics.height() + 3));
    EXPECT_TRUE(hint->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(hint->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_NE(QApplication::activeWindow(), hint);

    Move(link, QPoint(9, 9), QPoint(500, 500));
    // A later move in the same visit does not carry the hint along; following the pointer would
    // have put it at (520, 493).
    EXPECT_EQ(hint->pos(), QPoint(320, 193));
    Leave(link);
    EXPECT_FALSE(hint->isVisible());

    // A new visit shows it again, at the new place; a left press hides it.
    Enter(link);
    // Leaving and entering again lets the next move place the hint anew, at 100 + 20 and 100 - 7.
    Move(link, QPoint(2, 3), QPoint(100, 100));
    EXPECT_EQ(hint->pos(), QPoint(120, 93));
    Press(link, Qt::LeftButton);
    EXPECT_FALSE(hint->isVisible());
}

TEST_F(LinkTest, NoHintWhenSwitchedOff) {
    link.SetEnableShowHint(false);
    Enter(link);
    Move(link, QPoint(2, 3), QPoint(300, 200));
    EXPECT_FALSE(link.HintForm()->isVisible());
    // The hover colour does not depend on the hint being switched on.
    EXPECT_EQ(link.FontColor(), QColor(Qt::red));
}

TEST_F(LinkTest, TheLeftButtonOpensTheTargetAndOtherButtonsOnlyRepaint) {
    struct Case {
        TURLtype type;
        QString link;
        Qt::MouseButton button;
        std::vector<QString> opened;
    };
    // A tpURL link is passed on unchanged, while tpMAIL puts "mailto:" in front without looking at
    // the text, so an address that already has it gets it twice. An empty list means that the
    // press opens nothing.
    const Case cases[] = {
        {tpURL, "https://noku.invalid/", Qt::LeftButton, {"https://noku.invalid/"}},
        {tpURL, "noku.invalid", Qt::LeftButton, {"noku.invalid"}},  // nothing put in front
        {tpURL, "mailto:a@noku.invalid", Qt::LeftButton, {"mailto:a@noku.invalid"}},
        {tpMAIL, "a@noku.invalid", Qt::LeftButton, {"mailto:a@noku.invalid"}},
        {tpMAIL, "mailto:a@noku.invalid", Qt::LeftButton, {"mailto:mailto:a@noku.invalid"}},
        {tpURL, "https://noku.invalid/", Qt::RightButton, {}},
        {tpURL, "https://noku.invalid/", Qt::MiddleButton, {}},
    };
    for (const Case &c : cases) {
        // The label and the list of opened links are shared by all cases, so earlier results have
        // to go first.
        opened.clear();
        link.SetURLtype(c.type);
        link.SetLink(c.link);
        // Reset after the setters, since they ask for repaints themselves and would hide a press
        // that asks for none.
        link.repaints = 0;
        Press(link, c.button);
        EXPECT_EQ(opened, c.opened) << c.link.toStdString() << " button " << int(c.button);
        // The press must ask for at least one repaint; the exact number is left open.
        EXPECT_GE(link.repaints, 1);
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
#include "urllink.h"

#include "shell.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPalette>
#include <QUrl>

// Makes a label act as a link with three effects: a hover colour, a hint window and opening the
// target on a left press. Qt's event handlers run the QLabel behaviour first, then call
// CMMouseEnter, MouseMove, MouseDown or CMMouseLeave. Entering saves the caption's palette colour
// in FFontColor and leaving puts it back. ShowHintForm records whether the hint is up, so
// MouseMove builds it once and HideHintForm takes it down.
TURLLink::TURLLink(QWidget *parent)
    : QLabel(parent),
      FLink(QStringLiteral("http://")),
      FLinkColor(Qt::red),
      FHintFormColor(QApplication::palette().color(QPalette::ToolTipBase)) {
    // A caption is shown as plain text, never interpreted as markup.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    // Without tracking, Qt sends move events only while a button is held, and hovering would never
    // bring up the hint.
    setMouseTracking(true);
    SetFontColor(Qt::blue);
    // Gives CMMouseLeave a valid colour to restore even if no enter came first.
    FFontColor = FontColor();

    // A top-level window of its own that never takes the focus from the window under it.
    HintFormWindow = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                                           Qt::WindowStaysOnTopHint |
                                                           Qt::WindowDoesNotAcceptFocus);
    HintFormWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    HintFormWindow->setTextFormat(Qt::PlainText);
    HintFormWindow->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    HintFormWindow->setContentsMargins(2, 2, 0, 0);
    HintFormWindow->setIndent(0);
    HintFormWindow->setAutoFillBackground(true);
}

// The hint window has no parent widget to delete it, so the unique_ptr is its owner and destroys
// it here.
TURLLink::~TURLLink() = default;

void TURLLink::SetURLtype(TURLtype value) {
    if (value == FURLtype)
        return;
    FURLtype = value;
    Repaint();
}

void TURLLink::SetLink(const QString &value) {
    if (value == FLink)
        return;
    FLink = value;
    Repaint();
}

void TURLLink::SetHintFormFont(const QFont &value) {
    if (value == FHintFormFont)
        return;
    FHintFormFont = value;
    Repaint();
}

// The flag is read on the next mouse move; a hint already on screen stays until the mouse leaves
// or the left button is pressed.
void TURLLink::SetEnableShowHint(bool value) {
    if (value == FEnableShowHint)
        return;
    FEnableShowHint = value;
    Repaint();
}

void TURLLink::SetHintFormColor(const QColor &value) {
    if (value == FHintFormColor)
        return;
    FHintFormColor = value;
    Repaint();
}

void TURLLink::SetHintOffsetX(int value) {
    if (value == FHintOffsetX)
        return;
    FHintOffsetX = value;
    Repaint();
}

void TURLLink::SetHintOffsetY(int value) {
    if (value == FHintOffsetY)
        return;
    FHintOffsetY = value;
    Repaint();
}

void TURLLink::SetLinkColor(const QColor &value) {
    if (value == FLinkColor)
        return;
    FLinkColor = value;
    Repaint();
}

QColor TURLLink::FontColor() const {
    return palette().color(QPalette::WindowText);
}

void TURLLink::SetFontColor(const QColor &color) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
}

QString TURLLink::Target() const {
    // Nothing is checked or added beyond the mail prefix; "http://" is never put in front.
    return FURLtype == tpMAIL ? QStringLiteral("mailto:") + FLink : FLink;
}

const QWidget *TURLLink::HintForm() const {
    return HintFormWindow.get();
}

// Calls must alternate with CMMouseLeave: a second enter in a row would save the link colour as
// the normal one.
void TURLLink::CMMouseEnter() {
    FFontColor = FontColor();
    SetFontColor(FLinkColor);
    Repaint();
}

void TURLLink::CMMouseLeave() {
    SetFontColor(FFontColor);
    Repaint();
    HideHintForm();
}

void TURLLink::MouseMove(const QPoint &cursorOnScreen) {
    // Shown once per visit, where the mouse first moved; it stays put until the mouse leaves.
    if (!FEnableShowHint || ShowHintForm)
        return;
    QLabel &hint = *HintFormWindow;
    QPalette colours = hint.palette();
    colours.setColor(QPalette::Window, FHintFormColor);
    colours.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ToolTipText));
    hint.setPalette(colours);
    hint.setFont(FHintFormFont);
    hint.setText(FLink);
    const QFontMetrics metrics(FHintFormFont);
    // The margins take 2 pixels at the left and top, leaving 4 at the right and 1 below: a text
    // 100 by 14 gets a window of 106 by 17.
    hint.setFixedSize(metrics.horizontalAdvance(FLink) + 6, metrics.height() + 3);
    // With the default offsets of 15, a cursor at (100, 200) puts the hint's corner at (115, 215).
    hint.move(cursorOnScreen + QPoint(FHintOffsetX, FHintOffsetY));
    hint.show();
    ShowHintForm = true;
}

void TURLLink::MouseDown(Qt::MouseButton button) {
    Repaint();
    if (button != Qt::LeftButton)
        return;
    OpenUrl(QUrl(Target()));
    // This also clears ShowHintForm, so a further move over the label can show the hint again.
    HideHintForm();
}

void TURLLink::Repaint() {
    // update() only schedules a paint, so several setters called in a row cost one redraw.
    update();
}

void TURLLink::enterEvent(QEnterEvent *event) {
    QLabel::enterEvent(event);
    CMMouseEnter();
}

void TURLLink::leaveEvent(QEvent *event) {
    QLabel::leaveEvent(event);
    CMMouseLeave();
}

void TURLLink::mouseMoveEvent(QMouseEvent *event) {
    QLabel::mouseMoveEvent(event);
    // The hint is a top-level window placed in screen coordinates, hence the global position.
    MouseMove(event->globalPosition().toPoint());
}

void TURLLink::mousePressEvent(QMouseEvent *event) {
    QLabel::mousePressEvent(event);
    MouseDown(event->button());
}

void TURLLink::HideHintForm() {
    if (!ShowHintForm)
        return;
    HintFormWindow->hide();
    ShowHintForm = false;
}

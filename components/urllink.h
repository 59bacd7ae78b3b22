// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

#include <memory>

class QEnterEvent;
class QEvent;
class QMouseEvent;

// How a link target is formed: opened as it stands, or with "mailto:" put in front.
enum TURLtype : quint8 { tpURL = 0, tpMAIL = 1 };

// A text label that behaves like a hyperlink: its caption takes LinkColor while the mouse is
// over it, a left-button press hands the link target to the desktop to open, and a small hint
// window can show the target next to the cursor.
class TURLLink : public QLabel {
    Q_OBJECT
  public:
    explicit TURLLink(QWidget *parent = nullptr);
    ~TURLLink() override;

    TURLtype URLType() const { return FURLtype; }
    QString Link() const { return FLink; }
    QFont HintFormFont() const { return FHintFormFont; }
    bool EnableShowHint() const { return FEnableShowHint; }
    QColor HintFormColor() const { return FHintFormColor; }
    int HintOffsetX() const { return FHintOffsetX; }
    int HintOffsetY() const { return FHintOffsetY; }
    QColor LinkColor() const { return FLinkColor; }

    // Each setter stores the value and repaints only when it differs from the stored one.
    void SetURLtype(TURLtype value);
    void SetLink(const QString &value);
    void SetHintFormFont(const QFont &value);
    void SetEnableShowHint(bool value);
    void SetHintFormColor(const QColor &value);
    void SetHintOffsetX(int value);
    void SetHintOffsetY(int value);
    void SetLinkColor(const QColor &value);

    // The caption's text colour outside hover.
    QColor FontColor() const;
    void SetFontColor(const QColor &color);

    // The target a left-button press opens.
    QString Target() const;

    // The hint window, created with the label and only ever shown and hidden.
    const QWidget *HintForm() const;

    // What the mouse does to the label; the event handlers below call these.
    void CMMouseEnter();
    void CMMouseLeave();
    void MouseMove(const QPoint &cursorOnScreen);
    void MouseDown(Qt::MouseButton button);

  protected:
    // Asks for the label to be drawn again; every repaint of the label goes through here.
    virtual void Repaint();

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

  private:
    std::unique_ptr<QLabel> HintFormWindow;
    bool ShowHintForm = false;
    TURLtype FURLtype = tpURL;
    QString FLink;
    QColor FFontColor;
    QColor FLinkColor;
    QColor FHintFormColor;
    int FHintOffsetX = 15;
    int FHintOffsetY = 15;
    bool FEnableShowHint = true;
    QFont FHintFormFont;

    void HideHintForm();
};

// SPDX-License-Identifier: MIT
#include "window_bounds.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace {
// Sets the client size once the frame's size is known, then removes itself.
class FrameSizeCorrector : public QObject {
  public:
    FrameSizeCorrector(QWidget *window, const QSize &outer) : QObject(window), outer_(outer) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *window = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            const QSize frame = window->frameGeometry().size() - window->size();
            if (!frame.isNull()) {
                if (!(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                    window->resize(outer_ - frame);
                deleteLater();
                window->removeEventFilter(this);
            }
        }
        return false;
    }

  private:
    QSize outer_;
};
}  // namespace

QRect FirstStartBounds(const QRect &available) {
    const QSize size(available.width() * 2 / 3, available.height() * 2 / 3);
    return QRect(available.topLeft() + QPoint((available.width() - size.width()) / 2,
                                              (available.height() - size.height()) / 2),
                 size);
}

QRect UsableOuterBounds(const QRect &stored, const QList<QRect> &screens,
                        const QRect &primaryAvailable, const QSize &minimum) {
    const bool onAScreen = std::any_of(screens.begin(), screens.end(), [&](const QRect &screen) {
        return screen.intersects(stored);
    });
    const bool bigEnough = stored.width() >= minimum.width() && stored.height() >= minimum.height();
    if (onAScreen && bigEnough) {
        // The screen that holds most of the window; on the primary screen its free area.
        QRect best;
        qint64 bestArea = -1;
        for (const QRect &screen : screens) {
            const QRect common = screen.intersected(stored);
            const qint64 area = qint64(common.width()) * common.height();
            if (area > bestArea) {
                best = screen;
                bestArea = area;
            }
        }
        const QRect room = best.contains(primaryAvailable) ? primaryAvailable : best;
        // No part of the window is off its screen: a window that reaches past an edge, or one
        // larger than the screen (a large scale factor), is moved and shrunk to fit.
        const QSize size = stored.size().boundedTo(room.size());
        const int x = std::clamp(stored.x(), room.left(), room.right() + 1 - size.width());
        const int y = std::clamp(stored.y(), room.top(), room.bottom() + 1 - size.height());
        return QRect(QPoint(x, y), size);
    }
    return FirstStartBounds(primaryAvailable);
}

void RestoreOuterBounds(QWidget *window, const QRect &outer) {
    // Before the window is first shown the frame's size is not known (zero) and a move places
    // the frame's top-left corner; once it is known, both work on the frame already.
    const QSize frame = window->frameGeometry().size() - window->size();
    window->move(outer.topLeft());
    window->resize(outer.size() - frame);
    if (frame.isNull())
        window->installEventFilter(new FrameSizeCorrector(window, outer.size()));
}

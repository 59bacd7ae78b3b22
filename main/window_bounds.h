// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

// The outer bounds (frame included) of a main window's first start: two thirds of the
// primary screen's available area (`available`) each way, in its middle.
QRect FirstStartBounds(const QRect &available);

// The outer bounds (frame included) to give a main window whose saved bounds are `stored`.
// Bounds that meet no screen (a monitor that is gone), or that are smaller than the window's
// `minimum` outer size, are replaced by the first start's (FirstStartBounds). Otherwise the stored
// bounds are moved and, when larger, shrunk as little as needed to lie inside the screen that holds
// most of them (the available area on the primary screen), so no part of the window is off screen
// at any scale.
QRect UsableOuterBounds(const QRect &stored, const QList<QRect> &screens,
                        const QRect &primaryAvailable, const QSize &minimum);

// Gives a top-level window that has not been shown yet the outer bounds `outer`. The window
// system tells the frame's size only once the window is up: the client size is then set
// again, in the same event, before the window is first painted, so the frame ends up exactly
// `outer` and the window does not grow or move from one run to the next.
void RestoreOuterBounds(QWidget *window, const QRect &outer);

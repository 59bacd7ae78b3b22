// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>

#include <optional>

class QWindow;

// The frame the window manager draws around a top-level window, as it says now
// (_NET_FRAME_EXTENTS on X11). Qt keeps the frame it measured once and does not follow the
// window manager when it changes the frame later (a maximized window loses its borders), so
// a window's outer bounds are only right with the frame asked afresh. Nothing when the
// platform has no such property or the window manager sets none.
std::optional<QMargins> CurrentFrameExtents(QWindow *window);

// SPDX-License-Identifier: MIT
#include "frame_extents.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

// Asks the X server twice, waiting for each answer: first for the atom of the property name, then
// for the window's value, which becomes margins. A step that yields nothing usable ends in an
// empty result, as does a build without xcb.
std::optional<QMargins> CurrentFrameExtents(QWindow *window) {
#if QT_CONFIG(xcb)
    // Only the xcb platform has the X connection behind its windows (the offscreen platform
    // may answer the interface with a display it opened for itself).
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // winId() below would create a native window where none exists yet, so a window without a
    // handle is turned away first.
    if (x11 == nullptr || window == nullptr || window->handle() == nullptr)
        return std::nullopt;
    xcb_connection_t *connection = x11->connection();
    static const char Name[] = "_NET_FRAME_EXTENTS";
    // The 1 asks only for an existing atom; an unknown name gives XCB_ATOM_NONE.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, std::strlen(Name), Name), nullptr);
    const xcb_atom_t extentsAtom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    if (extentsAtom == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, xcb_window_t(window->winId()),
                                                extentsAtom, XCB_ATOM_CARDINAL, 0, 4),
                               nullptr);
    std::optional<QMargins> extents;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        // left, right, top, bottom
        const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(reply));
        // QMargins takes left, top, right, bottom: values 1, 2, 30, 4 become (1, 30, 2, 4).
        extents = QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
    }
    std::free(reply);
    return extents;
#else
    Q_UNUSED(window);
    return std::nullopt;
#endif
}

#include "displayscaling.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// The root window's RESOURCE_MANAGER text, as xrdb and settings daemons set it.
QByteArray resourceManager()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    QByteArray text;
    if (c && !xcb_connection_has_error(c)) {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        // Bounded: a resource database is a few KiB.
        xcb_get_property_reply_t *reply = screen ? xcb_get_property_reply(c,
                                              xcb_get_property(c, 0, screen->root, XCB_ATOM_RESOURCE_MANAGER,
                                                  XCB_ATOM_STRING, 0, 64 * 1024),
                                              nullptr)
                                                 : nullptr;
        if (reply) {
            text = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                xcb_get_property_value_length(reply));
            std::free(reply);
        }
    }
    if (c)
        xcb_disconnect(c);
    return text;
}

} // namespace

bool DisplayScaling::desktopSetsScale()
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("wayland"))
        || qEnvironmentVariableIsEmpty("DISPLAY"))
        return true; // the compositor's output scale, which Qt takes as it is
    const QList<QByteArray> lines = resourceManager().split('\n');
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed() == "Xft.dpi")
            return line.mid(colon + 1).trimmed().toDouble() > 0;
    }
    return false;
}

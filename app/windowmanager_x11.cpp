#include "windowmanager.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

const uint32_t kIconicState = 3; // ICCCM 4.1.3.1

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// A connection of our own for a question or two: the toolkit's is not ours to use.
struct Connection
{
    xcb_connection_t *c = nullptr;
    Connection()
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            c = xcb_connect(nullptr, nullptr);
    }
    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
    }
    bool isValid() const { return c && !xcb_connection_has_error(c); }

    // An atom no client has named yet is NONE, unless create.
    xcb_atom_t atom(const char *name, bool create = false) const
    {
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
            c, xcb_intern_atom(c, create ? 0 : 1, uint16_t(std::strlen(name)), name), nullptr));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    Reply<xcb_get_property_reply_t> property(
        xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t words) const
    {
        return Reply<xcb_get_property_reply_t>(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, words), nullptr));
    }
};

} // namespace

// The window manager keeps WM_STATE on each window it manages: IconicState
// while the window is minimized, NormalState while it is shown; a withdrawn
// window has none.
bool isIconicWindow(std::uintptr_t nativeWindow)
{
    const Connection x;
    if (!nativeWindow || !x.isValid())
        return true;
    const xcb_atom_t wmState = x.atom("WM_STATE");
    if (wmState == XCB_ATOM_NONE)
        return false; // no window manager has ever set one
    const auto reply = x.property(xcb_window_t(nativeWindow), wmState, wmState, 1);
    if (!reply)
        return true;
    return xcb_get_property_value_length(reply.get()) >= 4
        && *static_cast<const uint32_t *>(xcb_get_property_value(reply.get())) == kIconicState;
}

namespace {
bool answersFrameRequest(const Connection &x, xcb_atom_t request)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data->root;
    const xcb_atom_t supported = x.atom("_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE || request == XCB_ATOM_NONE)
        return false;
    const auto list = x.property(root, supported, XCB_ATOM_ATOM, 1024);
    if (!list)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(list.get()));
    for (int i = 0; i < xcb_get_property_value_length(list.get()) / 4; ++i) {
        if (atoms[i] == request)
            return true;
    }
    return false;
}
} // namespace

// EWMH: a window manager that lists _NET_REQUEST_FRAME_EXTENTS in
// _NET_SUPPORTED answers the request by writing its estimate into the
// window's _NET_FRAME_EXTENTS.
bool windowManagerTellsFrameBeforeMap()
{
    const Connection x;
    return x.isValid() && answersFrameRequest(x, x.atom("_NET_REQUEST_FRAME_EXTENTS"));
}

// The estimate follows the window's _NET_WM_STATE, which the toolkit writes
// only as it maps the window: it is written here first.
bool maximizedFrameBeforeMap(std::uintptr_t nativeWindow, int frame[4])
{
    const Connection x;
    if (!nativeWindow || !x.isValid())
        return false;
    const xcb_atom_t request = x.atom("_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = x.atom("_NET_FRAME_EXTENTS");
    const xcb_atom_t state = x.atom("_NET_WM_STATE");
    const xcb_atom_t maximized[2]
        = { x.atom("_NET_WM_STATE_MAXIMIZED_VERT"), x.atom("_NET_WM_STATE_MAXIMIZED_HORZ") };
    if (extents == XCB_ATOM_NONE || state == XCB_ATOM_NONE || !answersFrameRequest(x, request))
        return false;
    const xcb_window_t window = xcb_window_t(nativeWindow);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data->root;
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, 2, maximized);
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = request;
    xcb_send_event(x.c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&event));
    xcb_flush(x.c);
    // The answer is a property change; a window manager that does not come
    // within a fifth of a second leaves the size to the mapping.
    for (int i = 0; i < 20; ++i) {
        const auto reply = x.property(window, extents, XCB_ATOM_CARDINAL, 4);
        if (reply && xcb_get_property_value_length(reply.get()) >= 16) {
            const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
            for (int k = 0; k < 4; ++k)
                frame[k] = int(values[k]);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

namespace {
// A tray that starts sends every client a MANAGER message on the root window
// (the freedesktop.org tray and ICCCM 2.8), which the toolkit selects events on.
class TrayAnnouncements : public QObject, public QAbstractNativeEventFilter
{
public:
    TrayAnnouncements(xcb_atom_t manager, std::function<void()> announced, QObject *owner)
        : QObject(owner)
        , m_manager(manager)
        , m_announced(std::move(announced))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TrayAnnouncements() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        if (reinterpret_cast<const xcb_client_message_event_t *>(event)->type == m_manager)
            QMetaObject::invokeMethod(this, m_announced, Qt::QueuedConnection);
        return false;
    }

private:
    const xcb_atom_t m_manager;
    const std::function<void()> m_announced;
};
} // namespace

bool watchTrayAnnouncements(QObject *owner, std::function<void()> announced)
{
    const Connection x;
    if (!x.isValid())
        return false;
    const xcb_atom_t manager = x.atom("MANAGER", true);
    if (manager == XCB_ATOM_NONE)
        return false;
    new TrayAnnouncements(manager, std::move(announced), owner);
    return true;
}

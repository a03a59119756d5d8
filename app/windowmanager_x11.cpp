#include "windowmanager.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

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

    xcb_atom_t atom(const char *name) const
    {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr));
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

#include "keysource.h"
#include "keysymvk.h"

#include <QDebug>
#include <QSocketNotifier>

#include <array>
#include <cstdlib>

#include <xcb/record.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply: the record context answers one request many times

namespace {

void logNoSource(const char *why)
{
    static bool logged = false;
    if (logged)
        return;
    logged = true;
    qDebug().nospace() << "Hook: no global key source (" << why << "), running without hotkeys";
}

// Under Wayland the X server is only the compatibility server: it sees the
// keys typed into X programs and nothing typed into the others.
void noteWaylandSession()
{
    static bool noted = false;
    if (noted)
        return;
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qgetenv("XDG_SESSION_TYPE") != "wayland")
        return;
    noted = true;
    qDebug() << "Hook: a Wayland session: only keys typed into X programs reach the hotkeys";
}

// A busy X server can refuse a connection for a moment (its listen queue is
// full); a second try then succeeds.
xcb_connection_t *openConnection()
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(c))
            return c;
        xcb_disconnect(c);
    }
    return nullptr;
}

// The categories of the record replies.
enum RecordCategory : uint8_t { FromServer = 0, StartOfData = 4, EndOfData = 5 };

// Key presses of every X client, seen through the RECORD extension. The
// record context is enabled on a connection of its own, whose replies are read
// when its socket becomes readable, so nothing here waits on the server.
// Everything goes through xcb, which reports an X error or a lost connection
// to the caller of the request that met it: no process-wide error handler is
// involved, and none that another library installed can end the program.
class X11KeySource final : public KeySource
{
public:
    ~X11KeySource() override { stop(); }

    bool start(Sink sink) override
    {
        if (m_data) {
            m_sink = sink;
            m_stopPending = false;
            return true;
        }
        noteWaylandSession();
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            logNoSource("no X display");
            return false;
        }
        m_control = openConnection();
        if (!m_control) {
            logNoSource("cannot connect to the X display");
            return false;
        }
        const xcb_query_extension_reply_t *record = xcb_get_extension_data(m_control, &xcb_record_id);
        xcb_record_query_version_reply_t *version = record && record->present
            ? xcb_record_query_version_reply(m_control, xcb_record_query_version(m_control, 1, 13), nullptr)
            : nullptr;
        if (!version) {
            logNoSource("the X server has no RECORD extension");
            closeConnections();
            return false;
        }
        std::free(version);
        m_data = openConnection();
        if (!m_data) {
            logNoSource("cannot connect to the X display");
            closeConnections();
            return false;
        }
        loadKeymap();

        xcb_record_range_t range {};
        range.device_events.first = XCB_KEY_PRESS;
        range.device_events.last = XCB_KEY_RELEASE;
        const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
        m_context = xcb_generate_id(m_control);
        if (xcb_generic_error_t *error = xcb_request_check(
                m_control, xcb_record_create_context_checked(m_control, m_context, 0, 1, 1, &clients, &range))) {
            qDebug().nospace() << "Hook: the X server refused a record context (X error "
                               << int(error->error_code) << "), running without hotkeys";
            std::free(error);
            m_context = 0;
            closeConnections();
            return false;
        }
        if (xcb_connection_has_error(m_control)) {
            logLostConnection();
            closeConnections();
            return false;
        }
        m_enable = xcb_record_enable_context(m_data, m_context).sequence;
        xcb_flush(m_data);
        m_sink = sink;
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_data), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { readReplies(); });
        return true;
    }

    void stop() override
    {
        if (!m_data)
            return;
        m_sink = nullptr;
        // Stopped from inside a delivery: the connection is still being read.
        if (m_reading) {
            m_stopPending = true;
            return;
        }
        delete m_notifier;
        m_notifier = nullptr;
        closeConnections();
    }

private:
    static void logLostConnection()
    {
        qDebug() << "Hook: the X connection was lost, running without hotkeys";
    }

    void readReplies()
    {
        m_reading = true;
        bool ended = false;
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        while (!m_stopPending && xcb_poll_for_reply(m_data, m_enable, &reply, &error)) {
            if (error) {
                qDebug().nospace() << "Hook: X error " << int(error->error_code)
                                   << " on the record connection, running without hotkeys";
                std::free(error);
                error = nullptr;
                ended = true;
                break;
            }
            if (!reply) { // the connection is gone, or the server ended the recording
                if (xcb_connection_has_error(m_data))
                    logLostConnection();
                else
                    qDebug() << "Hook: the X server ended the key recording, running without hotkeys";
                ended = true;
                break;
            }
            deliver(static_cast<const xcb_record_enable_context_reply_t *>(reply));
            std::free(reply);
            reply = nullptr;
        }
        if (!ended && xcb_connection_has_error(m_data)) {
            logLostConnection();
            ended = true;
        }
        m_reading = false;
        if (m_stopPending || ended) {
            m_stopPending = false;
            m_sink = nullptr;
            // This runs inside the notifier's own signal.
            m_notifier->setEnabled(false);
            m_notifier->deleteLater();
            m_notifier = nullptr;
            closeConnections();
        }
    }

    // Each reply holds whole 32-byte key events; the first byte is the type,
    // the second the key code.
    void deliver(const xcb_record_enable_context_reply_t *reply)
    {
        if (reply->category != FromServer || reply->element_header != 0)
            return;
        const auto *data = xcb_record_enable_context_data(reply);
        const int length = xcb_record_enable_context_data_length(reply);
        for (int at = 0; at + 32 <= length && m_sink; at += 32) {
            const int type = data[at] & 0x7f;
            const int vk = m_vkForKeycode[data[at + 1]];
            if (vk && (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE))
                m_sink(Action, type == XCB_KEY_PRESS ? KeyDown : KeyUp, vk);
        }
    }

    void closeConnections()
    {
        if (m_context && m_control && !xcb_connection_has_error(m_control)) {
            xcb_record_disable_context(m_control, m_context);
            xcb_record_free_context(m_control, m_context);
            xcb_flush(m_control);
        }
        m_context = 0;
        if (m_data)
            xcb_disconnect(m_data);
        if (m_control)
            xcb_disconnect(m_control);
        m_data = nullptr;
        m_control = nullptr;
    }

    // The keymap is read once per start, so the event path only indexes a table.
    // The first level decides, the shifted one where the first has no Windows
    // key (the digit row of layouts whose unshifted keys are symbols).
    void loadKeymap()
    {
        m_vkForKeycode.fill(0);
        const xcb_setup_t *setup = xcb_get_setup(m_control);
        const int minCode = setup->min_keycode;
        const int maxCode = setup->max_keycode;
        xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
            m_control, xcb_get_keyboard_mapping(m_control, setup->min_keycode, uint8_t(maxCode - minCode + 1)),
            nullptr);
        if (!map)
            return;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        const int perCode = map->keysyms_per_keycode;
        const int count = xcb_get_keyboard_mapping_keysyms_length(map);
        for (int code = minCode; code <= maxCode && code < int(m_vkForKeycode.size()); ++code) {
            const int row = (code - minCode) * perCode;
            if (row + perCode > count)
                break;
            int vk = perCode > 0 ? vkForKeysym(syms[row]) : 0;
            if (!vk && perCode > 1)
                vk = vkForKeysym(syms[row + 1]);
            m_vkForKeycode[size_t(code)] = static_cast<unsigned char>(vk);
        }
        std::free(map);
    }

    xcb_connection_t *m_control = nullptr;
    xcb_connection_t *m_data = nullptr;
    xcb_record_context_t m_context = 0;
    unsigned int m_enable = 0;
    QSocketNotifier *m_notifier = nullptr;
    Sink m_sink = nullptr;
    bool m_reading = false;
    bool m_stopPending = false;
    std::array<unsigned char, 256> m_vkForKeycode {};
};

} // namespace

std::unique_ptr<KeySource> KeySource::createPlatformSource()
{
    return std::make_unique<X11KeySource>();
}

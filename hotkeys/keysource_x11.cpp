#include "keysource.h"

#include <QDebug>
#include <QSocketNotifier>

#include <array>

// After the Qt headers: Xlib defines macros (KeyPress, None, Bool) that clash with Qt names.
#include <X11/Xlib.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

namespace {

// The Windows virtual-key code that the key of this keysym has on a Windows
// keyboard; 0 for keys without one.
int vkForKeysym(KeySym sym)
{
    if (sym >= XK_a && sym <= XK_z)
        return 'A' + int(sym - XK_a);
    if (sym >= XK_A && sym <= XK_Z)
        return 'A' + int(sym - XK_A);
    if (sym >= XK_0 && sym <= XK_9)
        return '0' + int(sym - XK_0);
    if (sym >= XK_KP_0 && sym <= XK_KP_9)
        return 0x60 + int(sym - XK_KP_0);
    if (sym >= XK_F1 && sym <= XK_F24)
        return 0x70 + int(sym - XK_F1);
    switch (sym) {
    case XK_BackSpace:
        return 0x08;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return 0x09;
    case XK_Return:
    case XK_KP_Enter:
        return 0x0D;
    case XK_Pause:
        return 0x13;
    case XK_Caps_Lock:
        return 0x14;
    case XK_Escape:
        return 0x1B;
    case XK_space:
        return 0x20;
    case XK_Prior:
        return 0x21;
    case XK_Next:
        return 0x22;
    case XK_End:
        return 0x23;
    case XK_Home:
        return 0x24;
    case XK_Left:
        return 0x25;
    case XK_Up:
        return 0x26;
    case XK_Right:
        return 0x27;
    case XK_Down:
        return 0x28;
    case XK_Print:
        return 0x2C;
    case XK_Insert:
        return 0x2D;
    case XK_Delete:
        return 0x2E;
    case XK_Super_L:
        return 0x5B;
    case XK_Super_R:
        return 0x5C;
    case XK_Menu:
        return 0x5D;
    // The keypad keys by position, whatever the Num Lock state.
    case XK_KP_Insert:
        return 0x60;
    case XK_KP_End:
        return 0x61;
    case XK_KP_Down:
        return 0x62;
    case XK_KP_Next:
        return 0x63;
    case XK_KP_Left:
        return 0x64;
    case XK_KP_Begin:
        return 0x65;
    case XK_KP_Right:
        return 0x66;
    case XK_KP_Home:
        return 0x67;
    case XK_KP_Up:
        return 0x68;
    case XK_KP_Prior:
        return 0x69;
    case XK_KP_Multiply:
        return 0x6A;
    case XK_KP_Add:
        return 0x6B;
    case XK_KP_Separator:
        return 0x6C;
    case XK_KP_Subtract:
        return 0x6D;
    case XK_KP_Decimal:
    case XK_KP_Delete:
        return 0x6E;
    case XK_KP_Divide:
        return 0x6F;
    case XK_Num_Lock:
        return 0x90;
    case XK_Scroll_Lock:
        return 0x91;
    case XK_Shift_L:
        return 0xA0;
    case XK_Shift_R:
        return 0xA1;
    case XK_Control_L:
        return 0xA2;
    case XK_Control_R:
        return 0xA3;
    case XK_Alt_L:
    case XK_Meta_L:
        return 0xA4;
    case XK_Alt_R:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift:
        return 0xA5; // AltGr is the right Alt key on Windows
    case XK_semicolon:
        return 0xBA;
    case XK_equal:
        return 0xBB;
    case XK_comma:
        return 0xBC;
    case XK_minus:
        return 0xBD;
    case XK_period:
        return 0xBE;
    case XK_slash:
        return 0xBF;
    case XK_grave:
        return 0xC0;
    case XK_bracketleft:
        return 0xDB;
    case XK_backslash:
        return 0xDC;
    case XK_bracketright:
        return 0xDD;
    case XK_apostrophe:
        return 0xDE;
    case XK_less:
        return 0xE2;
    default:
        return 0;
    }
}

void logNoSource(const char *why)
{
    static bool logged = false;
    if (logged)
        return;
    logged = true;
    qDebug().nospace() << "Hook: no global key source (" << why << "), running without hotkeys";
}

// A busy X server can refuse a connection for a moment (its listen queue is
// full); a second try then succeeds.
Display *openDisplay(const char *name)
{
    Display *display = nullptr;
    for (int attempt = 0; attempt < 3 && !display; ++attempt)
        display = XOpenDisplay(name);
    return display;
}

// Key presses of every X client, seen through the RECORD extension. The
// record context needs a connection of its own, whose replies are read when
// its socket becomes readable, so nothing here waits on the server.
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
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            logNoSource("no X display");
            return false;
        }
        m_control = openDisplay(nullptr);
        if (!m_control) {
            logNoSource("cannot connect to the X display");
            return false;
        }
        int major = 0;
        int minor = 0;
        if (!XRecordQueryVersion(m_control, &major, &minor)) {
            logNoSource("the X server has no RECORD extension");
            closeDisplays();
            return false;
        }
        m_data = openDisplay(DisplayString(m_control));
        if (!m_data) {
            logNoSource("cannot connect to the X display");
            closeDisplays();
            return false;
        }
        loadKeymap();

        XRecordRange *range = XRecordAllocRange();
        if (!range) {
            closeDisplays();
            return false;
        }
        range->device_events.first = KeyPress;
        range->device_events.last = KeyRelease;
        XRecordClientSpec clients = XRecordAllClients;
        m_context = XRecordCreateContext(m_control, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(m_control, False);
        if (!m_context
            || !XRecordEnableContextAsync(
                m_data, m_context, &X11KeySource::intercept, reinterpret_cast<XPointer>(this))) {
            logNoSource("the X server refused a record context");
            closeDisplays();
            return false;
        }
        XFlush(m_data);
        m_sink = sink;
        m_notifier = new QSocketNotifier(ConnectionNumber(m_data), QSocketNotifier::Read);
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
        closeDisplays();
    }

private:
    void readReplies()
    {
        m_reading = true;
        XRecordProcessReplies(m_data);
        m_reading = false;
        if (m_stopPending) {
            m_stopPending = false;
            m_notifier->setEnabled(false);
            m_notifier->deleteLater();
            m_notifier = nullptr;
            closeDisplays();
        }
    }

    void closeDisplays()
    {
        if (m_context) {
            XRecordDisableContext(m_control, m_context);
            XRecordFreeContext(m_control, m_context);
            // The data connection's enable request ends only once the server
            // has seen this; closing that connection waits for it.
            XSync(m_control, False);
            m_context = 0;
        }
        if (m_data)
            XCloseDisplay(m_data);
        if (m_control)
            XCloseDisplay(m_control);
        m_data = nullptr;
        m_control = nullptr;
    }

    // The keymap is read once per start, so the event path only indexes a table.
    // The first level decides, the shifted one where the first has no Windows
    // key (the digit row of layouts whose unshifted keys are symbols).
    void loadKeymap()
    {
        m_vkForKeycode.fill(0);
        int minCode = 0;
        int maxCode = 0;
        XDisplayKeycodes(m_control, &minCode, &maxCode);
        int perCode = 0;
        KeySym *syms = XGetKeyboardMapping(m_control, KeyCode(minCode), maxCode - minCode + 1, &perCode);
        if (!syms)
            return;
        for (int code = minCode; code <= maxCode && code < int(m_vkForKeycode.size()); ++code) {
            const KeySym *row = syms + (code - minCode) * perCode;
            int vk = perCode > 0 ? vkForKeysym(row[0]) : 0;
            if (!vk && perCode > 1)
                vk = vkForKeysym(row[1]);
            m_vkForKeycode[size_t(code)] = static_cast<unsigned char>(vk);
        }
        XFree(syms);
    }

    static void intercept(XPointer closure, XRecordInterceptData *data)
    {
        auto *self = reinterpret_cast<X11KeySource *>(closure);
        if (data->category == XRecordFromServer && data->data_len > 0 && self->m_sink) {
            const int type = data->data[0] & 0x7f;
            const int vk = self->m_vkForKeycode[data->data[1]];
            if (vk && (type == KeyPress || type == KeyRelease))
                self->m_sink(Action, type == KeyPress ? KeyDown : KeyUp, vk);
        }
        XRecordFreeData(data);
    }

    Display *m_control = nullptr;
    Display *m_data = nullptr;
    XRecordContext m_context = 0;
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

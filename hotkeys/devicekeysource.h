#pragma once

#include "keylayout.h"
#include "keysource.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Key presses read from the kernel's input devices (/dev/input/event*), for a
// Wayland session, where the X server sees only the keys typed into X
// programs. The devices are only read, never grabbed: every program still gets
// its keys. Reading them needs membership of the input group, which lets every
// program of the user read every keystroke; so this source is used only when
// the user switched it on.

// What an event device says about itself.
class InputDeviceProbe
{
public:
    struct Answer
    {
        int error = 0; // errno of the failed open or query, 0 when read
        std::vector<int> keys; // the key codes (KEY_*) the device reports
    };
    virtual ~InputDeviceProbe() = default;
    virtual Answer probe(const QString &path) const = 0;

    // Asks the kernel (EVIOCGBIT).
    static const InputDeviceProbe &kernel();
};

// Whether the session may be given keys now (the screen is not locked and the
// session is the one in front); decided elsewhere, read on every key press.
class KeyGate
{
public:
    virtual ~KeyGate() = default;
    virtual bool keysAllowed() const = 0;
};

namespace DeviceKeys {

// The keyboards among event devices: those that report every letter key.
struct Found
{
    QStringList keyboards;
    QStringList denied; // could not be opened for want of permission
};
Found findKeyboards(const QStringList &devices, const InputDeviceProbe &probe);

// The event devices in a folder (event0, event1, ...), in number order.
QStringList eventDevices(const QString &folder);

// A Wayland session: keys typed into native Wayland programs never reach the
// X server.
bool waylandSession();

// The devices named by RDCP_INPUT_DEVICES (path[:path...]); empty when unset.
QStringList namedDevices();

// Whether this user can read a keyboard: the named devices, or the keyboards
// found among /dev/input/event*.
enum class Access { Readable, Denied, NoKeyboard };
Access access();

// Which source the hook takes: the devices only on a Wayland session, by
// the user's choice, and when they can be read; the X source otherwise, never
// both. A refusal is explained on screen when the user just asked for the
// devices (not at every start).
struct Choice
{
    bool devices = false;
    bool explain = false;
};
Choice choose(bool wayland, bool chosen, Access access, bool justAsked);

} // namespace DeviceKeys

class DeviceKeySource final : public KeySource
{
public:
    struct Options
    {
        // Devices to read as keyboards; empty: the keyboards found in folder,
        // followed as they come and go.
        QStringList devices;
        QString folder = QStringLiteral("/dev/input");
        const InputDeviceProbe *probe = &InputDeviceProbe::kernel();
        // The layout's virtual-key codes; asked for at the first start, when
        // not given (the session's layout, from localed).
        std::function<void(std::function<void(const DeviceVkTable &)>)> layout;
        // Presses pass only while it allows them; none pass without one.
        std::shared_ptr<KeyGate> gate;
    };

    explicit DeviceKeySource(Options options);
    ~DeviceKeySource() override;

    bool start(Sink sink) override;
    void stop() override;

    // The source for this session: RDCP_INPUT_DEVICES or the found keyboards,
    // the session's layout, and logind's word on the session.
    static std::unique_ptr<KeySource> createForSession();

private:
    class Private;
    std::unique_ptr<Private> d;
};

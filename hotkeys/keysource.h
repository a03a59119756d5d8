#pragma once

#include <memory>

// Where the keyboard events of the whole desktop come from. Each platform has
// one implementation (keysource_win.cpp, keysource_x11.cpp; on a Wayland
// session, by the user's choice, devicekeysource_linux.cpp); it only delivers
// events in the form of the Windows low-level keyboard hook, and Hook keeps the
// key table and the modifier state. Plain C++, so that the Windows file needs
// nothing but Win32 and the standard library.
class KeySource
{
public:
    // The values of HC_ACTION, WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP.
    static constexpr int Action = 0;
    static constexpr int KeyDown = 0x0100;
    static constexpr int KeyUp = 0x0101;
    static constexpr int SysKeyDown = 0x0104;
    static constexpr int SysKeyUp = 0x0105;

    // Called on the GUI thread for every event while started: the hook code,
    // the message and the Windows virtual-key code. Must not block.
    using Sink = void (*)(int code, int message, int vkCode);

    virtual ~KeySource() = default;

    // Starts delivery to sink; false when the platform offers no global source
    // (then nothing is ever delivered). Starting again while started is a no-op.
    virtual bool start(Sink sink) = 0;
    // Stops delivery; safe when not started.
    virtual void stop() = 0;

    // The source of this platform.
    static std::unique_ptr<KeySource> createPlatformSource();
};

#pragma once

#include <cstdint>
#include <functional>

class QObject;

// What the window manager itself says, asked of the window system rather than
// taken from the toolkit's last report.

// Whether the window manager holds this top-level native window minimized
// right now. Where the window system cannot be asked, true: the toolkit's
// report stands.
bool isIconicWindow(std::uintptr_t nativeWindow);

// Whether the window manager tells, before a window is first mapped, the
// frame it will put around it.
bool windowManagerTellsFrameBeforeMap();
// That frame for a top-level native window not mapped yet, maximized: left,
// right, top and bottom, in the window system's pixels. False when it was
// not told.
bool maximizedFrameBeforeMap(std::uintptr_t nativeWindow, int frame[4]);

// Calls announced on the GUI thread each time a tray announces itself on the
// desktop, for as long as owner lives. False where the window system does
// not tell: a tray must then be asked for.
bool watchTrayAnnouncements(QObject *owner, std::function<void()> announced);

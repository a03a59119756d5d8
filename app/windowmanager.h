#pragma once

#include <cstdint>

// What the window manager itself says, asked of the window system rather than
// taken from the toolkit's last report.

// Whether the window manager holds this top-level native window minimized
// right now. Where the window system cannot be asked, true: the toolkit's
// report stands.
bool isIconicWindow(std::uintptr_t nativeWindow);

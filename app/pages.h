#pragma once

// The pages of the main window's outer stack (stackedWidget_2), by index.
enum class Page {
    Home, // the pairing page with its search
    Web, // the unit's own pages in the device view
    LocalWeb, // the program's own pages: offline, settings, downloads
    NoInternet,
    Background, // shown until the first decision
    Reconnect,
};

constexpr int pageIndex(Page page)
{
    return static_cast<int>(page);
}

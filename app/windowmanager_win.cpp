#include "windowmanager.h"

#include <windows.h>

bool isIconicWindow(std::uintptr_t nativeWindow)
{
    HWND window = reinterpret_cast<HWND>(nativeWindow);
    return !window || IsIconic(window);
}

// The toolkit sizes a hidden maximized window itself here.
bool windowManagerTellsFrameBeforeMap()
{
    return false;
}

bool maximizedFrameBeforeMap(std::uintptr_t nativeWindow, int frame[4])
{
    (void)nativeWindow;
    (void)frame;
    return false;
}

// The taskbar is the tray; it is there unless Explorer is restarting.
bool watchTrayAnnouncements(QObject *owner, std::function<void()> announced)
{
    (void)owner;
    (void)announced;
    return false;
}

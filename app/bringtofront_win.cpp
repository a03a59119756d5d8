#include "bringtofront_win.h"

#include <windows.h>

bool bringWindowToFront(const wchar_t *title)
{
    HWND window = FindWindowW(nullptr, title);
    if (!window)
        return false;
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    return true;
}

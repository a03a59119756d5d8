#include "bringtofront_win.h"

#include <windows.h>

namespace {
const wchar_t kMainWindowMark[] = L"RDControlPanel.MainWindow";
}

void markMainWindow(void *nativeWindow, bool on)
{
    HWND window = static_cast<HWND>(nativeWindow);
    if (!window)
        return;
    if (on)
        SetPropW(window, kMainWindowMark, reinterpret_cast<HANDLE>(1));
    else
        RemovePropW(window, kMainWindowMark);
}

bool bringWindowToFront(const wchar_t *title)
{
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, nullptr, title))) {
        if (GetPropW(window, kMainWindowMark))
            break;
    }
    if (!window)
        return false;
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    return true;
}

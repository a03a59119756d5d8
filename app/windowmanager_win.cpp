#include "windowmanager.h"

#include <windows.h>

bool isIconicWindow(std::uintptr_t nativeWindow)
{
    HWND window = reinterpret_cast<HWND>(nativeWindow);
    return !window || IsIconic(window);
}

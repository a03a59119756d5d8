// The second start's lookup: of the top-level windows titled like the main
// window, only the one the running copy marked is shown and brought forward.
#include "bringtofront_win.h"
#include "wintest.h"

#include <windows.h>

namespace {

const wchar_t kTitle[] = L"RD Control Panel";

HWND makeWindow(const wchar_t *title)
{
    static bool registered = false;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BringToFrontTest";
    if (!registered)
        registered = RegisterClassW(&wc) != 0;
    // Hidden, as the running copy's windows are while it sits in the tray.
    return CreateWindowExW(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW, 50, 50, 300, 200, nullptr,
        nullptr, wc.hInstance, nullptr);
}

void pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// The running copy in a process of its own: its main window marked, a
// dialog-like window with the same title made after it. Exits with 1 when,
// after the other process's lookup, the main window is shown and the other
// window is still hidden.
int runAsRunningCopy()
{
    HWND main = makeWindow(kTitle);
    markMainWindow(main);
    HWND dialog = makeWindow(kTitle);
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"BringToFrontTest.ready");
    HANDLE done = OpenEventW(SYNCHRONIZE, FALSE, L"BringToFrontTest.done");
    if (!main || !dialog || !ready || !done)
        return 2;
    SetEvent(ready);
    while (MsgWaitForMultipleObjects(1, &done, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
        pump();
    pump();
    return IsWindowVisible(main) && !IsWindowVisible(dialog) ? 1 : 3;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::string(argv[1]) == "--running-copy")
        return runAsRunningCopy();

    {
        wintest::Case c("two windows with the title: the marked one comes forward, the other stays hidden");
        HWND main = makeWindow(kTitle);
        markMainWindow(main);
        // Made last, so it is the one a lookup by title alone finds first.
        HWND dialog = makeWindow(kTitle);
        CHECK(main && dialog);
        CHECK(FindWindowW(nullptr, kTitle) == dialog);

        CHECK(bringWindowToFront(kTitle));
        pump();
        CHECK(IsWindowVisible(main));
        CHECK(!IsWindowVisible(dialog));
        CHECK(GetForegroundWindow() == main);
        DestroyWindow(dialog);
        DestroyWindow(main);
    }

    {
        wintest::Case c("the running copy's window found from another process");
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"BringToFrontTest.ready");
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, L"BringToFrontTest.done");
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --running-copy";
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        CHECK(
            CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        CHECK(WaitForSingleObject(ready, 10000) == WAIT_OBJECT_0);
        CHECK(bringWindowToFront(kTitle));
        HWND found = FindWindowW(nullptr, kTitle);
        DWORD owner = 0;
        GetWindowThreadProcessId(found, &owner);
        CHECK(owner == pi.dwProcessId);
        SetEvent(done);
        DWORD code = 0;
        CHECK(WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0);
        GetExitCodeProcess(pi.hProcess, &code);
        CHECK_EQ(code, DWORD(1));
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        CloseHandle(ready);
        CloseHandle(done);
    }

    {
        wintest::Case c("a minimized main window is restored");
        HWND main = makeWindow(kTitle);
        markMainWindow(main);
        ShowWindow(main, SW_SHOWMINIMIZED);
        pump();
        CHECK(IsIconic(main));
        CHECK(bringWindowToFront(kTitle));
        pump();
        CHECK(!IsIconic(main));
        CHECK(IsWindowVisible(main));
        DestroyWindow(main);
    }

    {
        wintest::Case c("no marked window with the title: nothing found, nothing shown");
        HWND unmarked = makeWindow(kTitle);
        HWND otherTitle = makeWindow(L"RD Control Panel - Setup");
        markMainWindow(otherTitle);
        HWND unmarkedAgain = makeWindow(kTitle);
        markMainWindow(unmarkedAgain);
        markMainWindow(unmarkedAgain, false);
        CHECK(!bringWindowToFront(kTitle));
        pump();
        CHECK(!IsWindowVisible(unmarked));
        CHECK(!IsWindowVisible(otherTitle));
        CHECK(!IsWindowVisible(unmarkedAgain));
        markMainWindow(nullptr);
        DestroyWindow(unmarked);
        DestroyWindow(otherTitle);
        DestroyWindow(unmarkedAgain);
    }

    return wintest::finish();
}

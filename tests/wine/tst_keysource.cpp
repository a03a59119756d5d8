// The low-level keyboard source: keys injected with SendInput reach the sink
// in the hook's own form, every event goes on down the hook chain, and stop
// ends delivery.
#include "keysource.h"
#include "wintest.h"

#include <windows.h>

namespace {

struct Event
{
    int code;
    int message;
    int vk;
    bool operator==(const Event &o) const { return code == o.code && message == o.message && vk == o.vk; }
};

// Who saw what, in order: 's' the source's sink, 'o' the hook installed before it.
std::vector<Event> sinkEvents;
std::vector<Event> outerEvents;
std::string order;
HHOOK outerHook = nullptr;

void sink(int code, int message, int vk)
{
    sinkEvents.push_back({ code, message, vk });
    order += 's';
}

// Installed first, so the system calls it only when the source's procedure
// hands the event on.
LRESULT CALLBACK outerProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const auto *data = reinterpret_cast<const KBDLLHOOKSTRUCT *>(lParam);
        outerEvents.push_back({ code, static_cast<int>(wParam), static_cast<int>(data->vkCode) });
        order += 'o';
    }
    return CallNextHookEx(outerHook, code, wParam, lParam);
}

struct Key
{
    WORD vk;
    bool up;
};

DWORD WINAPI inject(void *param)
{
    const auto *keys = static_cast<const std::vector<Key> *>(param);
    for (const Key &k : *keys) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = k.vk;
        in.ki.dwFlags = k.up ? KEYEVENTF_KEYUP : 0;
        SendInput(1, &in, sizeof in);
    }
    return 0;
}

// Injects the keys from another thread while this one, which installed the
// hooks, runs its message loop; returns once the outer hook has seen them all.
bool injectAndPump(const std::vector<Key> &keys)
{
    const size_t want = outerEvents.size() + keys.size();
    HANDLE thread = CreateThread(nullptr, 0, inject, const_cast<std::vector<Key> *>(&keys), 0, nullptr);
    const DWORD deadline = GetTickCount() + 5000;
    while (outerEvents.size() < want && GetTickCount() < deadline) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    return outerEvents.size() == want;
}

// Key messages that reached the test's focused window.
std::vector<Event> windowEvents;

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN || message == WM_KEYUP)
        windowEvents.push_back({ 0, int(message), int(wParam) });
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void reset()
{
    sinkEvents.clear();
    outerEvents.clear();
    order.clear();
}

void checkEvents(const std::vector<Event> &got, const std::vector<Event> &want)
{
    if (CHECK(got.size() == want.size())) {
        for (size_t i = 0; i < want.size(); ++i) {
            if (!CHECK(got[i] == want[i]))
                std::printf("     event %zu: got (%d, 0x%x, 0x%x), expected (%d, 0x%x, 0x%x)\n", i,
                    got[i].code, unsigned(got[i].message), unsigned(got[i].vk), want[i].code,
                    unsigned(want[i].message), unsigned(want[i].vk));
        }
    } else {
        std::printf("     got %zu events, expected %zu\n", got.size(), want.size());
    }
}

} // namespace

int main()
{
    outerHook = SetWindowsHookExW(WH_KEYBOARD_LL, outerProc, GetModuleHandleW(nullptr), 0);
    if (!outerHook) {
        std::printf("FAIL cannot install the test's own low-level hook (error %lu)\n", GetLastError());
        return 1;
    }
    auto source = KeySource::createPlatformSource();

    {
        wintest::Case c("injected keys reach the sink as (HC_ACTION, message, virtual key)");
        CHECK(source->start(&sink));
        // (key, up) -> the message and key code the hook reports.
        const struct
        {
            Key key;
            Event event;
        } rows[] = {
            { { VK_LCONTROL, false }, { 0, WM_KEYDOWN, 0xA2 } },
            { { 'C', false }, { 0, WM_KEYDOWN, 'C' } },
            { { 'C', true }, { 0, WM_KEYUP, 'C' } },
            { { VK_LCONTROL, true }, { 0, WM_KEYUP, 0xA2 } },
            { { VK_RCONTROL, false }, { 0, WM_KEYDOWN, 0xA3 } },
            { { VK_RCONTROL, true }, { 0, WM_KEYUP, 0xA3 } },
            { { VK_LSHIFT, false }, { 0, WM_KEYDOWN, 0xA0 } },
            { { VK_F5, false }, { 0, WM_KEYDOWN, VK_F5 } },
            { { VK_F5, true }, { 0, WM_KEYUP, VK_F5 } },
            { { VK_LSHIFT, true }, { 0, WM_KEYUP, 0xA0 } },
            { { VK_RSHIFT, false }, { 0, WM_KEYDOWN, 0xA1 } },
            { { VK_RSHIFT, true }, { 0, WM_KEYUP, 0xA1 } },
            // Alt and what is pressed with it arrive as system keys; Alt's own
            // release is one too, unless another key went down meanwhile.
            { { VK_LMENU, false }, { 0, WM_SYSKEYDOWN, 0xA4 } },
            { { 'X', false }, { 0, WM_SYSKEYDOWN, 'X' } },
            { { 'X', true }, { 0, WM_SYSKEYUP, 'X' } },
            { { VK_LMENU, true }, { 0, WM_KEYUP, 0xA4 } },
            { { VK_RMENU, false }, { 0, WM_SYSKEYDOWN, 0xA5 } },
            { { VK_RMENU, true }, { 0, WM_SYSKEYUP, 0xA5 } },
            { { VK_ESCAPE, false }, { 0, WM_KEYDOWN, VK_ESCAPE } },
            { { VK_ESCAPE, true }, { 0, WM_KEYUP, VK_ESCAPE } },
            { { VK_OEM_6, false }, { 0, WM_KEYDOWN, VK_OEM_6 } },
            { { VK_OEM_6, true }, { 0, WM_KEYUP, VK_OEM_6 } },
        };
        std::vector<Key> keys;
        std::vector<Event> want;
        for (const auto &r : rows) {
            keys.push_back(r.key);
            want.push_back(r.event);
        }
        reset();
        CHECK(injectAndPump(keys));
        checkEvents(sinkEvents, want);
    }

    {
        wintest::Case c("every event is handed on down the chain, after the sink saw it");
        // The events of the case above: each reached the outer hook, one by one behind the sink.
        CHECK_EQ(outerEvents.size(), sinkEvents.size());
        std::string alternating;
        for (size_t i = 0; i < outerEvents.size(); ++i)
            alternating += "so";
        CHECK(order == alternating);
        checkEvents(outerEvents, sinkEvents);
    }

    {
        wintest::Case c("a second start keeps one hook; another source cannot start meanwhile");
        CHECK(source->start(&sink));
        auto other = KeySource::createPlatformSource();
        CHECK(!other->start(&sink));
        reset();
        CHECK(injectAndPump({ { 'A', false }, { 'A', true } }));
        checkEvents(sinkEvents, { { 0, WM_KEYDOWN, 'A' }, { 0, WM_KEYUP, 'A' } });
        // Destroying the source that never started leaves the running hook alone.
        other.reset();
        reset();
        CHECK(injectAndPump({ { 'B', false }, { 'B', true } }));
        CHECK_EQ(sinkEvents.size(), 2u);
    }

    {
        wintest::Case c("stop ends delivery; the keys still go on to others; start works again");
        source->stop();
        source->stop();
        reset();
        CHECK(injectAndPump({ { 'A', false }, { 'A', true } }));
        CHECK(sinkEvents.empty());
        CHECK_EQ(outerEvents.size(), 2u);

        CHECK(source->start(&sink));
        reset();
        CHECK(injectAndPump({ { VK_SPACE, false }, { VK_SPACE, true } }));
        checkEvents(sinkEvents, { { 0, WM_KEYDOWN, VK_SPACE }, { 0, WM_KEYUP, VK_SPACE } });

        // Once the first source has stopped, another one can take the hook.
        source->stop();
        auto next = KeySource::createPlatformSource();
        CHECK(next->start(&sink));
        reset();
        CHECK(injectAndPump({ { 'Z', false }, { 'Z', true } }));
        CHECK_EQ(sinkEvents.size(), 2u);
        // Destroying a started source removes its hook.
        next.reset();
        reset();
        CHECK(injectAndPump({ { 'Z', false }, { 'Z', true } }));
        CHECK(sinkEvents.empty());
    }

    {
        wintest::Case c("the focused window still gets the key");
        WNDCLASSW wc = {};
        wc.lpfnWndProc = windowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KeySourceTestWindow";
        RegisterClassW(&wc);
        HWND window = CreateWindowExW(0, wc.lpszClassName, L"focus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
            200, 100, nullptr, nullptr, wc.hInstance, nullptr);
        SetForegroundWindow(window);
        SetFocus(window);
        CHECK(source->start(&sink));
        reset();
        windowEvents.clear();
        CHECK(injectAndPump({ { 'K', false }, { 'K', true } }));
        const DWORD deadline = GetTickCount() + 3000;
        while (windowEvents.size() < 2 && GetTickCount() < deadline) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        checkEvents(sinkEvents, { { 0, WM_KEYDOWN, 'K' }, { 0, WM_KEYUP, 'K' } });
        checkEvents(windowEvents, { { 0, WM_KEYDOWN, 'K' }, { 0, WM_KEYUP, 'K' } });
        source->stop();
        DestroyWindow(window);
    }

    UnhookWindowsHookEx(outerHook);
    return wintest::finish();
}

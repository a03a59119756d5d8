// The IP helper's change notifications behind the interface monitor: a watch
// is either one the system keeps (and then it reports a change and is quiet
// once stopped) or none at all, so that the program polls instead of waiting
// for news that never comes.
#include "addresschangesource_win.h"
#include "wintest.h"

#include <winsock2.h>

#include <windows.h>
#include <ws2ipdef.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <cstring>

namespace {

struct Calls
{
    volatile LONG count = 0;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

void counted(void *context)
{
    Calls *calls = static_cast<Calls *>(context);
    InterlockedIncrement(&calls->count);
    SetEvent(calls->event);
}

bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// An address of the loopback interface's own network, which no one else uses.
bool loopbackAddress(MIB_UNICASTIPADDRESS_ROW &row)
{
    InitializeUnicastIpAddressEntry(&row);
    row.Address.Ipv4.sin_family = AF_INET;
    inet_pton(AF_INET, "127.77.0.1", &row.Address.Ipv4.sin_addr);
    row.OnLinkPrefixLength = 8;
    IN_ADDR loopback;
    inet_pton(AF_INET, "127.0.0.1", &loopback);
    DWORD index = 0;
    if (GetBestInterface(loopback.s_addr, &index) != NO_ERROR)
        return false;
    row.InterfaceIndex = index;
    return true;
}

} // namespace

int main()
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);

    {
        wintest::Case c("a watch needs somewhere to deliver, and stopping none is harmless");
        Calls calls;
        CHECK(rdwin::watchAddressChanges(nullptr, &calls) == nullptr);
        rdwin::stopWatchingAddressChanges(nullptr);
        CHECK_EQ(calls.count, 0);
    }

    Calls calls;
    rdwin::AddressWatch *watch = rdwin::watchAddressChanges(&counted, &calls);
    if (underWine()) {
        // Wine's IP helper accepts the registrations but gives no handle and
        // never calls back: the program must poll there.
        wintest::Case c("without a registration the system keeps there is no watch");
        CHECK(watch == nullptr);
        CHECK_EQ(calls.count, 0);
    }
    if (!watch) {
        std::printf("SKIP a change reported, and none after the stop: this IP helper keeps no change"
                    " registration (Wine), so the program polls here\n");
        return wintest::finish();
    }

    {
        wintest::Case c("an address added is reported, and nothing after the stop");
        CHECK_EQ(calls.count, 0); // the registration itself is no change
        MIB_UNICASTIPADDRESS_ROW row;
        if (!loopbackAddress(row) || CreateUnicastIpAddressEntry(&row) != NO_ERROR) {
            rdwin::stopWatchingAddressChanges(watch);
            std::printf("SKIP a change reported: adding an address needs an administrator\n");
            return wintest::finish();
        }
        CHECK(WaitForSingleObject(calls.event, 10000) == WAIT_OBJECT_0);
        CHECK(calls.count >= 1);
        rdwin::stopWatchingAddressChanges(watch);
        const LONG stopped = calls.count;
        ResetEvent(calls.event);
        DeleteUnicastIpAddressEntry(&row);
        CHECK(WaitForSingleObject(calls.event, 2000) == WAIT_TIMEOUT);
        CHECK_EQ(calls.count, stopped);
    }
    return wintest::finish();
}

#include "addresschangesource_win.h"

#include <winsock2.h>

#include <windows.h>
#include <ws2ipdef.h>

#include <iphlpapi.h>

#include <new>

namespace rdwin {

struct AddressWatch
{
    AddressChanged notify;
    void *context;
    HANDLE addresses;
    HANDLE interfaces;
};

namespace {

// The initial call only says that the registration holds; it reports no
// change (and is not asked for).
void WINAPI addressChanged(PVOID context, PMIB_UNICASTIPADDRESS_ROW, MIB_NOTIFICATION_TYPE type)
{
    if (type == MibInitialNotification)
        return;
    const AddressWatch *watch = static_cast<const AddressWatch *>(context);
    watch->notify(watch->context);
}

void WINAPI interfaceChanged(PVOID context, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE type)
{
    if (type == MibInitialNotification)
        return;
    const AddressWatch *watch = static_cast<const AddressWatch *>(context);
    watch->notify(watch->context);
}

} // namespace

AddressWatch *watchAddressChanges(AddressChanged notify, void *context)
{
    if (!notify)
        return nullptr;
    AddressWatch *watch = new (std::nothrow) AddressWatch { notify, context, nullptr, nullptr };
    if (!watch)
        return nullptr;
    // Addresses for the list itself; interfaces because the list leaves out
    // the addresses of an interface that is not up, and an interface going
    // down keeps its addresses.
    HANDLE addresses = nullptr;
    HANDLE interfaces = nullptr;
    const bool ok
        = NotifyUnicastIpAddressChange(AF_INET, addressChanged, watch, FALSE, &addresses) == NO_ERROR
        && addresses
        && NotifyIpInterfaceChange(AF_INET, interfaceChanged, watch, FALSE, &interfaces) == NO_ERROR
        && interfaces;
    watch->addresses = addresses;
    watch->interfaces = interfaces;
    if (ok)
        return watch;
    stopWatchingAddressChanges(watch);
    return nullptr;
}

void stopWatchingAddressChanges(AddressWatch *watch)
{
    if (!watch)
        return;
    // Each cancel waits for a callback under way on that registration.
    if (watch->interfaces)
        CancelMibChangeNotify2(watch->interfaces);
    if (watch->addresses)
        CancelMibChangeNotify2(watch->addresses);
    delete watch;
}

} // namespace rdwin

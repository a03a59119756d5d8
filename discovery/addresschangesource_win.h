#pragma once

// The IP helper's change notifications for IPv4 addresses and interfaces, in
// plain C++ so that the file behind it needs nothing but Win32.

namespace rdwin {

struct AddressWatch;

// Called on a thread of the system's pool, never on the thread that started
// the watch, and possibly on two at once: it must only hand the news on.
using AddressChanged = void (*)(void *context);

// Calls notify(context) whenever an IPv4 unicast address is added, removed or
// changed, or an IPv4 interface changes (it comes, goes, connects or
// disconnects). Null when the system cannot give these notifications; then
// the caller has to poll.
AddressWatch *watchAddressChanges(AddressChanged notify, void *context);

// Ends the watch: once it returns, notify is not running and is not called
// again. Never from inside notify (the system would wait for itself). Null is
// ignored.
void stopWatchingAddressChanges(AddressWatch *watch);

} // namespace rdwin

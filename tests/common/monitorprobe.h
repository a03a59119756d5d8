#pragma once

#include <QStringList>

class NetworkInterfaceMonitor;

// The monitor's address list, as text.
QStringList listedAddresses(const NetworkInterfaceMonitor &monitor);

// Timer events delivered on this thread while it runs the plain event loop
// for ms, apart from the one that ends the wait.
int timerEventsWhile(int ms);

#pragma once

// The system's neighbour table through the IP helper, in plain C++ so that the
// file behind it needs nothing but Win32.

struct _MIB_IPNET_ROW2;

namespace rdwin {

// The MAC the table holds for ipv4 ("10.77.0.10", dotted decimal). With no
// entry at all for the address, the system is asked to resolve it on the
// local link, which takes up to its own resolution time. False for an entry
// that is incomplete or unreachable, an address off the local link, the
// computer's own, loopback, multicast and broadcast addresses, and text that
// is not a dotted IPv4 address; mac is written only on success.
bool neighbourMac(const char *ipv4, unsigned char mac[6]);

// The MAC of one row of the table when the row holds a usable one.
bool rowMac(const _MIB_IPNET_ROW2 &row, unsigned char mac[6]);

// Whether the system can be asked to resolve an address (Wine's IP helper
// cannot); without it only entries already in the table are found.
bool canResolveNeighbours();

} // namespace rdwin

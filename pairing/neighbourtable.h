#pragma once

#include <QByteArray>
#include <QString>

// The computer's neighbour table: which link-layer address it holds for an
// IPv4 address on the local link. The platform file reads the system's table
// (Linux: /proc/net/arp of the network namespace; Windows: the IP helper's
// neighbour entries); the text rules are shared.
namespace NeighbourTable {

// The MAC held for ip ("10.77.0.10"), as "aa:bb:cc:dd:ee:ff", or empty when
// there is no entry, the entry is incomplete or failed, or ip is not IPv4.
QString macFor(const QString &ip);

// A MAC in any usual form ("AA:BB:CC:DD:EE:FF", "aa-bb-cc-dd-ee-ff",
// "aabb.ccdd.eeff", "aabbccddeeff") as "aa:bb:cc:dd:ee:ff"; empty when the
// text is not six bytes or is all zeros (an incomplete entry's address).
QString normalizedMac(const QString &text);

// Both texts are the same usable MAC, letter case and separators aside.
bool sameMac(const QString &a, const QString &b);

// The MAC for ip in the text of /proc/net/arp, with the kernel's rules: an
// entry counts only with its "complete" flag (0x2) set and a usable address.
QString macFromProcArp(const QByteArray &table, const QString &ip);

} // namespace NeighbourTable

#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// Who a host at an address is at the link layer. A unit is known by the MAC
// it was paired with, and discovery replies carry a MAC that any host can
// write; the computer's neighbour table holds the MAC that really answered
// for the address. So a slot follows its unit to another address only when
// the neighbour entry there, fresh from a contact, is the paired MAC: a host
// would then have to spoof ARP to be followed, and that already lets it take
// the unit's own address, so following adds no attack.
namespace LinkIdentity {

struct Seen
{
    bool answered = false; // the host accepted or refused a connection
    QString mac; // the neighbour entry afterwards, normalized; empty when none
};

// Reads the neighbour table; the system's unless a test gives its own.
using Lookup = std::function<QString(const QString &ip)>;

// Makes contact with each address (a TCP connection to the unit's port, 80,
// given up after limitMs) and reads the neighbour entries afterwards. Waits
// in a local event loop, all addresses at once.
QHash<QString, Seen> reach(const QStringList &ips, int limitMs, const Lookup &lookup = {}, quint16 port = 80);

enum class Verdict {
    Follow, // the paired unit itself answers at the new address
    NoAnswer, // nothing answered there: nothing can be proved
    OtherHost, // another link-layer address answers there
    StillThere, // the paired unit still answers at its stored address
};

// The move of a slot with paired MAC mac to a candidate address, given what
// answered there and at the stored address.
Verdict judge(const QString &mac, const Seen &candidate, const Seen &stored);

} // namespace LinkIdentity

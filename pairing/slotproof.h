#pragma once

#include "linkidentity.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

// Whether the host at a slot's stored address is the slot's unit at the link
// layer. Addresses change hands on a LAN (a lease runs out while the unit is
// away), so the login, the hotkey link and the bridge go to a slot's address
// only once the neighbour entry there, read right after a contact that was
// made anyway, is the paired MAC. The result is kept per slot and read
// without waiting; a loss, an address change or a new decision clears it.
class SlotProof
{
public:
    enum class State {
        Unproved, // no contact read since the result was last cleared
        Proven, // the entry is the paired MAC, or the MAC the user accepted for the slot
        AddressOnly, // the check cannot apply there: trusted by the address alone
        OtherHost, // another link-layer address answers there
    };

    // One of the computer's IPv4 networks.
    struct Network
    {
        QString interfaceName;
        quint32 base = 0;
        int prefix = 0;
        bool arp = true; // false: a tunnel or loopback, which keeps no neighbour entries
    };

    struct Result
    {
        State state = State::Unproved;
        QString ip;
        QString seenMac; // the neighbour entry read, normalized; empty when none
        QString reason; // why the check could not apply (AddressOnly)
    };

    static QList<Network> systemNetworks();
    // The network of networks that ip is on; null when it is reached through
    // a router (or is not an IPv4 address).
    static const Network *networkOf(const QString &ip, const QList<Network> &networks);
    // Both addresses are on one network (interface and subnet) of the computer.
    static bool sameNetwork(const QString &a, const QString &b, const QList<Network> &networks);

    // What the entry seenMac, read after a contact with ip, proves for a slot
    // paired with pairedMac; acceptedMac is the one the user let stand for it.
    static Result judge(const QString &ip, const QString &pairedMac, const QString &acceptedMac,
        const QString &seenMac, const QList<Network> &networks);

    using Networks = std::function<QList<Network>()>;
    // The system's table and networks unless a test gives its own.
    void setLookup(LinkIdentity::Lookup lookup) { m_lookup = std::move(lookup); }
    void setNetworks(Networks networks) { m_networks = std::move(networks); }
    QList<Network> networks() const;

    // Reads the neighbour entry for ip (no contact of its own: the caller has
    // just had one), keeps the result for slot and logs once what it means.
    Result prove(int slot, const QString &ip, const QString &pairedMac, const QString &acceptedMac);
    Result result(int slot) const { return m_results.value(slot); }
    // The kept result lets slot's login, link and bridge go to ip.
    bool allows(int slot, const QString &ip) const;
    void clear(int slot) { m_results.remove(slot); }
    void clearAll() { m_results.clear(); }

private:
    LinkIdentity::Lookup m_lookup;
    Networks m_networks;
    QHash<int, Result> m_results;
    QSet<QString> m_logged; // what was said already, so a repeated contact logs nothing
};

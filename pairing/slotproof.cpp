#include "slotproof.h"

#include "neighbourtable.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkInterface>

namespace {

quint32 maskOf(int prefix)
{
    return prefix <= 0 ? 0 : prefix >= 32 ? 0xffffffffu : ~((1u << (32 - prefix)) - 1);
}

bool ipv4(const QString &text, quint32 *out)
{
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    *out = address.toIPv4Address();
    return true;
}

} // namespace

QList<SlotProof::Network> SlotProof::systemNetworks()
{
    QList<Network> networks;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const QNetworkInterface::InterfaceFlags flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp))
            continue;
        // A tunnel has no hardware address, and neither loopback nor a
        // point-to-point link resolves neighbours.
        const bool arp = !(flags & (QNetworkInterface::IsLoopBack | QNetworkInterface::IsPointToPoint))
            && !NeighbourTable::normalizedMac(iface.hardwareAddress()).isEmpty();
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            Network n;
            n.interfaceName = iface.name();
            n.prefix = entry.prefixLength() < 0 ? 32 : entry.prefixLength();
            n.base = entry.ip().toIPv4Address() & maskOf(n.prefix);
            n.arp = arp;
            networks.append(n);
        }
    }
    return networks;
}

const SlotProof::Network *SlotProof::networkOf(const QString &ip, const QList<Network> &networks)
{
    quint32 a = 0;
    if (!ipv4(ip, &a))
        return nullptr;
    const Network *best = nullptr;
    for (const Network &n : networks) {
        if ((a & maskOf(n.prefix)) == n.base && (!best || n.prefix > best->prefix))
            best = &n;
    }
    return best;
}

bool SlotProof::sameNetwork(const QString &a, const QString &b, const QList<Network> &networks)
{
    const Network *left = networkOf(a, networks);
    const Network *right = networkOf(b, networks);
    return left && right && left->interfaceName == right->interfaceName && left->base == right->base
        && left->prefix == right->prefix;
}

SlotProof::Result SlotProof::judge(const QString &ip, const QString &pairedMac, const QString &acceptedMac,
    const QString &seenMac, const QList<Network> &networks)
{
    Result r;
    r.ip = ip;
    r.seenMac = NeighbourTable::normalizedMac(seenMac);
    const Network *network = networkOf(ip, networks);
    if (NeighbourTable::normalizedMac(pairedMac).isEmpty()) {
        r.state = State::AddressOnly;
        r.reason = QStringLiteral("no MAC is known for it");
    } else if (!network) {
        r.state = State::AddressOnly;
        r.reason = QStringLiteral("it is not on one of this computer's networks");
    } else if (!network->arp && r.seenMac.isEmpty()) {
        r.state = State::AddressOnly;
        r.reason = QStringLiteral("its interface %1 has no link-layer addresses").arg(network->interfaceName);
    } else if (r.seenMac.isEmpty()) {
        r.state = State::Unproved; // nothing answered for it at the link layer
    } else if (NeighbourTable::sameMac(r.seenMac, pairedMac)
        || NeighbourTable::sameMac(r.seenMac, acceptedMac)) {
        r.state = State::Proven;
    } else {
        r.state = State::OtherHost;
    }
    return r;
}

QList<SlotProof::Network> SlotProof::networks() const
{
    return m_networks ? m_networks() : systemNetworks();
}

SlotProof::Result SlotProof::prove(
    int slot, const QString &ip, const QString &pairedMac, const QString &acceptedMac)
{
    const QList<Network> known = networks();
    const Network *network = networkOf(ip, known);
    // Off the computer's networks the table holds the router's entry; asking
    // it about such an address would only make it ask the network.
    const QString seen = network ? (m_lookup ? m_lookup(ip) : NeighbourTable::macFor(ip)) : QString();
    const Result r = judge(ip, pairedMac, acceptedMac, seen, known);
    m_results.insert(slot, r);

    QString line;
    switch (r.state) {
    case State::AddressOnly:
        line = QStringLiteral("slot %1: the unit at %2 is trusted by its address alone: %3")
                   .arg(slot)
                   .arg(ip, r.reason);
        break;
    case State::OtherHost:
        line = QStringLiteral(
            "slot %1: another device answers at %2: its link-layer MAC %3 is not the paired MAC %4")
                   .arg(slot)
                   .arg(ip, r.seenMac, NeighbourTable::normalizedMac(pairedMac));
        break;
    case State::Unproved:
        line = QStringLiteral("slot %1: no link-layer entry for %2 after the contact").arg(slot).arg(ip);
        break;
    case State::Proven:
        break;
    }
    // Trust by address is said once per slot; another host once per address and MAC.
    const QString said = r.state == State::AddressOnly ? QStringLiteral("%1 address").arg(slot) : line;
    if (!line.isEmpty() && !m_logged.contains(said)) {
        m_logged.insert(said);
        qDebug().noquote() << line;
    }
    return r;
}

bool SlotProof::allows(int slot, const QString &ip) const
{
    const auto it = m_results.constFind(slot);
    return it != m_results.constEnd() && it->ip == ip && !ip.isEmpty()
        && (it->state == State::Proven || it->state == State::AddressOnly);
}

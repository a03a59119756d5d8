#include "linklayer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

const QString Macvlan = QStringLiteral("macvlan");

struct Link
{
    int index = 0;
    QString name;
    QString lower; // a macvlan's parent
    QString kind;
    QByteArray mac;
    QHash<quint32, int> addresses; // IPv4 address -> prefix length
};

QList<Link> parseLinks(const QByteArray &json)
{
    QList<Link> links;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array()) {
        const QJsonObject o = v.toObject();
        Link l;
        l.index = o.value(QLatin1String("ifindex")).toInt();
        l.name = o.value(QLatin1String("ifname")).toString();
        l.lower = o.value(QLatin1String("link")).toString();
        l.kind = o.value(QLatin1String("linkinfo")).toObject().value(QLatin1String("info_kind")).toString();
        l.mac = QByteArray::fromHex(
            o.value(QLatin1String("address")).toString().remove(QLatin1Char(':')).toLatin1());
        for (const QJsonValue &a : o.value(QLatin1String("addr_info")).toArray()) {
            const QJsonObject ao = a.toObject();
            if (ao.value(QLatin1String("family")).toString() == QLatin1String("inet"))
                l.addresses.insert(QHostAddress(ao.value(QLatin1String("local")).toString()).toIPv4Address(),
                    ao.value(QLatin1String("prefixlen")).toInt(24));
        }
        links.append(l);
    }
    return links;
}

const Link *findLink(const QList<Link> &links, const std::function<bool(const Link &)> &match)
{
    for (const Link &l : links) {
        if (match(l))
            return &l;
    }
    return nullptr;
}

QString macText(const QByteArray &mac)
{
    return QString::fromLatin1(mac.toHex(':'));
}

QString addressText(quint32 a, int prefix)
{
    return QHostAddress(a).toString() + QLatin1Char('/') + QString::number(prefix);
}

} // namespace

LinkLayer::~LinkLayer()
{
    releaseAll();
    if (m_packetSocket >= 0)
        ::close(m_packetSocket);
}

// A gratuitous ARP request from the device, as a host sends when it takes an address: the other
// side's neighbour entry for the address (left by an earlier holder) follows at once.
void LinkLayer::announce(int ifindex, const QByteArray &mac, quint32 ip)
{
    // One socket for the whole run: closing a packet socket waits some 40 ms for the kernel.
    if (m_packetSocket < 0)
        m_packetSocket = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_packetSocket < 0)
        return;
    unsigned char arp[28] = { 0, 1, 8, 0, 6, 4, 0, 1 }; // Ethernet, IPv4, request
    const quint32 be = htonl(ip);
    std::memcpy(arp + 8, mac.constData(), 6);
    std::memcpy(arp + 14, &be, 4);
    std::memcpy(arp + 24, &be, 4);
    sockaddr_ll to {};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_ARP);
    to.sll_ifindex = ifindex;
    to.sll_halen = 6;
    std::memset(to.sll_addr, 0xff, 6);
    if (::sendto(m_packetSocket, arp, sizeof arp, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) < 0)
        qDebug().noquote() << "rd210-sim: no announcement of" << QHostAddress(ip).toString() << ":"
                           << std::strerror(errno);
}

// The devices of this run form a link group of their own, which goes in one step: one by one,
// each removal waits for the kernel, some 40 ms.
QString LinkLayer::group() const
{
    return QString::number(QCoreApplication::applicationPid());
}

void LinkLayer::releaseAll()
{
    QHash<QString, Placement> devices;
    for (const Placement &p : qAsConst(m_placed)) {
        if (p.device != p.parent)
            devices.insert(p.device, p);
    }
    if (devices.isEmpty()) {
        m_placed.clear();
        return;
    }
    QByteArray json;
    QString error;
    if (!run({ QStringLiteral("-j"), QStringLiteral("address"), QStringLiteral("show") }, {}, &json, &error))
        qWarning().noquote() << "rd210-sim:" << error;
    QStringList commands;
    QList<QPair<quint32, Placement>> announcements;
    // What a killed run left on a device goes back along with this run's addresses.
    for (const Link &l : parseLinks(json)) {
        if (!devices.contains(l.name))
            continue;
        const Placement &p = devices.value(l.name);
        for (auto it = l.addresses.cbegin(); it != l.addresses.cend(); ++it) {
            commands
                << QStringLiteral("address add %1 dev %2").arg(addressText(it.key(), it.value()), p.parent);
            announcements.append({ it.key(), p });
        }
    }
    commands << QStringLiteral("link del group ") + group();
    if (!batch(commands, true, &error))
        qWarning().noquote() << "rd210-sim:" << error;
    for (const auto &a : qAsConst(announcements))
        announce(a.second.parentIndex, a.second.parentMac, a.first);
    m_placed.clear();
}

void LinkLayer::start()
{
    if (qgetenv("RDCP_LAB") != "1") {
        disable(QStringLiteral("not inside the lab"));
        return;
    }
    m_ipTool = QStandardPaths::findExecutable(QStringLiteral("ip"));
    if (m_ipTool.isEmpty())
        m_ipTool = QStandardPaths::findExecutable(
            QStringLiteral("ip"), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") });
    if (m_ipTool.isEmpty()) {
        disable(QStringLiteral("no ip command"));
        return;
    }
    // Only the device that holds an address answers ARP for it; an ARP request names an address of
    // the device it leaves; and taking the first address of a subnet off a device leaves the others.
    const QList<QPair<const char *, QByteArray>> rules
        = { { "arp_ignore", "1" }, { "arp_announce", "2" }, { "promote_secondaries", "1" } };
    for (const auto &rule : rules) {
        QFile f(QStringLiteral("/proc/sys/net/ipv4/conf/all/") + QLatin1String(rule.first));
        if (!f.open(QIODevice::WriteOnly) || f.write(rule.second + '\n') < 0 || !f.flush()) {
            disable(QStringLiteral("cannot set %1 (not root of this network namespace?)")
                        .arg(QLatin1String(rule.first)));
            return;
        }
    }
    m_enabled = true;
}

void LinkLayer::disable(const QString &why)
{
    m_enabled = false;
    warn(why);
}

void LinkLayer::warn(const QString &why)
{
    if (m_warned)
        return;
    m_warned = true;
    qWarning().noquote() << "rd210-sim: warning: units share the link-layer address of the device that"
                            " holds their address:"
                         << why;
}

bool LinkLayer::run(const QStringList &args, const QByteArray &input, QByteArray *out, QString *error) const
{
    QProcess p;
    p.start(m_ipTool, args);
    if (!input.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    const bool ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && error) {
        const QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        *error = QStringLiteral("ip %1: %2")
                     .arg(args.join(QLatin1Char(' ')), why.isEmpty() ? p.errorString() : why);
    }
    if (ok && out)
        *out = p.readAllStandardOutput();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(1000);
    }
    return ok;
}

bool LinkLayer::batch(const QStringList &commands, bool force, QString *error) const
{
    if (commands.isEmpty())
        return true;
    QStringList args { QStringLiteral("-batch"), QStringLiteral("-") };
    if (force)
        args.prepend(QStringLiteral("-force"));
    return run(args, commands.join(QLatin1Char('\n')).toLatin1() + '\n', nullptr, error);
}

bool LinkLayer::attach(const QHostAddress &ip, const QByteArray &linkMac, Place *place, QString *error)
{
    *place = Place();
    if (!m_enabled)
        return true;
    QByteArray json;
    if (!run(
            { QStringLiteral("-j"), QStringLiteral("-d"), QStringLiteral("address"), QStringLiteral("show") },
            {}, &json, error))
        return false;
    const QList<Link> links = parseLinks(json);
    const quint32 a = ip.toIPv4Address();
    const Link *holder = findLink(links, [a](const Link &l) { return l.addresses.contains(a); });
    if (!holder)
        return true; // not an address of this side: binding to it says so
    const QString lowerName = holder->kind == Macvlan ? holder->lower : holder->name;
    const Link *parent = findLink(links, [&lowerName](const Link &l) { return l.name == lowerName; });
    if (!parent || parent->kind != QLatin1String("veth")) {
        warn(ip.toString() + QStringLiteral(" is on ") + holder->name
            + QStringLiteral(", not on a lab device"));
        return true;
    }
    const int prefix = holder->addresses.value(a);

    const Link *device = linkMac == parent->mac ? parent : findLink(links, [&](const Link &l) {
        return l.kind == Macvlan && l.lower == parent->name && l.mac == linkMac;
    });
    QString name;
    int index = 0;
    if (device) {
        name = device->name;
        index = device->index;
    } else {
        for (int n = 0; name.isEmpty() || findLink(links, [&name](const Link &l) { return l.name == name; });
             ++n)
            name = QStringLiteral("rdu%1").arg(n);
        QString why;
        if (!run({ QStringLiteral("link"), QStringLiteral("add"), name, QStringLiteral("link"), parent->name,
                     QStringLiteral("address"), macText(linkMac), QStringLiteral("group"), group(),
                     QStringLiteral("type"), Macvlan, QStringLiteral("mode"), QStringLiteral("bridge") },
                {}, nullptr, &why)) {
            disable(why);
            return true;
        }
    }

    QStringList commands;
    if (holder->name != name)
        commands << QStringLiteral("address del %1 dev %2").arg(addressText(a, prefix), holder->name)
                 << QStringLiteral("address add %1 dev %2").arg(addressText(a, prefix), name);
    if (!device)
        commands << QStringLiteral("link set dev %1 up").arg(name);
    else if (name != parent->name)
        commands << QStringLiteral("link set dev %1 group %2 up").arg(name, group()); // a killed run's, too
    if (!batch(commands, false, error)) {
        QStringList undo {
            QStringLiteral("address add %1 dev %2").arg(addressText(a, prefix), holder->name)
        };
        if (!device)
            undo << QStringLiteral("link del dev %1").arg(name);
        QString ignored;
        batch(undo, true, &ignored);
        return false;
    }
    if (!device) {
        if (!run({ QStringLiteral("-j"), QStringLiteral("link"), QStringLiteral("show"),
                     QStringLiteral("dev"), name },
                {}, &json, error))
            return false;
        const QList<Link> made = parseLinks(json);
        index = made.isEmpty() ? 0 : made.first().index;
        if (index <= 0) {
            *error = QStringLiteral("no index for ") + name;
            return false;
        }
    }
    m_placed.insert(a, { name, parent->name, parent->index, parent->mac, prefix });
    announce(index, linkMac, a);
    *place = { index, parent->index };
    return true;
}

void LinkLayer::detach(const QHostAddress &ip)
{
    const quint32 a = ip.toIPv4Address();
    if (!m_placed.contains(a))
        return;
    const Placement p = m_placed.take(a);
    if (p.device == p.parent)
        return;
    QStringList commands { QStringLiteral("address del %1 dev %2").arg(addressText(a, p.prefix), p.device),
        QStringLiteral("address add %1 dev %2").arg(addressText(a, p.prefix), p.parent) };
    bool inUse = false;
    for (const Placement &other : qAsConst(m_placed))
        inUse = inUse || other.device == p.device;
    if (!inUse) {
        // Addresses that a killed run left on the device go back to the lab device too.
        QByteArray json;
        QString ignored;
        if (run({ QStringLiteral("-j"), QStringLiteral("address"), QStringLiteral("show"),
                    QStringLiteral("dev"), p.device },
                {}, &json, &ignored)) {
            const QList<Link> links = parseLinks(json);
            for (const Link &l : links) {
                for (auto it = l.addresses.cbegin(); it != l.addresses.cend(); ++it) {
                    if (it.key() != a)
                        commands << QStringLiteral("address add %1 dev %2")
                                        .arg(addressText(it.key(), it.value()), p.parent);
                }
            }
        }
        commands << QStringLiteral("link del dev %1").arg(p.device);
    }
    QString error;
    if (!batch(commands, true, &error))
        qWarning().noquote() << "rd210-sim:" << error;
    announce(p.parentIndex, p.parentMac, a);
}

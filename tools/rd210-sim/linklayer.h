#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>

// The link layer of the unit side: every distinct link MAC gets a macvlan device of its own on
// the lab device of its address, and the unit's address moves onto it, so that each simulated
// unit is a host of its own on the link (ARP answers, and the frames it sends, carry its MAC).
// Where no devices can be made, every address stays where it is, as on a plain multi-homed host.
class LinkLayer
{
public:
    LinkLayer() = default;
    ~LinkLayer(); // gives every address back to its lab device
    LinkLayer(const LinkLayer &) = delete;
    LinkLayer &operator=(const LinkLayer &) = delete;

    // Sets the unit side's ARP rules; when that fails (outside the lab, not root of the
    // namespace) units share devices from then on, and one warning line says so.
    void start();

    // Interface indexes of where an address is: the unit's own device, and the lab device under
    // it (the same one for a unit whose link MAC is the lab device's). 0 when the address stays
    // where it was.
    struct Place
    {
        int device = 0;
        int lan = 0;
    };
    // Puts ip on the device of linkMac (made when missing); false on error.
    bool attach(const QHostAddress &ip, const QByteArray &linkMac, Place *place, QString *error);
    // Gives ip back to its lab device; a device that holds no unit's address any more goes.
    void detach(const QHostAddress &ip);
    // Gives every address back and removes every device at once (on the way out).
    void releaseAll();

private:
    struct Placement
    {
        QString device;
        QString parent;
        int parentIndex = 0;
        QByteArray parentMac;
        int prefix = 24;
    };

    void disable(const QString &why);
    void warn(const QString &why); // once a run
    bool run(const QStringList &args, const QByteArray &input, QByteArray *out, QString *error) const;
    bool batch(const QStringList &commands, bool force, QString *error) const;

    QString group() const;
    void announce(int ifindex, const QByteArray &mac, quint32 ip);

    bool m_enabled = false;
    bool m_warned = false;
    QString m_ipTool;
    int m_packetSocket = -1;
    QHash<quint32, Placement> m_placed;
};

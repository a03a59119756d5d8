#include "neighbourtable.h"

#include <QFile>
#include <QHostAddress>

namespace NeighbourTable {

QString macFor(const QString &ip)
{
    QHostAddress address;
    if (!address.setAddress(ip) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return QString();
    // The table of this network namespace; a few hundred bytes per entry, and
    // a LAN's table is small, but it is read with a bound all the same.
    QFile file(QStringLiteral("/proc/net/arp"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return macFromProcArp(file.read(4 * 1024 * 1024), address.toString());
}

} // namespace NeighbourTable

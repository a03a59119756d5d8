#include "neighbourtable.h"

#ifdef Q_OS_WIN
#include "neighbourtable_win.h"

#include <QDebug>
#include <QHostAddress>

#include <mutex>

namespace NeighbourTable {

namespace {
std::once_flag resolveNoted;
}

QString macFor(const QString &ip)
{
    QHostAddress address;
    if (!address.setAddress(ip) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return QString();
    std::call_once(resolveNoted, [] {
        if (!rdwin::canResolveNeighbours())
            qDebug() << "NeighbourTable: this system cannot be asked to resolve an address, only entries"
                        " already in its neighbour table are found";
    });
    unsigned char mac[6];
    if (!rdwin::neighbourMac(address.toString().toLatin1().constData(), mac))
        return QString();
    return normalizedMac(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(mac), 6).toHex()));
}

} // namespace NeighbourTable
#endif

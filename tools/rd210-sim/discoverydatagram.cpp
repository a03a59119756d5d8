#include "discoverydatagram.h"

#include "unitconfig.h"

QByteArray DiscoveryDatagram::request()
{
    // The exact text the program broadcasts (Base64 of a 180-byte block); nothing else is answered.
    return QByteArrayLiteral("UENFZGl0AgAAAAAAAAAAAAAAAAAAAAAAAAIAAAAAAAACAAAAAAAAAAACAAAAAAAAAAAAAAAAAAAAAAA"
                             "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                             "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                             "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
}

static void putText(QByteArray &out, int offset, int width, const QString &text)
{
    // Zero-terminated when it fits; a text of exactly the field width has no terminator.
    const QByteArray bytes = text.toUtf8().left(width);
    out.replace(offset, bytes.size(), bytes);
}

static void putIpv4(QByteArray &out, int offset, quint32 a)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = char(a >> (24 - 8 * i));
}

QByteArray DiscoveryDatagram::reply(const UnitConfig &unit)
{
    QByteArray out(ReplySize, '\0');
    out.replace(0, 6, "DEVoza");
    out[6] = '\x01';
    const quint32 ip = unit.ip.toIPv4Address();
    putIpv4(out, 10, ip);
    out.replace(14, 6, unit.mac.left(6));
    putIpv4(out, 20, 0xffffff00u); // netmask
    putIpv4(out, 27, (ip & 0xffffff00u) | 1u); // gateway
    putText(out, 41, 32, unit.product);
    putText(out, 73, 32, unit.model);
    putText(out, 105, 148, QStringLiteral("fw ") + unit.firmwareVersion);
    return out;
}

#include "searchreplybuilder.h"

#include <QHostAddress>
#include <QStringList>

void putReplyBytes(QByteArray &reply, int offset, const QByteArray &bytes)
{
    const int n = qMin(bytes.size(), reply.size() - offset);
    if (n > 0)
        reply.replace(offset, n, bytes.constData(), n);
}

QByteArray buildSearchReply(
    const QString &mac, const QString &ip, const QByteArray &product, const QByteArray &model)
{
    QByteArray reply(253, '\0');
    const quint32 ip4 = QHostAddress(ip).toIPv4Address();
    const char ipBytes[4] = { char(ip4 >> 24), char(ip4 >> 16), char(ip4 >> 8), char(ip4) };
    putReplyBytes(reply, 10, QByteArray(ipBytes, 4));
    putReplyBytes(reply, 14, QByteArray::fromHex(mac.toLatin1().replace(':', "")));
    putReplyBytes(reply, 41, product);
    putReplyBytes(reply, 73, model);
    return reply;
}

#include "searchdeviceinfo.h"

#include <QByteArray>

#include <cstring>

namespace {
constexpr int IpOffset = 10;
constexpr int MacOffset = 14;
constexpr int ProductOffset = 41;
constexpr int ModelOffset = 73;

// A text field ends at its first zero byte; one without a zero byte in its own
// region runs on into the next fields, but never past the datagram.
QString readText(const QByteArray &datagram, int offset)
{
    const char *start = datagram.constData() + offset;
    const int room = datagram.size() - offset;
    const void *zero = std::memchr(start, 0, size_t(room));
    const int length = zero ? int(static_cast<const char *>(zero) - start) : room;
    return QString::fromUtf8(start, length);
}
}

std::optional<SearchDeviceInfo> SearchDeviceInfo::fromReply(const QByteArray &datagram)
{
    if (datagram.size() != ReplySize)
        return std::nullopt;
    const auto *b = reinterpret_cast<const uchar *>(datagram.constData());
    SearchDeviceInfo info;
    info.macAddress = QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", b[MacOffset], b[MacOffset + 1],
        b[MacOffset + 2], b[MacOffset + 3], b[MacOffset + 4], b[MacOffset + 5]);
    info.productName = readText(datagram, ProductOffset);
    info.ipAddress
        = QString::asprintf("%d.%d.%d.%d", b[IpOffset], b[IpOffset + 1], b[IpOffset + 2], b[IpOffset + 3]);
    info.modelName = readText(datagram, ModelOffset);
    info.age = 1;
    return info;
}

quint32 SearchDeviceInfo::replyIPv4(const QByteArray &datagram)
{
    if (datagram.size() != ReplySize)
        return 0;
    const auto *b = reinterpret_cast<const uchar *>(datagram.constData()) + IpOffset;
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

void SearchDeviceInfo::removeLineFeeds()
{
    for (QString *s : { &macAddress, &productName, &ipAddress, &modelName })
        s->remove(QChar(10));
}

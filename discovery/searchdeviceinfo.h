#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

class QByteArray;

// One unit heard by the discovery search.
struct SearchDeviceInfo
{
    // A unit's answer to the search request is recognised by this size alone.
    static constexpr int ReplySize = 253;

    QString macAddress;
    QString productName;
    QString ipAddress;
    QString modelName;
    int age = 0; // send cycles without a reply

    // The record a discovery reply describes (age 1, line feeds kept), or
    // nothing when the datagram is not a reply.
    static std::optional<SearchDeviceInfo> fromReply(const QByteArray &datagram);
    // The unit's own address as a reply carries it (bytes 10 to 13), as a
    // number; 0 when the datagram is not a reply.
    static quint32 replyIPv4(const QByteArray &datagram);

    void removeLineFeeds();
};

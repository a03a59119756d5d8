#pragma once

#include <QString>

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

    void removeLineFeeds();
};

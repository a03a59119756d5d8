#pragma once

#include <QByteArray>

class QHostAddress;
class UnitConfig;

// The search request a unit answers and the reply it sends back.
class DiscoveryDatagram
{
public:
    static constexpr int ReplySize = 253;

    static QByteArray request();
    static QByteArray reply(const UnitConfig &unit);
};

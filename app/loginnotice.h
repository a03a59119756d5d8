#pragma once

#include <QByteArray>
#include <QHostAddress>

// The notice a newly started copy sends to the copies of other users.
namespace LoginNotice {
constexpr quint16 kPort = 56732;
inline QByteArray text() { return QByteArrayLiteral("ANOTHER_LOGIN"); }
// Only a local sender with exactly the notice text counts.
inline bool accepts(const QHostAddress &sender, const QByteArray &datagram)
{
    return sender.isLoopback() && datagram == text();
}
}

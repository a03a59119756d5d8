#pragma once

#include <QByteArray>
#include <QString>

// Lays out a 253-byte discovery reply as a unit sends it. Texts are written at
// their offsets without a terminator of their own (the rest is zero), so a
// text as wide as its field runs on into the next one.
QByteArray buildSearchReply(
    const QString &mac, const QString &ip, const QByteArray &product, const QByteArray &model);

// The same with raw bytes at an offset, clipped to the datagram.
void putReplyBytes(QByteArray &reply, int offset, const QByteArray &bytes);

#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// One HTTP/1.x request head read from the bytes a client sent.
class HttpRequest
{
public:
    enum class Parse { Incomplete, Done, Bad, HeadTooLarge, BodyTooLarge };
    static constexpr int MaxHead = 16 * 1024;
    static constexpr int MaxBody = 64 * 1024;

    QByteArray method;
    QByteArray target;
    QByteArray version;
    QByteArray path;
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 contentLength = 0;
    QByteArray body;

    // Reads the head from the start of data; headLength gets the size of the head with its blank line.
    static Parse parseHead(const QByteArray &data, HttpRequest *out, int *headLength);

    QByteArray header(const QByteArray &name) const;
    bool keepAlive() const;
    bool isWebSocketUpgrade() const;
};

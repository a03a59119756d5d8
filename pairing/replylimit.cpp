#include "replylimit.h"

#include <QNetworkReply>

#include <memory>

namespace ReplyLimit {

namespace {
const char *const ExceededProperty = "rdcpReplyTooLarge";

void refuse(QNetworkReply *reply)
{
    reply->setProperty(ExceededProperty, true);
    reply->abort();
}
} // namespace

void apply(QNetworkReply *reply, qint64 maxBytes)
{
    if (maxBytes == Discard) {
        // A small read buffer holds the network thread back until the bytes
        // it has handed over are dropped, so no body piles up between them.
        reply->setReadBufferSize(DiscardChunkBytes);
        auto dropped = std::make_shared<qint64>(0);
        QObject::connect(reply, &QIODevice::readyRead, reply, [reply, dropped] {
            char sink[16 * 1024];
            for (qint64 n; (n = reply->read(sink, sizeof sink)) > 0;)
                *dropped += n;
            if (*dropped > DiscardBytes)
                refuse(reply);
        });
        return;
    }
    // Bytes beyond the limit are never buffered: the socket is read no further.
    reply->setReadBufferSize(maxBytes + 1);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            refuse(reply);
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, maxBytes] {
        if (reply->bytesAvailable() > maxBytes)
            refuse(reply);
    });
}

bool exceeded(const QNetworkReply *reply)
{
    return reply->property(ExceededProperty).toBool();
}

} // namespace ReplyLimit

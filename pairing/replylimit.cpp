#include "replylimit.h"

#include <QNetworkReply>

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
        QObject::connect(reply, &QIODevice::readyRead, reply, [reply] {
            char sink[16 * 1024];
            while (reply->read(sink, sizeof sink) > 0) {
            }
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

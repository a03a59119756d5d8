#include "httprequest.h"

static bool isToken(const QByteArray &s)
{
    if (s.isEmpty())
        return false;
    for (char c : s) {
        const uchar u = uchar(c);
        if (u <= 32 || u >= 127 || QByteArray("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    }
    return true;
}

HttpRequest::Parse HttpRequest::parseHead(const QByteArray &data, HttpRequest *out, int *headLength)
{
    const int end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return data.size() > MaxHead ? Parse::HeadTooLarge : Parse::Incomplete;
    if (end + 4 > MaxHead)
        return Parse::HeadTooLarge;
    *headLength = end + 4;

    HttpRequest r;
    QList<QByteArray> lines = data.left(end + 2).split('\n');
    lines.removeLast(); // every line now ends with '\r'
    QList<QByteArray> first = lines.first().split(' ');
    if (first.size() != 3 || !first[2].endsWith('\r'))
        return Parse::Bad;
    first[2].chop(1);
    r.method = first[0];
    r.target = first[1];
    r.version = first[2];
    if (!isToken(r.method) || !r.target.startsWith('/')
        || (r.version != "HTTP/1.1" && r.version != "HTTP/1.0"))
        return Parse::Bad;
    for (char c : r.target) {
        if (uchar(c) <= 32 || uchar(c) >= 127)
            return Parse::Bad;
    }
    const int q = r.target.indexOf('?');
    r.path = q < 0 ? r.target : r.target.left(q);
    r.query = q < 0 ? QByteArray() : r.target.mid(q + 1);

    for (int i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (!line.endsWith('\r'))
            return Parse::Bad;
        line.chop(1);
        const int colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.left(colon)))
            return Parse::Bad;
        r.headers.append({ line.left(colon), line.mid(colon + 1).trimmed() });
    }
    if (!r.header("Transfer-Encoding").isEmpty())
        return Parse::Bad; // nothing that talks to a unit sends chunked bodies
    const QByteArray length = r.header("Content-Length");
    if (!length.isEmpty()) {
        bool ok = false;
        r.contentLength = length.toLongLong(&ok);
        if (!ok || r.contentLength < 0)
            return Parse::Bad;
        if (r.contentLength > MaxBody)
            return Parse::BodyTooLarge;
    }
    *out = r;
    return Parse::Done;
}

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool HttpRequest::keepAlive() const
{
    const QByteArray c = header("Connection").toLower();
    if (version == "HTTP/1.0")
        return c.contains("keep-alive");
    return !c.contains("close");
}

bool HttpRequest::isWebSocketUpgrade() const
{
    return header("Upgrade").toLower() == "websocket" && header("Connection").toLower().contains("upgrade");
}

#include "httpreplyparser.h"

#include <cstring>
#include <limits>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Larger than any body limit: a stated length past it is merely too large.
constexpr qint64 Huge = std::numeric_limits<qint64>::max() / 16;

} // namespace

HttpReplyParser::HttpReplyParser(qint64 maxBody, bool keepBody)
    : m_maxBody(maxBody)
    , m_keepBody(keepBody)
{ }

QByteArray HttpReplyParser::header(const QByteArray &name) const
{
    for (const auto &h : m_headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

qint64 HttpReplyParser::feed(const char *data, qint64 size)
{
    qint64 used = 0;
    while (used < size && !isFinished()) {
        if (m_state == State::Body || m_state == State::ChunkData) {
            used += takeBody(data + used, size - used);
            continue;
        }
        bool complete = false;
        used += takeLine(data + used, size - used, &complete);
        if (complete)
            lineDone();
    }
    return used;
}

void HttpReplyParser::endOfInput()
{
    if (isFinished())
        return;
    if (m_state == State::Body && m_contentLength < 0)
        m_state = State::Done;
    else
        fail(Error::Truncated);
}

qint64 HttpReplyParser::takeLine(const char *data, qint64 size, bool *complete)
{
    const auto *end = static_cast<const char *>(std::memchr(data, '\n', size_t(size)));
    const qint64 taken = end ? end - data + 1 : size;
    const qint64 content = end ? taken - 1 : taken;
    const bool countsAsHeader
        = m_state == State::StatusLine || m_state == State::HeaderLines || m_state == State::Trailers;
    // One byte over the line's limit may be the CR of its line end.
    if (m_line.size() + content > MaxLineBytes + 1) {
        fail(Error::LineTooLong);
        return taken;
    }
    if (countsAsHeader) {
        m_headerBytes += taken;
        if (m_headerBytes > MaxHeaderBytes) {
            fail(Error::HeadersTooLarge);
            return taken;
        }
    }
    m_line.append(data, int(content));
    *complete = end != nullptr;
    return taken;
}

void HttpReplyParser::lineDone()
{
    QByteArray line;
    line.swap(m_line);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > MaxLineBytes) {
        fail(Error::LineTooLong);
        return;
    }
    switch (m_state) {
    case State::StatusLine:
        // Empty lines before a status line are allowed (they count as header bytes).
        if (!line.isEmpty())
            statusLine(line);
        break;
    case State::HeaderLines:
        if (line.isEmpty())
            headersDone();
        else
            headerLine(line);
        break;
    case State::ChunkSize:
        chunkSizeLine(line);
        break;
    case State::ChunkEnd:
        if (line.isEmpty())
            m_state = State::ChunkSize;
        else
            fail(Error::BadChunk);
        break;
    case State::Trailers:
        if (line.isEmpty())
            m_state = State::Done;
        break;
    case State::Body:
    case State::ChunkData:
    case State::Done:
    case State::Failed:
        break;
    }
}

void HttpReplyParser::statusLine(const QByteArray &line)
{
    // HTTP/1.x NNN[ reason]
    const bool ok = line.size() >= 12 && line.startsWith("HTTP/1.") && isDigit(line.at(7))
        && line.at(8) == ' ' && isDigit(line.at(9)) && isDigit(line.at(10)) && isDigit(line.at(11))
        && (line.size() == 12 || line.at(12) == ' ');
    const int status = ok ? line.mid(9, 3).toInt() : 0;
    if (status < 100 || status > 599) {
        fail(Error::BadStatusLine);
        return;
    }
    m_status = status;
    m_headers.clear();
    m_state = State::HeaderLines;
}

void HttpReplyParser::headerLine(const QByteArray &line)
{
    if (isBlank(line.at(0))) {
        // An old-style continuation of the header before.
        if (m_headers.isEmpty()) {
            fail(Error::BadHeaderLine);
            return;
        }
        m_headers.last().second += ' ' + line.trimmed();
        return;
    }
    const int colon = line.indexOf(':');
    if (colon <= 0) {
        fail(Error::BadHeaderLine);
        return;
    }
    const QByteArray name = line.left(colon);
    for (char c : name) {
        if (isBlank(c)) {
            fail(Error::BadHeaderLine);
            return;
        }
    }
    m_headers.append({ name, line.mid(colon + 1).trimmed() });
}

void HttpReplyParser::headersDone()
{
    if (m_status < 200) {
        // An interim reply (100 Continue and the like): the real one follows.
        m_status = 0;
        m_headers.clear();
        m_state = State::StatusLine;
        return;
    }
    QList<QByteArray> codings;
    QList<QByteArray> lengths;
    for (const auto &h : qAsConst(m_headers)) {
        if (h.first.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
            codings += h.second.split(',');
        else if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            lengths += h.second.split(',');
    }
    m_chunked = !codings.isEmpty() && codings.last().trimmed().compare("chunked", Qt::CaseInsensitive) == 0;
    if (!m_chunked) {
        for (const QByteArray &text : qAsConst(lengths)) {
            const QByteArray digits = text.trimmed();
            qint64 n = 0;
            for (char c : digits) {
                if (!isDigit(c)) {
                    n = -1;
                    break;
                }
                n = n < Huge ? n * 10 + (c - '0') : Huge;
            }
            if (digits.isEmpty() || n < 0 || (m_contentLength >= 0 && n != m_contentLength)) {
                fail(Error::BadContentLength);
                return;
            }
            m_contentLength = n;
        }
    }
    if (m_status == 204 || m_status == 304) {
        m_state = State::Done;
    } else if (m_chunked) {
        m_state = State::ChunkSize;
    } else if (m_contentLength > m_maxBody) {
        fail(Error::BodyTooLarge); // refused on its word, before a byte of it is read
    } else if (m_contentLength == 0) {
        m_state = State::Done;
    } else {
        m_state = State::Body;
    }
}

void HttpReplyParser::chunkSizeLine(const QByteArray &line)
{
    // size[ ][;extension]
    qint64 size = 0;
    int i = 0;
    for (; i < line.size() && hexValue(line.at(i)) >= 0; ++i)
        size = size < Huge ? size * 16 + hexValue(line.at(i)) : Huge;
    int rest = i;
    while (rest < line.size() && isBlank(line.at(rest)))
        ++rest;
    if (i == 0 || (rest < line.size() && line.at(rest) != ';')) {
        fail(Error::BadChunk);
        return;
    }
    if (size == 0) {
        m_state = State::Trailers;
    } else if (size > m_maxBody - m_bodyBytes) {
        fail(Error::BodyTooLarge);
    } else {
        m_chunkLeft = size;
        m_state = State::ChunkData;
    }
}

qint64 HttpReplyParser::takeBody(const char *data, qint64 size)
{
    qint64 n = size;
    if (m_state == State::ChunkData)
        n = qMin(n, m_chunkLeft);
    else if (m_contentLength >= 0)
        n = qMin(n, m_contentLength - m_bodyBytes);
    if (n > m_maxBody - m_bodyBytes) {
        fail(Error::BodyTooLarge);
        return size;
    }
    if (m_keepBody)
        m_body.append(data, int(n));
    m_bodyBytes += n;
    if (m_state == State::ChunkData) {
        m_chunkLeft -= n;
        if (m_chunkLeft == 0)
            m_state = State::ChunkEnd;
    } else if (m_contentLength >= 0 && m_bodyBytes == m_contentLength) {
        m_state = State::Done;
    }
    return n;
}

void HttpReplyParser::fail(Error error)
{
    m_state = State::Failed;
    m_error = error;
    m_line.clear();
    m_body.clear();
}

#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// Reads one HTTP/1.1 reply from the bytes of a connection as they come, with
// every part of it bounded: each line (status, header, chunk size), all the
// header lines together (1xx replies and trailers included) and the body. What
// passes a bound ends the reply as failed at once; nothing is gathered beyond
// it, so a unit that never ends a line or a header costs a few KiB.
class HttpReplyParser
{
public:
    static constexpr int MaxLineBytes = 8 * 1024;
    static constexpr int MaxHeaderBytes = 16 * 1024;

    enum class Error {
        None,
        BadStatusLine, // not "HTTP/1.x NNN ..."
        LineTooLong, // a status, header or chunk-size line past MaxLineBytes
        HeadersTooLarge, // the header lines together past MaxHeaderBytes
        BadHeaderLine, // a header line without a name and a colon
        BadContentLength, // not a number, or two different ones
        BadChunk, // a chunk size that is no number, or a chunk not followed by its line end
        BodyTooLarge, // more body than the limit, or a length that says so
        Truncated, // the connection ended before the reply did
    };

    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // maxBody: the most body bytes taken. keepBody false: they are counted
    // and dropped.
    HttpReplyParser(qint64 maxBody, bool keepBody);

    // Takes the next bytes of the connection; returns how many belong to the
    // reply (all of them, unless it ended within them).
    qint64 feed(const char *data, qint64 size);
    // The connection has ended: a body without length ends here.
    void endOfInput();

    bool isFinished() const { return m_state == State::Done || m_state == State::Failed; }
    bool failed() const { return m_state == State::Failed; }
    Error error() const { return m_error; }
    int statusCode() const { return m_status; }
    const Headers &headers() const { return m_headers; }
    // The first header of that name (letter case aside), or a null array.
    QByteArray header(const QByteArray &name) const;
    // The body as far as it was kept (empty when it is dropped or too large).
    const QByteArray &body() const { return m_body; }
    qint64 bodyBytes() const { return m_bodyBytes; }

private:
    enum class State {
        StatusLine,
        HeaderLines,
        Body,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailers,
        Done,
        Failed
    };

    qint64 takeLine(const char *data, qint64 size, bool *complete);
    void lineDone();
    void statusLine(const QByteArray &line);
    void headerLine(const QByteArray &line);
    void headersDone();
    void chunkSizeLine(const QByteArray &line);
    qint64 takeBody(const char *data, qint64 size);
    void fail(Error error);

    qint64 m_maxBody;
    bool m_keepBody;
    State m_state = State::StatusLine;
    Error m_error = Error::None;
    QByteArray m_line; // the line being read, without its end
    qint64 m_headerBytes = 0;
    int m_status = 0;
    Headers m_headers;
    QByteArray m_body;
    qint64 m_bodyBytes = 0;
    qint64 m_contentLength = -1; // -1: none stated
    qint64 m_chunkLeft = 0;
    bool m_chunked = false;
};

#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QTcpSocket;

// A body without end, or a very large one, sent to one client. It is written only as the
// client's socket drains, so the simulator holds at most MaxQueued bytes of it however slowly
// the client reads.
class HostileStream : public QObject
{
    Q_OBJECT
public:
    enum class Framing {
        Plain, // the bytes as they are: a close-delimited or Content-Length body
        HttpChunked, // HTTP/1.1 chunks; the last chunk only when the body has an end
        WebSocketText, // one text message: a first frame, then continuation frames, none final
        WebSocketOneFrame, // one final text frame whose header gives the whole body's length
    };
    static constexpr qint64 Endless = -1;
    static constexpr qint64 MaxQueued = 256 * 1024;
    // No faster than a unit's gigabit port: the lab's links are many times
    // faster than any LAN, and what a client takes in before it ends a stream
    // grows with the speed.
    static constexpr qint64 BytesPerSecond = 125 * 1000 * 1000;

    // The socket gets head first, as it is, then the body: bodyStart, then filler up to
    // bodyBytes (Endless: without end), in chunks or frames of chunkBytes. The stream is the
    // socket's child.
    // fillerPattern, when given, is repeated instead of 'x'. paced false: as fast as the
    // client reads, with no link speed to keep to.
    HostileStream(QTcpSocket *socket, const QByteArray &head, Framing framing, const QByteArray &bodyStart,
        qint64 bodyBytes, int chunkBytes, const QByteArray &fillerPattern = {}, bool paced = true);

    bool isWebSocket() const
    {
        return m_framing == Framing::WebSocketText || m_framing == Framing::WebSocketOneFrame;
    }
    qint64 bodySent() const { return m_sent; }
    // The status code of the client's WebSocket close frame; -1 before one came, 0 for one without.
    int closeCode() const { return m_closeCode; }
    // Ends the stream from this side: the connection is reset.
    void stop();

signals:
    // Once, when the stream is over. why: "closed" (the client closed or reset the
    // connection), "done" (the whole body went out) or "off" (stop()).
    void ended(qint64 bodySent, const QString &why);

private:
    void fill();
    QByteArray nextPiece(qint64 size);
    void readClient();
    void end(const QString &why);

    QTcpSocket *m_socket = nullptr;
    Framing m_framing;
    QByteArray m_bodyStart;
    qint64 m_bodyBytes;
    QByteArray m_filler;
    bool m_paced = true;
    qint64 m_sent = 0; // body bytes
    qint64 m_queued = 0; // all bytes handed to the socket
    qint64 m_written = 0; // of them, gone out
    bool m_firstFrame = true;
    bool m_finished = false; // all written, the connection is closing
    bool m_ended = false;
    int m_closeCode = -1;
    QByteArray m_fromClient;
    QElapsedTimer m_clock; // since the stream began
    QTimer m_pace; // the next piece, once the link would have carried the last
};

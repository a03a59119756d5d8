#include "hostilestream.h"

#include <QTcpSocket>
#include <QtEndian>

namespace {
// What the client may send before its frames are dropped unread: a close frame is a few bytes.
constexpr int MaxFromClient = 64 * 1024;

QByteArray frameHeader(bool first, qint64 payload, bool final = false)
{
    QByteArray h;
    h.append(char((final ? 0x80 : 0x00) | (first ? 0x01 : 0x00))); // text or continuation
    if (payload < 126) {
        h.append(char(payload));
    } else if (payload <= 0xffff) {
        h.append(char(126));
        uchar n[2];
        qToBigEndian(quint16(payload), n);
        h.append(reinterpret_cast<const char *>(n), 2);
    } else {
        h.append(char(127));
        uchar n[8];
        qToBigEndian(quint64(payload), n);
        h.append(reinterpret_cast<const char *>(n), 8);
    }
    return h;
}
} // namespace

HostileStream::HostileStream(QTcpSocket *socket, const QByteArray &head, Framing framing,
    const QByteArray &bodyStart, qint64 bodyBytes, int chunkBytes, const QByteArray &fillerPattern,
    bool paced)
    : QObject(socket)
    , m_socket(socket)
    , m_framing(framing)
    , m_bodyStart(bodyStart)
    , m_bodyBytes(bodyBytes)
    , m_filler(qMax(1, chunkBytes), 'x')
    , m_paced(paced)
{
    if (!fillerPattern.isEmpty())
        m_filler = fillerPattern.repeated(qMax(1, chunkBytes / int(fillerPattern.size())));
    connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 n) {
        m_written += n;
        fill();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        readClient();
        end(m_finished && m_written == m_queued ? QStringLiteral("done") : QStringLiteral("closed"));
    });
    if (isWebSocket())
        connect(socket, &QTcpSocket::readyRead, this, &HostileStream::readClient);
    m_pace.setSingleShot(true);
    m_pace.setInterval(1);
    connect(&m_pace, &QTimer::timeout, this, &HostileStream::fill);
    m_clock.start();
    m_queued += socket->write(head);
    fill();
}

void HostileStream::stop()
{
    end(QStringLiteral("off"));
    m_socket->abort();
}

QByteArray HostileStream::nextPiece(qint64 size)
{
    QByteArray piece;
    if (m_sent < m_bodyStart.size())
        piece = m_bodyStart.mid(int(m_sent), int(size));
    piece += m_filler.left(int(size) - piece.size());
    m_sent += piece.size();
    return piece;
}

void HostileStream::fill()
{
    while (!m_ended && !m_finished && m_socket->state() == QAbstractSocket::ConnectedState
        && m_socket->bytesToWrite() < MaxQueued) {
        if (m_paced && m_queued > MaxQueued + m_clock.nsecsElapsed() / (1000000000 / BytesPerSecond)) {
            if (!m_pace.isActive())
                m_pace.start();
            return;
        }
        const qint64 left = m_bodyBytes == Endless ? m_filler.size() : m_bodyBytes - m_sent;
        if (left <= 0) {
            if (m_framing == Framing::HttpChunked)
                m_queued += m_socket->write("0\r\n\r\n");
            m_finished = true;
            m_socket->disconnectFromHost(); // after what is queued has gone out
            return;
        }
        const QByteArray piece = nextPiece(qMin<qint64>(left, m_filler.size()));
        QByteArray out;
        switch (m_framing) {
        case Framing::Plain:
            out = piece;
            break;
        case Framing::HttpChunked:
            out = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
            break;
        case Framing::WebSocketText:
            out = frameHeader(m_firstFrame, piece.size()) + piece;
            m_firstFrame = false;
            break;
        case Framing::WebSocketOneFrame:
            out = m_firstFrame ? frameHeader(true, m_bodyBytes, true) + piece : piece;
            m_firstFrame = false;
            break;
        }
        const qint64 n = m_socket->write(out);
        if (n < 0)
            return;
        m_queued += n;
    }
}

// Only close frames matter here; a client's frames are masked (RFC 6455, 5.3).
void HostileStream::readClient()
{
    if (!isWebSocket())
        return;
    m_fromClient += m_socket->read(MaxFromClient - m_fromClient.size());
    for (;;) {
        const auto *b = reinterpret_cast<const uchar *>(m_fromClient.constData());
        const int have = m_fromClient.size();
        if (have < 2)
            return;
        const int opcode = b[0] & 0x0f;
        const bool masked = b[1] & 0x80;
        qint64 length = b[1] & 0x7f;
        int at = 2;
        if (length == 126) {
            if (have < 4)
                return;
            length = qFromBigEndian<quint16>(b + 2);
            at = 4;
        } else if (length == 127) {
            if (have < 10)
                return;
            length = qint64(qFromBigEndian<quint64>(b + 2) & 0x7fffffffffffffffull);
            at = 10;
        }
        const int maskAt = at;
        if (masked)
            at += 4;
        if (length > MaxFromClient - at) {
            m_fromClient.clear(); // no frame of ours to read; drop it
            return;
        }
        if (have < at + length)
            return;
        if (opcode == 0x8) {
            m_closeCode = 0;
            if (length >= 2) {
                uchar c[2] = { b[at], b[at + 1] };
                if (masked) {
                    c[0] ^= b[maskAt];
                    c[1] ^= b[maskAt + 1];
                }
                m_closeCode = qFromBigEndian<quint16>(c);
            }
        }
        m_fromClient.remove(0, int(at + length));
    }
}

void HostileStream::end(const QString &why)
{
    if (m_ended)
        return;
    m_ended = true;
    emit ended(m_sent, why);
}

// Hostile answers to the hotkey link's upgrade: what a unit can do to the
// socket under a client's WebSocket, around the frames that the client bounds.
#include "simrecord.h"
#include "simunit.h"

#include <QTcpSocket>
#include <QTimer>

namespace {
// Qt's largest ping payload.
constexpr int PingPayload = 125;
constexpr int LinePayload = 100;
constexpr int FillerChunk = 64 * 1024;

struct LinkMode
{
    const char *name;
    const char *option; // the one option it takes, or nullptr
};
const LinkMode LinkModes[] = {
    { "wsPingFlood", "read" },
    { "wsWrongAccept", nullptr },
    { "wsEndlessHandshake", "lines" },
    { "wsBytesAfterClose", nullptr },
    { "wsTrickledFrame", nullptr },
};
// The trickled frame: its size, what comes with its header, and a byte at a time after.
constexpr int TrickledFrame = 8000;
constexpr int TrickleStart = 100;
constexpr int TrickleMs = 1000;
} // namespace

bool SimUnit::isHostileLinkMode(const QString &mode)
{
    for (const LinkMode &m : LinkModes) {
        if (mode == QLatin1String(m.name))
            return true;
    }
    return false;
}

bool SimUnit::parseHostileLink(const QString &mode, const QString &option, Faults *f, QString *error)
{
    for (int i = 0; i < int(sizeof LinkModes / sizeof LinkModes[0]); ++i) {
        const LinkMode &m = LinkModes[i];
        if (mode != QLatin1String(m.name))
            continue;
        if (!option.isEmpty() && (!m.option || option != QLatin1String(m.option))) {
            *error = mode
                + (m.option ? QStringLiteral(": no option, or :") + QLatin1String(m.option)
                            : QStringLiteral(": takes no option"));
            return false;
        }
        f->hostileMode = Hostile::Off;
        f->hostileLink = HostileLink(i + 1);
        f->hostileOption = option;
        return true;
    }
    *error = QStringLiteral("unknown hostile mode: ") + mode;
    return false;
}

void SimUnit::startHostileLink(QTcpSocket *s, const QByteArray &accept)
{
    const QByteArray upgraded
        = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
    QByteArray head;
    HostileStream::Framing framing = HostileStream::Framing::Plain;
    int chunk = FillerChunk;
    switch (m_faults.hostileLink) {
    case HostileLink::PingFlood:
        // Pings without end: the client answers each with a pong, which is
        // left unread unless the option says otherwise.
        head = upgraded + "Sec-WebSocket-Accept: " + accept + "\r\n\r\n";
        framing = HostileStream::Framing::WebSocketPing;
        chunk = PingPayload;
        break;
    case HostileLink::WrongAccept: {
        QByteArray wrong = accept;
        wrong[0] = wrong.at(0) == 'A' ? 'B' : 'A';
        head = upgraded + "Sec-WebSocket-Accept: " + wrong + "\r\n\r\n";
        break;
    }
    case HostileLink::EndlessHandshake:
        // The answer's headers never end: one endless line, or endless lines.
        head = upgraded + "Sec-WebSocket-Accept: " + accept + "\r\n";
        if (m_faults.hostileOption == QLatin1String("lines")) {
            framing = HostileStream::Framing::HeaderLines;
            chunk = LinePayload;
        } else {
            head += "X-Pad: ";
        }
        break;
    case HostileLink::BytesAfterClose:
        // A close frame (1000), and bytes after it that no frame holds.
        head = upgraded + "Sec-WebSocket-Accept: " + accept + "\r\n\r\n" + QByteArray("\x88\x02\x03\xe8", 4);
        break;
    case HostileLink::TrickledFrame: {
        // A text frame that fits the client's limit, its payload a byte a
        // second: the stream never stops, and the frame is never done.
        s->write(upgraded + "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
        s->write(QByteArray("\x81\x7e", 2) + char(TrickledFrame >> 8) + char(TrickledFrame & 0xff)
            + QByteArray(TrickleStart, 'x'));
        auto *trickle = new QTimer(s);
        connect(trickle, &QTimer::timeout, s, [s] { s->write("x"); });
        trickle->start(TrickleMs);
        connect(s, &QTcpSocket::disconnected, this, [this] {
            m_record->add(id(), QStringLiteral("wsClose"),
                { { QStringLiteral("reason"), QStringLiteral("closed") }, { QStringLiteral("code"), -1 } });
        });
        return;
    }
    case HostileLink::Off:
        return;
    }
    HostileStream *stream = startStream(s, head, framing, {}, HostileStream::Endless, chunk);
    if (m_faults.hostileLink == HostileLink::PingFlood && m_faults.hostileOption.isEmpty())
        stream->ignoreClient();
    connect(stream, &HostileStream::ended, this, [this, stream](qint64, const QString &why) {
        m_record->add(id(), QStringLiteral("wsClose"),
            { { QStringLiteral("reason"),
                  why == QLatin1String("off") ? QStringLiteral("dropped") : QStringLiteral("closed") },
                { QStringLiteral("code"), stream->closeCode() } });
    });
}

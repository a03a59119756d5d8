#include "simunit.h"

#include "discoverydatagram.h"
#include "httprequest.h"
#include "linklayer.h"
#include "simrecord.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

static const char WebSocketPath[] = "/PTZWebSocketServer";
static const char Greeting[] = "ACTION_NOTIFY_DEVICE_STATUS/p{\"status\":\"ready\"}";
static const char ClosingProperty[] = "rdClosing";
static const char WebSocketGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr int StreamChunk = 64 * 1024;
constexpr qint64 DefaultHugeModel = 300000000;
constexpr qint64 MaxHugeModel = qint64(1) << 40;
constexpr int DefaultHostileFrame = 4096;
constexpr int MaxHostileFrame = 16 * 1024 * 1024;
constexpr qint64 DefaultHugeFrame = qint64(1) << 30;

static QString peerText(const QHostAddress &a, quint16 port)
{
    return a.toString() + QLatin1Char(':') + QString::number(port);
}

static QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

static QByteArray htmlEscaped(const QString &s)
{
    return s.toHtmlEscaped().toUtf8();
}

SimUnit::SimUnit(const UnitConfig &config, SimRecord *record, LinkLayer *linkLayer, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_record(record)
    , m_linkLayer(linkLayer)
{
    m_rebootTimer.setSingleShot(true);
    connect(&m_rebootTimer, &QTimer::timeout, this, [this] {
        abortConnections(); // whatever hung during the reboot is gone now
        m_record->add(id(), QStringLiteral("rebootDone"), {});
    });
}

SimUnit::~SimUnit()
{
    stopServing();
    m_linkLayer->detach(m_config.ip);
}

// What the unit sends leaves from its own device, and it hears only what reaches that device.
static bool bindToDevice(qintptr fd, int index, QString *error)
{
    if (::setsockopt(int(fd), SOL_SOCKET, SO_BINDTOIFINDEX, &index, sizeof index) == 0)
        return true;
    *error = QStringLiteral("no binding to device %1: %2")
                 .arg(index)
                 .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

bool SimUnit::start(QString *error)
{
    return m_linkLayer->attach(m_config.ip, m_config.linkMac, &m_place, error) && serve(error);
}

bool SimUnit::serve(QString *error)
{
    m_udp = new QUdpSocket(this);
    // Shares port 8000 with the simulator's wildcard socket, which hears the broadcasts;
    // this one answers from the unit's own address.
    if (!m_udp->bind(m_config.ip, 8000, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        *error = QStringLiteral("udp %1:8000: %2").arg(m_config.ip.toString(), m_udp->errorString());
        stopServing();
        return false;
    }
    connect(m_udp, &QUdpSocket::readyRead, this, [this] {
        while (m_udp && m_udp->hasPendingDatagrams())
            handleDiscovery(m_udp->receiveDatagram(4096));
    });

    m_tcp = new QTcpServer(this);
    if (!m_tcp->listen(m_config.ip, 80)) {
        *error = QStringLiteral("tcp %1:80: %2").arg(m_config.ip.toString(), m_tcp->errorString());
        stopServing();
        return false;
    }
    connect(m_tcp, &QTcpServer::newConnection, this, &SimUnit::onNewConnection);

    if (m_place.device > 0
        && (!bindToDevice(m_udp->socketDescriptor(), m_place.device, error)
            || !bindToDevice(m_tcp->socketDescriptor(), m_place.device, error))) {
        stopServing();
        return false;
    }
    if (m_place.device > 0) {
        // Each device resolves the host side on its own; done now, the first
        // discovery answers leave in the order the units give them, not in
        // the order their devices' address lookups end.
        const quint32 subnet = m_config.ip.toIPv4Address() & 0xffffff00u;
        m_udp->writeDatagram(QByteArray(), QHostAddress(subnet | 1u), 9);
    }

    m_wsServer = new QWebSocketServer(QStringLiteral("RD210"), QWebSocketServer::NonSecureMode, this);
    connect(m_wsServer, &QWebSocketServer::newConnection, this, &SimUnit::onWebSocket);
    return true;
}

void SimUnit::stopServing()
{
    dropLinks();
    abortConnections();
    delete m_wsServer;
    m_wsServer = nullptr;
    delete m_tcp;
    m_tcp = nullptr;
    delete m_udp;
    m_udp = nullptr;
}

void SimUnit::dropLinks()
{
    const QList<HostileStream *> streams = m_streams;
    for (HostileStream *stream : streams) {
        if (stream->isWebSocket())
            stream->stop();
    }
    const QList<QWebSocket *> links = m_links;
    m_links.clear();
    for (QWebSocket *w : links) {
        w->disconnect(this);
        m_record->add(
            id(), QStringLiteral("wsClose"), { { QStringLiteral("reason"), QStringLiteral("dropped") } });
        w->abort();
        delete w; // at once: its TCP socket goes after it
    }
    const QList<QTcpSocket *> handshaking = m_handshaking;
    m_handshaking.clear();
    for (QTcpSocket *s : handshaking) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

void SimUnit::abortConnections()
{
    endStreams();
    const QSet<QTcpSocket *> connections = m_connections;
    m_connections.clear();
    for (QTcpSocket *s : connections) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

bool SimUnit::moveTo(const QHostAddress &ip, QString *error)
{
    const QHostAddress old = m_config.ip;
    const LinkLayer::Place oldPlace = m_place;
    stopServing();
    // The same host at a new address: the new one joins the unit's device before the old one leaves it.
    if (ip == old || m_linkLayer->attach(ip, m_config.linkMac, &m_place, error)) {
        m_config.ip = ip;
        if (serve(error)) {
            if (ip != old)
                m_linkLayer->detach(old);
            m_record->add(id(), QStringLiteral("move"),
                { { QStringLiteral("from"), old.toString() }, { QStringLiteral("to"), ip.toString() } });
            return true;
        }
        if (ip != old)
            m_linkLayer->detach(ip);
    }
    m_config.ip = old;
    m_place = oldPlace;
    QString ignored;
    serve(&ignored);
    return false;
}

bool SimUnit::inSubnet(const QHostAddress &peer) const
{
    return peer.isInSubnet(m_config.ip, 24);
}

bool SimUnit::unresponsive() const
{
    return m_faults.silent || m_rebootTimer.isActive();
}

void SimUnit::handleShared(const QNetworkDatagram &datagram)
{
    // A broadcast arrives on the lab device and once more on each device above it. Answering the
    // lab device's copy answers once, and in the order the units were added.
    if (m_place.lan > 0 && datagram.interfaceIndex() != uint(m_place.lan))
        return;
    handleDiscovery(datagram);
}

void SimUnit::handleDiscovery(const QNetworkDatagram &datagram)
{
    // A real unit on another subnet would not hear the broadcast at all.
    if (!inSubnet(datagram.senderAddress()))
        return;
    const QHostAddress to = datagram.destinationAddress();
    if (!to.isNull() && to != m_config.ip && to.toIPv4Address() != 0xffffffffu
        && to.toIPv4Address() != (m_config.ip.toIPv4Address() | 0xffu))
        return;
    const bool valid = datagram.data() == DiscoveryDatagram::request();
    const bool answer = valid && !m_faults.gone && !unresponsive();
    m_record->add(id(), QStringLiteral("discovery"),
        { { QStringLiteral("from"), peerText(datagram.senderAddress(), quint16(datagram.senderPort())) },
            { QStringLiteral("to"), to.toString() }, { QStringLiteral("size"), datagram.data().size() },
            { QStringLiteral("valid"), valid }, { QStringLiteral("answered"), answer } });
    if (!answer)
        return;
    const QByteArray reply = DiscoveryDatagram::reply(m_config);
    const QHostAddress sender = datagram.senderAddress();
    const quint16 port = quint16(datagram.senderPort());
    auto send = [this, reply, sender, port] {
        if (m_udp && !unresponsive())
            m_udp->writeDatagram(reply, sender, port);
    };
    if (m_faults.slowMs > 0)
        QTimer::singleShot(m_faults.slowMs, this, send);
    else
        send();
}

bool SimUnit::setFault(const QString &name, const QJsonValue &value, QString *error)
{
    auto flag = [&value, error](bool *field) {
        if (!value.isBool() && !value.isUndefined()) {
            *error = QStringLiteral("value is true or false");
            return false;
        }
        *field = value.toBool(true);
        return true;
    };
    if (name == QLatin1String("silent")) {
        const bool was = m_faults.silent;
        if (!flag(&m_faults.silent))
            return false;
        if (was && !m_faults.silent && !m_rebootTimer.isActive())
            abortConnections();
    } else if (name == QLatin1String("slow")) {
        const int ms = value.toInt(-1);
        if (!value.isDouble() || ms < 0 || ms > 600000) {
            *error = QStringLiteral("slow: milliseconds, 0 to 600000");
            return false;
        }
        m_faults.slowMs = ms;
    } else if (name == QLatin1String("wrongModel")) {
        if (value.isBool() || value.isUndefined())
            m_faults.wrongModel = value.toBool(true) ? QStringLiteral("XY100") : QString();
        else if (value.isString())
            m_faults.wrongModel = value.toString();
        else {
            *error = QStringLiteral("wrongModel: a model text, true or false");
            return false;
        }
    } else if (name == QLatin1String("oldFirmware")) {
        return flag(&m_faults.oldFirmware);
    } else if (name == QLatin1String("httpError")) {
        const int status = value.toInt(-1);
        if (!value.isDouble() || (status != 0 && (status < 300 || status > 599))) {
            *error = QStringLiteral("httpError: a status 300 to 599, or 0 for off");
            return false;
        }
        m_faults.httpError = status;
    } else if (name == QLatin1String("wsDrop")) {
        if (!flag(&m_faults.wsDrop))
            return false;
        if (m_faults.wsDrop)
            dropLinks();
    } else if (name == QLatin1String("gone")) {
        return flag(&m_faults.gone);
    } else if (name == QLatin1String("hostile")) {
        if (!value.isString() && !value.isNull() && !(value.isBool() && !value.toBool())) {
            *error = QStringLiteral("hostile: a mode name, or \"\" or false for off");
            return false;
        }
        Faults set = m_faults;
        if (!parseHostile(value.isString() ? value.toString() : QString(), &set, error))
            return false;
        m_faults = set;
        endStreams();
    } else if (name == QLatin1String("unpaced")) {
        return flag(&m_faults.unpaced);
    } else if (name == QLatin1String("reboot")) {
        const int seconds = value.isUndefined() ? m_config.rebootSeconds : value.toInt(-1);
        if (seconds < 0 || seconds > 3600 || (!value.isDouble() && !value.isUndefined())) {
            *error = QStringLiteral("reboot: seconds, 0 to 3600 (0 ends a reboot)");
            return false;
        }
        if (seconds == 0) {
            if (m_rebootTimer.isActive()) {
                m_rebootTimer.stop();
                abortConnections();
            }
        } else {
            startReboot(seconds);
        }
    } else {
        *error = QStringLiteral("unknown fault: ") + name;
        return false;
    }
    return true;
}

void SimUnit::startReboot(int seconds)
{
    m_record->add(id(), QStringLiteral("reboot"), { { QStringLiteral("seconds"), seconds } });
    dropLinks();
    abortConnections();
    m_rebootTimer.start(seconds * 1000);
}

bool SimUnit::parseHostile(const QString &text, Faults *f, QString *error)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    const QString mode = colon < 0 ? text : text.left(colon);
    const QString option = colon < 0 ? QString() : text.mid(colon + 1);
    auto size = [&](qint64 fallback, qint64 max) {
        if (colon < 0)
            return fallback;
        bool ok = false;
        const qint64 n = option.toLongLong(&ok);
        return ok && n > 0 && n <= max ? n : -1;
    };
    f->hostileOption.clear();
    f->hostileSize = 0;
    if (mode.isEmpty()) {
        f->hostileMode = Hostile::Off;
    } else if (mode == QLatin1String("endlessModel") || mode == QLatin1String("endlessPost")) {
        f->hostileMode = mode == QLatin1String("endlessModel") ? Hostile::EndlessModel : Hostile::EndlessPost;
        if (colon >= 0 && option != QLatin1String("chunked") && option != QLatin1String("close")) {
            *error = mode + QStringLiteral(": the body is chunked (default) or close-delimited (:close)");
            return false;
        }
        f->hostileOption = option;
    } else if (mode == QLatin1String("hugeModel")) {
        f->hostileMode = Hostile::HugeModel;
        f->hostileSize = size(DefaultHugeModel, MaxHugeModel);
        if (f->hostileSize < 0) {
            *error = QStringLiteral("hugeModel: the body's size in bytes, 1 to 2^40");
            return false;
        }
    } else if (mode == QLatin1String("endlessWsMessage")) {
        f->hostileMode = Hostile::EndlessWsMessage;
        f->hostileSize = size(DefaultHostileFrame, MaxHostileFrame);
        if (f->hostileSize < 0) {
            *error = QStringLiteral("endlessWsMessage: the frames' payload in bytes, 1 to 16 MiB");
            return false;
        }
    } else if (mode == QLatin1String("hugeWsFrame")) {
        f->hostileMode = Hostile::HugeWsFrame;
        f->hostileSize = size(DefaultHugeFrame, MaxHugeModel);
        if (f->hostileSize < 0) {
            *error = QStringLiteral("hugeWsFrame: the frame's payload in bytes, 1 to 2^40");
            return false;
        }
    } else if (mode == QLatin1String("nulModel")) {
        f->hostileMode = Hostile::NulModel;
        if (colon >= 0 && option != QLatin1String("padded")) {
            *error = QStringLiteral("nulModel: NULs in the name (default) or after it (:padded)");
            return false;
        }
        f->hostileOption = option;
    } else if (mode == QLatin1String("endlessHeaders") || mode == QLatin1String("endlessHeaderLine")
        || mode == QLatin1String("endlessChunkSize")) {
        f->hostileMode = mode == QLatin1String("endlessHeaders") ? Hostile::EndlessHeaders
            : mode == QLatin1String("endlessHeaderLine")         ? Hostile::EndlessHeaderLine
                                                                 : Hostile::EndlessChunkSize;
        if (colon >= 0 && option != QLatin1String("model") && option != QLatin1String("post")) {
            *error = mode + QStringLiteral(": to /model and the POST (default), or only :model or :post");
            return false;
        }
        f->hostileOption = option;
    } else if (mode == QLatin1String("statedModel")) {
        f->hostileMode = Hostile::StatedModel;
        f->hostileSize = size(DefaultHugeModel, MaxHugeModel);
        if (f->hostileSize < 0) {
            *error = QStringLiteral("statedModel: the stated length in bytes, 1 to 2^40");
            return false;
        }
    } else {
        *error = QStringLiteral("unknown hostile mode: ") + mode;
        return false;
    }
    f->hostile = text;
    return true;
}

void SimUnit::endStreams()
{
    const QList<HostileStream *> streams = m_streams;
    for (HostileStream *stream : streams)
        stream->stop();
}

HostileStream *SimUnit::startStream(QTcpSocket *s, const QByteArray &head, HostileStream::Framing framing,
    const QByteArray &bodyStart, qint64 bodyBytes, int chunkBytes, const QByteArray &fillerPattern)
{
    auto *stream = new HostileStream(
        s, head, framing, bodyStart, bodyBytes, chunkBytes, fillerPattern, !m_faults.unpaced);
    m_streams.append(stream);
    const QString mode = m_faults.hostile;
    connect(stream, &HostileStream::ended, this, [this, stream, mode](qint64 sent, const QString &why) {
        m_streams.removeAll(stream);
        m_record->add(id(), QStringLiteral("stream"),
            { { QStringLiteral("mode"), mode }, { QStringLiteral("bytes"), double(sent) },
                { QStringLiteral("end"), why } });
    });
    connect(stream, &QObject::destroyed, this, [this, stream] { m_streams.removeAll(stream); });
    return stream;
}

void SimUnit::clearFaults()
{
    const bool wasHanging = unresponsive();
    m_faults = Faults();
    m_rebootTimer.stop();
    endStreams();
    if (wasHanging)
        abortConnections();
}

int SimUnit::sendText(const QString &text)
{
    for (QWebSocket *w : qAsConst(m_links))
        w->sendTextMessage(text);
    return m_links.size();
}

QJsonObject SimUnit::state() const
{
    QJsonObject o = m_config.toJson();
    o.insert(QStringLiteral("faults"),
        QJsonObject { { QStringLiteral("silent"), m_faults.silent },
            { QStringLiteral("slow"), m_faults.slowMs },
            { QStringLiteral("wrongModel"), m_faults.wrongModel },
            { QStringLiteral("oldFirmware"), m_faults.oldFirmware },
            { QStringLiteral("httpError"), m_faults.httpError },
            { QStringLiteral("wsDrop"), m_faults.wsDrop }, { QStringLiteral("gone"), m_faults.gone },
            { QStringLiteral("hostile"), m_faults.hostile },
            { QStringLiteral("rebooting"), m_rebootTimer.isActive() } });
    o.insert(QStringLiteral("streams"), m_streams.size());
    o.insert(QStringLiteral("httpConnections"), m_connections.size());
    o.insert(QStringLiteral("webSockets"), m_links.size());
    o.insert(QStringLiteral("heldSockets"),
        findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly).size()
            + (m_tcp ? m_tcp->findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly).size() : 0));
    return o;
}

void SimUnit::onNewConnection()
{
    while (m_tcp && m_tcp->hasPendingConnections()) {
        QTcpSocket *s = m_tcp->nextPendingConnection();
        // Bounds what a client can make the unit hold; a full buffer just stops reading.
        s->setReadBufferSize(HttpRequest::MaxHead + HttpRequest::MaxBody + 4096);
        m_connections.insert(s);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            m_connections.remove(s);
            s->deleteLater();
        });
        if (s->bytesAvailable())
            onReadyRead(s);
    }
}

void SimUnit::onReadyRead(QTcpSocket *s)
{
    // A silent or rebooting unit accepts the connection and leaves it hanging.
    if (unresponsive() || s->property(ClosingProperty).toBool())
        return;
    while (s->bytesAvailable() > 0 && s->state() == QAbstractSocket::ConnectedState
        && !s->property(ClosingProperty).toBool()) {
        const QByteArray data = s->peek(s->bytesAvailable());
        HttpRequest request;
        int headLength = 0;
        switch (HttpRequest::parseHead(data, &request, &headLength)) {
        case HttpRequest::Parse::Incomplete:
            return;
        case HttpRequest::Parse::Bad:
            refuse(s, 400);
            return;
        case HttpRequest::Parse::HeadTooLarge:
            refuse(s, 431);
            return;
        case HttpRequest::Parse::BodyTooLarge:
            refuse(s, 413);
            return;
        case HttpRequest::Parse::Done:
            break;
        }
        if (request.isWebSocketUpgrade() && request.path == WebSocketPath && request.method == "GET") {
            // The handshake bytes stay in the socket for the WebSocket server to read.
            upgrade(s, request, headLength);
            return;
        }
        if (data.size() < headLength + request.contentLength)
            return; // body still coming
        s->read(headLength);
        request.body = s->read(request.contentLength);
        handleRequest(s, request);
    }
}

void SimUnit::refuse(QTcpSocket *s, int status)
{
    m_record->add(id(), QStringLiteral("httpBad"),
        { { QStringLiteral("status"), status },
            { QStringLiteral("peer"), peerText(s->peerAddress(), s->peerPort()) } });
    s->setProperty(ClosingProperty, true);
    respond(s, status, "text/plain; charset=utf-8", reasonPhrase(status) + '\n', false);
}

void SimUnit::respond(QTcpSocket *s, int status, const QByteArray &type, const QByteArray &body,
    bool keepAlive, const QByteArray &extraHeaders)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Server: rd210-httpd\r\n";
    if (!type.isEmpty())
        out += "Content-Type: " + type + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += extraHeaders;
    out += "\r\n";
    out += body;
    if (!keepAlive)
        s->setProperty(ClosingProperty, true);
    auto send = [this, s, out, keepAlive] {
        if (unresponsive())
            return;
        s->write(out);
        if (!keepAlive)
            s->disconnectFromHost();
    };
    if (m_faults.slowMs > 0)
        QTimer::singleShot(m_faults.slowMs, s, send);
    else
        send();
}

void SimUnit::upgrade(QTcpSocket *s, const HttpRequest &request, int headLength)
{
    if (m_faults.wsDrop) {
        m_record->add(id(), QStringLiteral("wsRefused"),
            { { QStringLiteral("peer"), peerText(s->peerAddress(), s->peerPort()) } });
        s->setProperty(ClosingProperty, true);
        respond(s, 503, "text/plain; charset=utf-8", "WebSocket service unavailable\n", false);
        return;
    }
    if (m_faults.hostileMode == Hostile::EndlessWsMessage || m_faults.hostileMode == Hostile::HugeWsFrame) {
        upgradeToEndlessMessage(s, request, headLength);
        return;
    }
    s->disconnect(this);
    m_connections.remove(s);
    s->setReadBufferSize(0);
    // The WebSocket keeps using this socket; it must outlive the link, and the server.
    s->setParent(this);
    m_handshaking.append(s);
    connect(s, &QTcpSocket::disconnected, this, [this, s] {
        if (m_handshaking.removeAll(s))
            s->deleteLater();
    });
    auto hand = [this, s] {
        if (m_wsServer && !unresponsive())
            m_wsServer->handleConnection(s);
        else
            s->abort();
    };
    if (m_faults.slowMs > 0)
        QTimer::singleShot(m_faults.slowMs, s, hand);
    else
        hand();
}

// The WebSocket server can only send whole messages, so this link is made and written here.
void SimUnit::upgradeToEndlessMessage(QTcpSocket *s, const HttpRequest &request, int headLength)
{
    const QByteArray key = request.header("Sec-WebSocket-Key").trimmed();
    if (key.isEmpty()) {
        refuse(s, 400);
        return;
    }
    QObject::disconnect(s, &QTcpSocket::readyRead, this, nullptr);
    s->setProperty(ClosingProperty, true);
    s->read(headLength);
    const QByteArray accept
        = QCryptographicHash::hash(key + WebSocketGuid, QCryptographicHash::Sha1).toBase64();
    const QByteArray head
        = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Accept: "
        + accept + "\r\n\r\n";
    m_record->add(id(), QStringLiteral("wsOpen"),
        { { QStringLiteral("path"), QString::fromLatin1(request.path) },
            { QStringLiteral("origin"), QString::fromUtf8(request.header("Origin")) },
            { QStringLiteral("peer"), peerText(s->peerAddress(), s->peerPort()) } });
    // One frame of the size set, written in pieces; or endless frames of the size set.
    const bool oneFrame = m_faults.hostileMode == Hostile::HugeWsFrame;
    HostileStream *stream = startStream(s, head,
        oneFrame ? HostileStream::Framing::WebSocketOneFrame : HostileStream::Framing::WebSocketText, {},
        oneFrame ? m_faults.hostileSize : HostileStream::Endless,
        oneFrame ? DefaultHostileFrame : int(m_faults.hostileSize));
    connect(stream, &HostileStream::ended, this, [this, stream](qint64, const QString &why) {
        m_record->add(id(), QStringLiteral("wsClose"),
            { { QStringLiteral("reason"),
                  why == QLatin1String("off") ? QStringLiteral("dropped") : QStringLiteral("closed") },
                { QStringLiteral("code"), stream->closeCode() } });
    });
}

// A status line, and then a head that never ends: header lines without end, one header
// line without end, or after the head a chunk-size line without end. Or a whole head
// whose length is never kept to.
bool SimUnit::startEndlessHead(QTcpSocket *s, const HttpRequest &r)
{
    const Hostile mode = m_faults.hostileMode;
    if (mode == Hostile::StatedModel && r.method == "GET" && r.path == "/model") {
        s->setProperty(ClosingProperty, true);
        s->write("HTTP/1.1 200 OK\r\nServer: rd210-httpd\r\nContent-Type: text/plain; charset=utf-8\r\n"
                 "Content-Length: "
            + QByteArray::number(m_faults.hostileSize) + "\r\n\r\n");
        return true; // and the body never comes
    }
    if (mode != Hostile::EndlessHeaders && mode != Hostile::EndlessHeaderLine
        && mode != Hostile::EndlessChunkSize)
        return false;
    const bool model
        = r.method == "GET" && r.path == "/model" && m_faults.hostileOption != QLatin1String("post");
    const bool probe = r.method == "POST" && (r.path == "/" || r.path == "/index.html")
        && m_faults.hostileOption != QLatin1String("model");
    if (!model && !probe)
        return false;
    QByteArray head = "HTTP/1.1 200 OK\r\nServer: rd210-httpd\r\n";
    QByteArray filler;
    switch (mode) {
    case Hostile::EndlessHeaders:
        filler = "X-Filler: " + QByteArray(52, 'x') + "\r\n"; // 64 bytes a line
        break;
    case Hostile::EndlessHeaderLine:
        head += "X-Filler: ";
        filler = "x";
        break;
    default:
        head += "Transfer-Encoding: chunked\r\n\r\n";
        filler = "0";
        break;
    }
    s->setProperty(ClosingProperty, true);
    startStream(s, head, HostileStream::Framing::Plain, {}, HostileStream::Endless, StreamChunk, filler);
    return true;
}

bool SimUnit::startHostile(QTcpSocket *s, const HttpRequest &r)
{
    if (startEndlessHead(s, r))
        return true;
    const Hostile mode = m_faults.hostileMode;
    const bool model = r.method == "GET" && r.path == "/model"
        && (mode == Hostile::EndlessModel || mode == Hostile::HugeModel);
    const bool probe
        = r.method == "POST" && (r.path == "/" || r.path == "/index.html") && mode == Hostile::EndlessPost;
    if (!model && !probe)
        return false;
    QByteArray head = "HTTP/1.1 200 OK\r\nServer: rd210-httpd\r\n";
    head += model ? "Content-Type: text/plain; charset=utf-8\r\n"
                  : "Content-Type: text/html; charset=utf-8\r\n";
    head += "Cache-Control: no-store\r\nConnection: close\r\n";
    HostileStream::Framing framing = HostileStream::Framing::Plain;
    qint64 bytes = HostileStream::Endless;
    if (mode == Hostile::HugeModel) {
        bytes = m_faults.hostileSize;
        head += "Content-Length: " + QByteArray::number(bytes) + "\r\n";
    } else if (m_faults.hostileOption != QLatin1String("close")) {
        framing = HostileStream::Framing::HttpChunked;
        head += "Transfer-Encoding: chunked\r\n";
    }
    head += "\r\n";
    // A good answer first, so that a client judging what it read so far would take it.
    const QByteArray start = model ? modelAnswer() : QByteArray("<html><body>OK");
    s->setProperty(ClosingProperty, true);
    startStream(s, head, framing, start, bytes, StreamChunk);
    return true;
}

void SimUnit::onWebSocket()
{
    while (m_wsServer && m_wsServer->hasPendingConnections()) {
        QWebSocket *w = m_wsServer->nextPendingConnection();
        w->setMaxAllowedIncomingMessageSize(1024 * 1024);
        for (QTcpSocket *s : qAsConst(m_handshaking)) {
            if (s->peerAddress() == w->peerAddress() && s->peerPort() == w->peerPort()) {
                m_handshaking.removeAll(s);
                connect(w, &QObject::destroyed, s, &QObject::deleteLater);
                break;
            }
        }
        m_links.append(w);
        m_record->add(id(), QStringLiteral("wsOpen"),
            { { QStringLiteral("path"), w->requestUrl().path() }, { QStringLiteral("origin"), w->origin() },
                { QStringLiteral("peer"), peerText(w->peerAddress(), w->peerPort()) } });
        connect(w, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            m_record->add(id(), QStringLiteral("ws"), { { QStringLiteral("text"), text } });
        });
        connect(w, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &data) {
            m_record->add(id(), QStringLiteral("wsBinary"), { { QStringLiteral("size"), data.size() } });
        });
        connect(w, &QWebSocket::disconnected, this, [this, w] {
            m_links.removeAll(w);
            m_record->add(id(), QStringLiteral("wsClose"),
                { { QStringLiteral("reason"), QStringLiteral("closed") },
                    { QStringLiteral("code"), int(w->closeCode()) } });
            w->deleteLater();
        });
        w->sendTextMessage(QLatin1String(Greeting));
    }
}

QByteArray SimUnit::modelAnswer() const
{
    // Never the word for the hardware address here: the client takes such a body for the other answer.
    const QByteArray name
        = (!m_faults.wrongModel.isEmpty() ? m_faults.wrongModel
                                          : (m_config.sysName.isEmpty() ? m_config.model : m_config.sysName))
              .toUtf8();
    const QByteArray version = m_config.firmwareVersion.toUtf8();
    if (m_faults.hostileMode != Hostile::NulModel)
        return "sys_name=\"" + name + "\"\nsys_version=\"" + version + "\"\n";
    const QByteArray nul(1, '\0');
    if (m_faults.hostileOption == QLatin1String("padded")) {
        // Whole lines, each in a NUL-padded field, as a C server's fixed buffers would send them.
        return "sys_name=\"" + name + "\"" + QByteArray(64, '\0') + "\nsys_version=\"" + version + "\"\n"
            + QByteArray(512, '\0');
    }
    // NULs before the line, inside the name (after its second character) and after it.
    return nul + nul + "sys_name=\"" + name.left(2) + nul + name.mid(2) + "\"" + nul + "sys_version=\""
        + version + "\"" + nul + "\n";
}

QByteArray SimUnit::page(const QString &resource) const
{
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = f.readAll();
    if (resource.endsWith(QLatin1String(".html"))) {
        text.replace("{{product}}", htmlEscaped(m_config.product));
        text.replace("{{model}}", htmlEscaped(m_config.model));
        text.replace("{{ip}}", htmlEscaped(m_config.ip.toString()));
        text.replace("{{mac}}", htmlEscaped(m_config.macText()));
        text.replace("{{version}}", htmlEscaped(m_config.firmwareVersion));
    }
    return text;
}

static QByteArray contentType(const QByteArray &path)
{
    if (path.endsWith(".html") || path == "/")
        return "text/html; charset=utf-8";
    if (path.endsWith(".js"))
        return "application/javascript; charset=utf-8";
    if (path.endsWith(".css"))
        return "text/css; charset=utf-8";
    if (path.endsWith(".svg"))
        return "image/svg+xml";
    return "application/octet-stream";
}

void SimUnit::recordPageLog(const QByteArray &body, int *status)
{
    QJsonParseError err {};
    const QJsonObject o = QJsonDocument::fromJson(body, &err).object();
    const QString type = o.value(QLatin1String("type")).toString();
    if (err.error != QJsonParseError::NoError
        || (type != QLatin1String("bridge") && type != QLatin1String("event")
            && type != QLatin1String("page"))) {
        *status = 400;
        return;
    }
    QJsonObject entry = o;
    entry.remove(QStringLiteral("type"));
    m_record->add(id(), type, entry);
    *status = 204;
}

void SimUnit::handleRequest(QTcpSocket *s, const HttpRequest &r)
{
    const bool keep = r.keepAlive();
    QJsonObject headers;
    for (const auto &h : r.headers) {
        const QString name = QString::fromLatin1(h.first);
        const QString value = QString::fromUtf8(h.second);
        const QString before = headers.value(name).toString();
        headers.insert(name, before.isEmpty() ? value : before + QStringLiteral(", ") + value);
    }
    QJsonObject entry { { QStringLiteral("method"), QString::fromLatin1(r.method) },
        { QStringLiteral("target"), QString::fromLatin1(r.target) },
        { QStringLiteral("path"), QString::fromLatin1(r.path) },
        { QStringLiteral("query"), QString::fromLatin1(r.query) },
        { QStringLiteral("version"), QString::fromLatin1(r.version) }, { QStringLiteral("headers"), headers },
        { QStringLiteral("body"), QString::fromUtf8(r.body.left(4096)) },
        { QStringLiteral("peer"), peerText(s->peerAddress(), s->peerPort()) } };
    QString account;
    QString password;
    bool authGiven = false;
    const QByteArray auth = r.header("Authorization");
    if (auth.startsWith("Basic ")) {
        const QByteArray pair = QByteArray::fromBase64(auth.mid(6).trimmed());
        const int colon = pair.indexOf(':');
        if (colon >= 0) {
            authGiven = true;
            account = QString::fromUtf8(pair.left(colon));
            password = QString::fromUtf8(pair.mid(colon + 1));
            entry.insert(QStringLiteral("auth"),
                QJsonObject {
                    { QStringLiteral("account"), account }, { QStringLiteral("password"), password } });
        }
    }

    if (!m_faults.httpError && startHostile(s, r)) {
        entry.insert(QStringLiteral("status"), 200);
        m_record->add(id(), QStringLiteral("http"), entry);
        return;
    }

    int status = 200;
    QByteArray type = "text/plain; charset=utf-8";
    QByteArray body;
    QByteArray extra;
    bool reboot = false;
    const bool get = r.method == "GET";
    const bool post = r.method == "POST";
    const QByteArray &path = r.path;
    auto methodNotAllowed = [&](const QByteArray &allow) {
        status = 405;
        body = "Method Not Allowed\n";
        extra = "Allow: " + allow + "\r\n";
    };

    if (m_faults.httpError) {
        status = m_faults.httpError;
        type = "text/html; charset=utf-8";
        body = "<html><body><h1>" + QByteArray::number(status) + ' ' + reasonPhrase(status)
            + "</h1></body></html>\n";
    } else if (path == "/" || path == "/index.html") {
        if (get) {
            type = contentType(".html");
            body = page(QStringLiteral(":/www/index.html"));
        } else if (post) {
            // The program's liveness probe; any answer will do.
            type = "text/html; charset=utf-8";
            body = "<html><body>OK</body></html>\n";
        } else {
            methodNotAllowed("GET, POST");
        }
    } else if (path == "/model") {
        if (get)
            body = modelAnswer();
        else
            methodNotAllowed("GET");
    } else if (path == "/res/js/system.webapp.js") {
        if (get) {
            const bool old = m_config.oldFirmware || m_faults.oldFirmware;
            type = contentType(path);
            body = page(old ? QStringLiteral(":/old/system.webapp.js")
                            : QStringLiteral(":/www/res/js/system.webapp.js"));
        } else {
            methodNotAllowed("GET");
        }
    } else if (path == "/cgi-bin") {
        const QUrlQuery query(QString::fromLatin1(r.query));
        const QString what = query.queryItemValue(QStringLiteral("GetString"));
        if (!get) {
            methodNotAllowed("GET");
        } else if (!authGiven || account != m_config.account || password != m_config.password) {
            status = 401;
            body = "Unauthorized\n";
            extra = "WWW-Authenticate: Basic realm=\"RD210\"\r\n";
        } else if (what == QLatin1String("net_mac")) {
            body = "net_mac=\"" + m_config.macText().toUtf8() + "\"\n";
        } else if (what == QLatin1String("sys_name")) {
            body = "sys_name=\"" + m_config.model.toUtf8() + "\"\n";
        } else {
            status = 404;
            body = "Not Found\n";
        }
    } else if (path == "/cgi-bin/login") {
        if (post) {
            const QJsonObject o = QJsonDocument::fromJson(r.body).object();
            const QString a = o.value(QLatin1String("account")).toString();
            const bool ok
                = a == m_config.account && o.value(QLatin1String("password")).toString() == m_config.password;
            m_record->add(id(), QStringLiteral("login"),
                { { QStringLiteral("account"), a }, { QStringLiteral("ok"), ok } });
            status = ok ? 200 : 401;
            type = "application/json";
            body = ok ? "{\"result\":\"ok\"}\n" : "{\"result\":\"fail\"}\n";
        } else {
            methodNotAllowed("POST");
        }
    } else if (path == "/cgi-bin/pagelog") {
        if (post)
            recordPageLog(r.body, &status);
        else
            methodNotAllowed("POST");
    } else if (path == "/cgi-bin/reboot") {
        if (post) {
            type = "application/json";
            body = "{\"result\":\"ok\"}\n";
            reboot = m_config.rebootSeconds > 0;
        } else {
            methodNotAllowed("POST");
        }
    } else if (path == "/DownloadFile.aspx") {
        // Stands in for the download site that the unit's pages link to.
        if (get) {
            type = contentType(".html");
            body = page(QStringLiteral(":/www/download.html"));
        } else {
            methodNotAllowed("GET");
        }
    } else if (path.startsWith("/download/") && path.size() > 10 && !path.contains("..")
        && !path.mid(10).contains('/')) {
        if (get) {
            const QByteArray name = path.mid(10);
            type = "application/octet-stream";
            body = "rd210 file " + name + '\n';
            extra = "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
        } else {
            methodNotAllowed("GET");
        }
    } else if (get && path.startsWith("/res/") && !path.contains("..")
        && QFile::exists(QStringLiteral(":/www") + QString::fromLatin1(path))) {
        type = contentType(path);
        body = page(QStringLiteral(":/www") + QString::fromLatin1(path));
    } else {
        status = 404;
        type = "text/html; charset=utf-8";
        body = "<html><body><h1>404 Not Found</h1></body></html>\n";
    }

    entry.insert(QStringLiteral("status"), status);
    m_record->add(id(), QStringLiteral("http"), entry);
    respond(s, status, status == 204 ? QByteArray() : type, body, keep, extra);
    if (reboot) {
        // Let the answer leave before the unit goes away.
        const int seconds = m_config.rebootSeconds;
        QTimer::singleShot(200 + m_faults.slowMs, this, [this, seconds] { startReboot(seconds); });
    }
}

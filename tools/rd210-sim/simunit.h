#pragma once

#include "hostilestream.h"
#include "linklayer.h"
#include "unitconfig.h"

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

class HttpRequest;
class QNetworkDatagram;
class QTcpServer;
class QTcpSocket;
class QUdpSocket;
class QWebSocket;
class QWebSocketServer;
class SimRecord;

// One simulated RD210 (or other product) at its own lab address, on the link
// device of its own link MAC: the discovery responder, the web server on port 80
// with the unit's pages, and the hotkey WebSocket on the same port.
class SimUnit : public QObject
{
    Q_OBJECT
public:
    SimUnit(const UnitConfig &config, SimRecord *record, LinkLayer *linkLayer, QObject *parent = nullptr);
    ~SimUnit() override;

    bool start(QString *error);
    bool moveTo(const QHostAddress &ip, QString *error);
    // A datagram heard on the shared port-8000 socket (broadcasts).
    void handleShared(const QNetworkDatagram &datagram);
    bool setFault(const QString &name, const QJsonValue &value, QString *error);
    void clearFaults();
    int sendText(const QString &text);

    QString id() const { return m_config.id; }
    QHostAddress address() const { return m_config.ip; }
    QJsonObject state() const;

private:
    // Answers meant to exhaust a client: see the hostile fault in README.md.
    enum class Hostile {
        Off,
        EndlessModel,
        HugeModel,
        EndlessPost,
        EndlessWsMessage,
        HugeWsFrame,
        NulModel,
        EndlessHeaders, // header lines without end
        EndlessHeaderLine, // one header line without end
        EndlessChunkSize, // a chunk-size line without end
        StatedModel, // a length stated, and then nothing
    };
    struct Faults
    {
        bool silent = false;
        int slowMs = 0;
        QString wrongModel;
        bool oldFirmware = false;
        int httpError = 0;
        bool wsDrop = false;
        bool gone = false;
        QString hostile; // the mode as set, with its option; empty when off
        Hostile hostileMode = Hostile::Off;
        QString hostileOption; // close, padded
        qint64 hostileSize = 0; // hugeModel's body, endlessWsMessage's frames, hugeWsFrame's frame, in bytes
        bool unpaced = false; // streams as fast as the client reads
    };
    static bool parseHostile(const QString &text, Faults *faults, QString *error);

    bool serve(QString *error);
    void handleDiscovery(const QNetworkDatagram &datagram);
    bool inSubnet(const QHostAddress &peer) const;
    bool unresponsive() const;
    void stopServing();
    void dropLinks();
    void abortConnections();
    void startReboot(int seconds);

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void handleRequest(QTcpSocket *socket, const HttpRequest &request);
    void refuse(QTcpSocket *socket, int status);
    void respond(QTcpSocket *socket, int status, const QByteArray &type, const QByteArray &body,
        bool keepAlive, const QByteArray &extraHeaders = {});
    void upgrade(QTcpSocket *socket, const HttpRequest &request, int headLength);
    void upgradeToEndlessMessage(QTcpSocket *socket, const HttpRequest &request, int headLength);
    bool startHostile(QTcpSocket *socket, const HttpRequest &request);
    HostileStream *startStream(QTcpSocket *socket, const QByteArray &head, HostileStream::Framing framing,
        const QByteArray &bodyStart, qint64 bodyBytes, int chunkBytes, const QByteArray &fillerPattern = {});
    bool startEndlessHead(QTcpSocket *socket, const HttpRequest &request);
    void endStreams();
    QByteArray modelAnswer() const;
    void onWebSocket();
    void recordPageLog(const QByteArray &body, int *status);
    QByteArray page(const QString &resource) const;

    UnitConfig m_config;
    SimRecord *m_record = nullptr;
    LinkLayer *m_linkLayer = nullptr;
    LinkLayer::Place m_place;
    QUdpSocket *m_udp = nullptr;
    QTcpServer *m_tcp = nullptr;
    QWebSocketServer *m_wsServer = nullptr;
    QSet<QTcpSocket *> m_connections;
    QList<QWebSocket *> m_links;
    QList<QTcpSocket *> m_handshaking; // handed to the WebSocket server, owned here
    QList<HostileStream *> m_streams; // each a child of its socket
    QTimer m_rebootTimer;
    Faults m_faults;
};

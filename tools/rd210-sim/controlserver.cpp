#include "controlserver.h"

#include "simulator.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>

ControlServer::ControlServer(Simulator *simulator, QObject *parent)
    : QObject(parent)
    , m_simulator(simulator)
    , m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] { onReadyRead(s); });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

bool ControlServer::listen(const QString &path, QString *error)
{
    QLocalServer::removeServer(path);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        *error = QStringLiteral("control %1: %2").arg(path, m_server->errorString());
        return false;
    }
    return true;
}

void ControlServer::onReadyRead(QLocalSocket *s)
{
    while (s->canReadLine()) {
        const QByteArray line = s->readLine(MaxLine).trimmed();
        if (line.isEmpty())
            continue;
        QJsonParseError err {};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
        QJsonObject reply;
        if (err.error != QJsonParseError::NoError || !doc.isObject())
            reply = { { QStringLiteral("ok"), false },
                { QStringLiteral("error"), QStringLiteral("not a JSON object") } };
        else
            reply = m_simulator->handleCommand(doc.object());
        s->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
        s->flush();
    }
    if (s->bytesAvailable() > MaxLine) {
        s->write("{\"ok\":false,\"error\":\"line too long\"}\n");
        s->disconnectFromServer();
    }
}

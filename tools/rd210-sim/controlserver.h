#pragma once

#include <QObject>

class QLocalServer;
class QLocalSocket;
class Simulator;

// JSON lines over a filesystem unix socket: one command object per line in,
// one reply object per line out.
class ControlServer : public QObject
{
    Q_OBJECT
public:
    ControlServer(Simulator *simulator, QObject *parent = nullptr);
    bool listen(const QString &path, QString *error);

private:
    void onReadyRead(QLocalSocket *socket);

    static constexpr int MaxLine = 1024 * 1024;
    Simulator *m_simulator = nullptr;
    QLocalServer *m_server = nullptr;
};

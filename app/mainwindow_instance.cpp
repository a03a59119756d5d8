// Single instance: the local-server probe, the server, and bringing the
// window forward when a second start knocks.
#include "mainwindow.h"

#include "utilitysearch.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace {
const QString kInstanceId = QStringLiteral("98485c24-bc94-11ec-8422-0242ac120002");
// Local sockets here connect asynchronously; the probe still decides before
// this copy starts its own server.
constexpr int kProbeWaitMs = 500;
}

QString MainWindow::instanceServerName()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/') + kInstanceId;
}

bool MainWindow::checkInstanceRunning()
{
    auto *socket = new QLocalSocket;
    socket->connectToServer(instanceServerName(), QIODevice::ReadWrite);
    bool running = socket->isOpen();
    if (running && socket->state() == QLocalSocket::ConnectingState)
        running = socket->waitForConnected(kProbeWaitMs);
    socket->close();
    delete socket;
    return running;
}

void MainWindow::startInstanceServer()
{
    if (m_localServer) {
        m_localServer->close();
        m_localServer->deleteLater();
        m_localServer = nullptr;
    }
    m_localServer = new QLocalServer(this);
    // Only this user may knock; the name is already per user.
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = instanceServerName();
    // The cache folder may not exist yet on a fresh account.
    QDir().mkpath(QFileInfo(name).absolutePath());
    bool listening = m_localServer->listen(name);
    if (!listening && m_localServer->serverError() == QAbstractSocket::AddressInUseError) {
        // A file left behind by a copy that crashed: nobody answered the probe.
        QLocalServer::removeServer(name);
        listening = m_localServer->listen(name);
    }
    if (!listening) {
        qDebug().noquote() << QStringLiteral("Unable to start the single instance server error: %1").arg(m_localServer->errorString());
        return;
    }
    connect(m_localServer, SIGNAL(newConnection()), this, SLOT(instanceSocketConnected()));
}

void MainWindow::instanceSocketConnected()
{
    if (QLocalSocket *socket = m_localServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromServer();
    }
    if (isHidden())
        show();
    else
        bringToFront();
    raise();
    activateWindow();
    setWindowState(windowState() | Qt::WindowActive);
}

void MainWindow::initUtilitySearch()
{
    if (!m_utilitySearch)
        m_utilitySearch = UtilitySearch::getInstance();
    m_utilitySearch->startSearch();
    m_utilitySearch->restartSearch();
    QTimer::singleShot(2000, this, [this] { startShowPage(); });
}

// Single instance: the local-server probe, the server, and bringing the
// window forward when a second start knocks.
#include "mainwindow.h"

#include "desktopnotice.h"
#include "startup.h"
#include "utilitysearch.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace {
const QString kInstanceId = QStringLiteral("98485c24-bc94-11ec-8422-0242ac120002");
// How long a start waits for a running copy whose connection queue is full.
constexpr int kProbeWaitMs = 500;

// Wayland lets no program bring its own window forward at another program's
// request (Qt 5 has no activation token to pass).
bool canBringWindowForward()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
}

QString MainWindow::instanceServerName()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/') + kInstanceId;
}

// A copy whose queue stayed full for the whole wait is alive all the same: it
// counts as running, so that this start neither takes its name nor runs
// beside it (its login notice would end the busy copy).
bool MainWindow::checkInstanceRunning()
{
    const Startup::InstanceAnswer answer = Startup::probeInstance(instanceServerName(), kProbeWaitMs);
    m_instanceAnswered = answer == Startup::InstanceAnswer::Answered;
    return answer != Startup::InstanceAnswer::Absent;
}

void MainWindow::startInstanceServer()
{
    if (m_localServer) {
        m_localServer->close();
        m_localServer->deleteLater();
        m_localServer = nullptr;
    }
    m_localServer = new QLocalServer(this);
#ifdef Q_OS_WIN
    // Only this user may knock; the name is already per user.
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
#else
    // No socket options here: with any of them the server binds a temporary
    // name and renames it over ours, which would take the name from a copy
    // that still listens. Access is narrowed after listening instead (until
    // then the umask keeps other users from connecting).
#endif
    const QString name = instanceServerName();
    // The cache folder may not exist yet on a fresh account.
    QDir().mkpath(QFileInfo(name).absolutePath());
    bool listening = m_localServer->listen(name);
    if (!listening && m_localServer->serverError() == QAbstractSocket::AddressInUseError
        && Startup::probeInstance(name, 0) == Startup::InstanceAnswer::Absent) {
        // A file left behind by a copy that died: nobody listens on it.
        QLocalServer::removeServer(name);
        listening = m_localServer->listen(name);
    }
    if (!listening) {
        qDebug().noquote() << QStringLiteral("Unable to start the single instance server error: %1").arg(m_localServer->errorString());
        return;
    }
#ifndef Q_OS_WIN
    QFile::setPermissions(m_localServer->fullServerName(), QFile::ReadOwner | QFile::WriteOwner);
#endif
    connect(m_localServer, SIGNAL(newConnection()), this, SLOT(instanceSocketConnected()));
}

void MainWindow::instanceSocketConnected()
{
    if (QLocalSocket *socket = m_localServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromServer();
    }
    const bool wasShown = !isHidden();
    if (isHidden())
        show();
    else
        bringToFront();
    raise();
    activateWindow();
    setWindowState(windowState() | Qt::WindowActive);
    // A window shown anew comes up in front; one already shown stays where
    // it is, and the user is told why nothing seemed to happen.
    if (wasShown && !canBringWindowForward())
        tellAlreadyRunning();
}

void MainWindow::tellAlreadyRunning()
{
    const QString name = QStringLiteral("RD Control Panel");
    const QString text = tr("%1 is already running.").arg(name);
    if (m_trayIcon && QSystemTrayIcon::supportsMessages()) {
        m_trayIcon->showMessage(name, text, QSystemTrayIcon::Information);
        qDebug() << "Already running: told by the tray";
    } else if (DesktopNotice::show(name, text)) {
        qDebug() << "Already running: told by a desktop notification";
    } else {
        qDebug() << "Already running: neither a tray nor desktop notifications to tell it";
    }
}

void MainWindow::initUtilitySearch(int firstDecisionMs)
{
    if (!m_utilitySearch)
        m_utilitySearch = UtilitySearch::getInstance();
    m_utilitySearch->startSearch();
    m_utilitySearch->restartSearch();
    QTimer::singleShot(firstDecisionMs, this, [this] { startShowPage(); });
}

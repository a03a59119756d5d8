#include "logindstandin.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QtTest>

namespace {
const QString Logind = QStringLiteral("org.freedesktop.login1");
const QString MockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
QString sessionPath(const QString &id)
{
    return QStringLiteral("/org/freedesktop/login1/session/") + id;
}
} // namespace

LogindStandIn::~LogindStandIn()
{
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    stopLogind();
    m_bus.kill();
    m_bus.waitForFinished(5000);
}

QString LogindStandIn::start()
{
    m_bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    if (!m_bus.waitForStarted(5000))
        return QStringLiteral("dbus-daemon did not start");
    QElapsedTimer t;
    t.start();
    while (!m_bus.canReadLine() && t.elapsed() < 10000)
        m_bus.waitForReadyRead(200);
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_address.isEmpty())
        return QStringLiteral("dbus-daemon gave no address");
    m_connectionName = QStringLiteral("logind-stand-in-") + QString::number(quintptr(this));
    if (!bus().isConnected())
        return QStringLiteral("cannot connect to the private bus");

    // The system's python, which has dbusmock (a python of a user's own may not).
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
        ? QStringLiteral("/usr/bin/python3")
        : QStandardPaths::findExecutable(QStringLiteral("python3"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_logind.setProcessEnvironment(env);
    m_logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_logind.start(python,
        { QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
            QStringLiteral("logind") });
    if (!m_logind.waitForStarted(5000))
        return QStringLiteral("python3 -m dbusmock did not start");
    t.restart();
    while (!bus().interface()->isServiceRegistered(Logind) && t.elapsed() < 15000) {
        if (m_logind.waitForFinished(100))
            return QStringLiteral("dbusmock's logind ended (is python3-dbusmock installed?)");
    }
    return bus().interface()->isServiceRegistered(Logind)
        ? QString()
        : QStringLiteral("dbusmock's logind did not appear");
}

QDBusConnection LogindStandIn::bus() const
{
    return QDBusConnection::connectToBus(m_address, m_connectionName);
}

bool LogindStandIn::call(
    const QString &path, const QString &interface, const QString &method, const QVariantList &args)
{
    QDBusMessage m = QDBusMessage::createMethodCall(Logind, path, interface, method);
    m.setArguments(args);
    const QDBusMessage reply = bus().call(m, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qWarning().noquote() << "logind stand-in:" << method << reply.errorMessage();
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool LogindStandIn::addSession(const QString &id, bool active)
{
    return call(QStringLiteral("/org/freedesktop/login1"), MockInterface, QStringLiteral("AddSession"),
        { id, QStringLiteral("seat0"), quint32(1000), QStringLiteral("user"), active });
}

bool LogindStandIn::setLocked(const QString &id, bool locked)
{
    return call(sessionPath(id), QStringLiteral("org.freedesktop.login1.Session"),
        QStringLiteral("SetLockedHint"), { locked });
}

bool LogindStandIn::setActive(const QString &id, bool active)
{
    return call(sessionPath(id), MockInterface, QStringLiteral("UpdateProperties"),
        { QStringLiteral("org.freedesktop.login1.Session"),
            QVariant::fromValue(QVariantMap { { QStringLiteral("Active"), active } }) });
}

void LogindStandIn::stopLogind()
{
    if (m_logind.state() == QProcess::NotRunning)
        return;
    m_logind.terminate();
    if (!m_logind.waitForFinished(5000)) {
        m_logind.kill();
        m_logind.waitForFinished(5000);
    }
}

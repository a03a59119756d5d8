#include "sessionstate.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDebug>
#include <QPointer>

#include <unistd.h>

namespace {

const QString Logind = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString Session = QStringLiteral("org.freedesktop.login1.Session");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
// A bus that does not answer within this leaves the gate closed, never the window waiting.
constexpr int CallTimeoutMs = 5000;

// Calls and hands the reply to done, unless the context went first.
void callLater(const QDBusConnection &bus, const QDBusMessage &call, QObject *context,
    std::function<void(const QDBusMessage &)> done)
{
    QDBusConnection connection(bus);
    auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, CallTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done] {
        watcher->deleteLater();
        done(watcher->reply());
    });
}

QVariant firstValue(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QVariant v = reply.arguments().constFirst();
    if (v.canConvert<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

QDBusMessage getProperty(
    const QString &service, const QString &path, const QString &interface, const QString &name)
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, Properties, QStringLiteral("Get"));
    m << interface << name;
    return m;
}

} // namespace

LogindSessionGate::LogindSessionGate(const QDBusConnection &bus, const QString &sessionId, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_sessionId(sessionId.isEmpty() ? qEnvironmentVariable("XDG_SESSION_ID") : sessionId)
{
    if (!m_bus.isConnected()) {
        qDebug() << "Hook: no system bus; keys from the input devices are not forwarded";
        return;
    }
    m_logindWatch = new QDBusServiceWatcher(Logind, m_bus,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_logindWatch, &QDBusServiceWatcher::serviceUnregistered, this, [this] { forget(); });
    connect(m_logindWatch, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        forget();
        findSession();
    });
    findSession();
}

void LogindSessionGate::findSession()
{
    const int generation = ++m_generation;
    auto found = [this, generation](const QDBusMessage &reply) {
        if (generation != m_generation)
            return;
        const QVariant path = firstValue(reply);
        if (!path.canConvert<QDBusObjectPath>() || path.value<QDBusObjectPath>().path().isEmpty()) {
            qDebug().noquote() << "Hook: logind names no session for us (" + reply.errorMessage().trimmed()
                    + "); keys from the input devices are not forwarded";
            return;
        }
        watchSession(path.value<QDBusObjectPath>().path());
    };
    if (!m_sessionId.isEmpty()) {
        QDBusMessage call
            = QDBusMessage::createMethodCall(Logind, LogindPath, Manager, QStringLiteral("GetSession"));
        call << m_sessionId;
        callLater(m_bus, call, this, found);
        return;
    }
    // Not started from a session's own processes (a user service): the
    // session of this process, else the user's display session, which
    // logind names by its id under the path "auto".
    QDBusMessage byPid
        = QDBusMessage::createMethodCall(Logind, LogindPath, Manager, QStringLiteral("GetSessionByPID"));
    byPid << quint32(getpid());
    callLater(m_bus, byPid, this, [this, generation, found](const QDBusMessage &reply) {
        if (generation != m_generation)
            return;
        if (firstValue(reply).canConvert<QDBusObjectPath>()) {
            found(reply);
            return;
        }
        callLater(m_bus,
            getProperty(Logind, QStringLiteral("/org/freedesktop/login1/session/auto"), Session,
                QStringLiteral("Id")),
            this, [this, generation, found](const QDBusMessage &idReply) {
                if (generation != m_generation)
                    return;
                const QString id = firstValue(idReply).toString();
                if (id.isEmpty()) {
                    found(idReply);
                    return;
                }
                QDBusMessage call = QDBusMessage::createMethodCall(
                    Logind, LogindPath, Manager, QStringLiteral("GetSession"));
                call << id;
                callLater(m_bus, call, this, found);
            });
    });
}

void LogindSessionGate::watchSession(const QString &path)
{
    if (!m_path.isEmpty())
        m_bus.disconnect(Logind, m_path, Properties, QStringLiteral("PropertiesChanged"), this,
            SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    m_path = path;
    m_bus.connect(Logind, m_path, Properties, QStringLiteral("PropertiesChanged"), this,
        SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    readState();
}

// Both properties at once, so the gate never opens on half an answer.
void LogindSessionGate::readState()
{
    const int generation = ++m_generation;
    QDBusMessage call = QDBusMessage::createMethodCall(Logind, m_path, Properties, QStringLiteral("GetAll"));
    call << Session;
    callLater(m_bus, call, this, [this, generation](const QDBusMessage &reply) {
        if (generation != m_generation)
            return;
        const QVariant all = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            ? reply.arguments().constFirst()
            : QVariant();
        const QVariantMap map = qdbus_cast<QVariantMap>(all);
        if (!map.contains(QStringLiteral("Active")) || !map.contains(QStringLiteral("LockedHint"))) {
            qDebug().noquote() << "Hook: the session's state cannot be read ("
                    + reply.errorMessage().trimmed() + "); keys from the input devices are not forwarded";
            setState(false, false, false);
            return;
        }
        setState(true, map.value(QStringLiteral("Active")).toBool(),
            map.value(QStringLiteral("LockedHint")).toBool());
    });
}

void LogindSessionGate::propertiesChanged(
    const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
{
    if (interface != Session || !m_known)
        return;
    const QString active = QStringLiteral("Active");
    const QString locked = QStringLiteral("LockedHint");
    if (invalidated.contains(active) || invalidated.contains(locked)) {
        setState(false, false, false); // closed until the new values are read
        readState();
        return;
    }
    setState(true, changed.contains(active) ? changed.value(active).toBool() : m_active,
        changed.contains(locked) ? changed.value(locked).toBool() : m_locked);
}

void LogindSessionGate::forget()
{
    ++m_generation;
    setState(false, false, false);
}

void LogindSessionGate::setState(bool known, bool active, bool locked)
{
    const bool was = keysAllowed();
    m_known = known;
    m_active = active;
    m_locked = locked;
    if (was != keysAllowed()) {
        qDebug() << "Hook: keys from the input devices" << (keysAllowed() ? "pass" : "stop");
        emit changed();
    }
}

void readSessionLayout(
    const QDBusConnection &bus, QObject *context, std::function<void(const XkbLayoutNames &)> done)
{
    QPointer<QObject> guard(context);
    if (!bus.isConnected()) {
        QMetaObject::invokeMethod(
            context, [done] { done({}); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.locale1"),
        QStringLiteral("/org/freedesktop/locale1"), Properties, QStringLiteral("GetAll"));
    call << QStringLiteral("org.freedesktop.locale1");
    callLater(bus, call, context, [done](const QDBusMessage &reply) {
        const QVariantMap map = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            ? qdbus_cast<QVariantMap>(reply.arguments().constFirst())
            : QVariantMap();
        XkbLayoutNames names;
        names.layout = map.value(QStringLiteral("X11Layout")).toString();
        if (!names.layout.isEmpty()) {
            names.model = map.value(QStringLiteral("X11Model")).toString();
            names.variant = map.value(QStringLiteral("X11Variant")).toString();
            names.options = map.value(QStringLiteral("X11Options")).toString();
        }
        qDebug().noquote() << "Hook: keyboard layout for the input devices:"
                           << (names.layout.isEmpty() ? QStringLiteral("us") : names.layout);
        done(names);
    });
}

// The freedesktop.org notification service on the session bus.
#include "desktopnotice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
}

bool DesktopNotice::show(const QString &title, const QString &text)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Asked first: a call to a service that is not there would start a wait.
    QDBusConnectionInterface *names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names
        || (!names->isServiceRegistered(kService)
            && !names->activatableServiceNames().value().contains(kService)))
        return false;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/Notifications"), kService, QStringLiteral("Notify"));
    notify << QCoreApplication::applicationName() << uint(0) << QStringLiteral("rd-control-panel") << title
           << text << QStringList() << QVariantMap() << int(-1);
    // Not waited for: the desktop shows it when it can.
    return bus.send(notify);
}

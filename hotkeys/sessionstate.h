#pragma once

#include "devicekeysource.h"
#include "keylayout.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// logind's word on this login session: keys pass only while it says the
// session is Active (in front on its seat) and not LockedHint (the desktop
// locked the screen). Nothing passes until both are read, nor after logind
// went away. Desktops that never set LockedHint leave a locked screen unseen.
class LogindSessionGate : public QObject, public KeyGate
{
    Q_OBJECT
public:
    // sessionId: logind's id of the session; empty takes XDG_SESSION_ID, else
    // the session logind gives for this process or this user's display.
    explicit LogindSessionGate(
        const QDBusConnection &bus, const QString &sessionId = QString(), QObject *parent = nullptr);

    bool keysAllowed() const override { return m_known && m_active && !m_locked; }

signals:
    void changed();

private slots:
    void propertiesChanged(
        const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void findSession();
    void watchSession(const QString &path);
    void readState();
    void forget();
    void setState(bool known, bool active, bool locked);

    QDBusConnection m_bus;
    QString m_sessionId;
    QString m_path;
    QDBusServiceWatcher *m_logindWatch = nullptr;
    bool m_known = false;
    bool m_active = false;
    bool m_locked = false;
    int m_generation = 0; // answers to an older question are dropped
};

// The system's X11 keyboard layout as localed keeps it; done gets empty
// names (which mean us) when localed cannot say. done runs later, never
// inside this call, and not after context is gone.
void readSessionLayout(
    const QDBusConnection &bus, QObject *context, std::function<void(const XkbLayoutNames &)> done);

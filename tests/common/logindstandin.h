#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

// A private system bus with python3-dbusmock's logind on it, for the session
// rules of the keyboard-device source. The program under test finds it through
// DBUS_SYSTEM_BUS_ADDRESS = address().
class LogindStandIn
{
public:
    LogindStandIn() = default;
    ~LogindStandIn();
    LogindStandIn(const LogindStandIn &) = delete;
    LogindStandIn &operator=(const LogindStandIn &) = delete;

    // Empty on success, else what failed.
    QString start();
    QString address() const { return m_address; }
    QDBusConnection bus() const;

    bool addSession(const QString &id, bool active);
    bool setLocked(const QString &id, bool locked);
    bool setActive(const QString &id, bool active);
    // logind goes away.
    void stopLogind();

private:
    bool call(const QString &path, const QString &interface, const QString &method, const QVariantList &args);

    QProcess m_bus;
    QProcess m_logind;
    QString m_address;
    QString m_connectionName;
};

#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>

// Watches the computer's own IPv4 addresses (polled once a second) and
// announces changes. One shared, reference-counted instance.
class NetworkInterfaceMonitor : public QObject
{
    Q_OBJECT
public:
    static NetworkInterfaceMonitor *getInstance();
    static void releaseInstance();

    bool getAddressList(QList<QHostAddress> &out) const;

signals:
    void networkInterfaceHasChanged();

private:
    explicit NetworkInterfaceMonitor(QObject *parent = nullptr);
    QList<QHostAddress> m_addressList;
};

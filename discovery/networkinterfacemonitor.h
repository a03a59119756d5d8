#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

// Watches the computer's own IPv4 addresses (polled once a second) and
// announces changes. One shared, reference-counted instance.
class NetworkInterfaceMonitor : public QObject
{
    Q_OBJECT
public:
    // Where the addresses come from; the system's list unless a test gives its own.
    using AddressSource = std::function<QList<QHostAddress>()>;

    static NetworkInterfaceMonitor *getInstance();
    static void releaseInstance();

    explicit NetworkInterfaceMonitor(AddressSource source = {}, QObject *parent = nullptr);
    ~NetworkInterfaceMonitor() override;

    bool getAddressList(QList<QHostAddress> &out) const;

    // IPv4 and not 127.0.0.1 (the rest of the 127 network counts).
    static bool addressCounts(const QHostAddress &address);

signals:
    void networkInterfaceHasChanged();

private slots:
    void networkInterfaceMonitorFunc();

private:
    QList<QHostAddress> countingAddresses() const;

    AddressSource m_source;
    QList<QHostAddress> m_addressList;
    QTimer m_timer;
};

#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class AddressChangeSource;

// Watches the computer's own IPv4 addresses and announces changes. It reads
// them again when the system says they may have changed, and polls once a
// second only where the system gives no such news. One shared,
// reference-counted instance.
class NetworkInterfaceMonitor : public QObject
{
    Q_OBJECT
public:
    // Where the addresses come from; the system's list unless a test gives its own.
    using AddressSource = std::function<QList<QHostAddress>()>;

    // A burst of change news within this time gives one reading.
    static constexpr int SettleMs = 100;
    static constexpr int PollMs = 1000;

    static NetworkInterfaceMonitor *getInstance();
    static void releaseInstance();

    // Follows the system's change notifications.
    explicit NetworkInterfaceMonitor(AddressSource source = {}, QObject *parent = nullptr);
    // Follows the news of changes instead (the monitor takes it); with none, it polls.
    NetworkInterfaceMonitor(AddressChangeSource *changes, AddressSource source, QObject *parent = nullptr);
    ~NetworkInterfaceMonitor() override;

    bool getAddressList(QList<QHostAddress> &out) const;

    // IPv4 and not 127.0.0.1 (the rest of the 127 network counts).
    static bool addressCounts(const QHostAddress &address);

signals:
    void networkInterfaceHasChanged();

private slots:
    void networkInterfaceMonitorFunc();

private:
    void follow(AddressChangeSource *changes);
    void startPolling();
    QList<QHostAddress> countingAddresses() const;

    AddressSource m_source;
    AddressChangeSource *m_changes = nullptr;
    QList<QHostAddress> m_addressList;
    QTimer m_timer; // the poll, where there is no change news
    QTimer m_settle; // from the first news of a burst to the reading
};

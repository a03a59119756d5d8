#include "networkinterfacemonitor.h"

#include "addresschangesource.h"

#include <QDebug>
#include <QMutex>
#include <QNetworkInterface>

#include <atomic>

namespace {
QMutex s_lock;
NetworkInterfaceMonitor *s_instance = nullptr;
int s_users = 0;
std::atomic_flag s_pollNoted = ATOMIC_FLAG_INIT;
}

NetworkInterfaceMonitor *NetworkInterfaceMonitor::getInstance()
{
    QMutexLocker locker(&s_lock);
    if (!s_instance)
        s_instance = new NetworkInterfaceMonitor;
    ++s_users;
    return s_instance;
}

void NetworkInterfaceMonitor::releaseInstance()
{
    s_lock.lock();
    if (s_users > 0 && --s_users == 0) {
        NetworkInterfaceMonitor *gone = s_instance;
        s_instance = nullptr;
        s_lock.unlock();
        delete gone;
        return;
    }
    s_lock.unlock();
}

NetworkInterfaceMonitor::NetworkInterfaceMonitor(AddressSource source, QObject *parent)
    : QObject(parent)
    , m_source(source ? std::move(source) : AddressSource(&QNetworkInterface::allAddresses))
{
    // Listening before the first reading: a change between the two is then
    // news still to come, not lost.
    follow(AddressChangeSource::createSystemSource(this));
    m_addressList = countingAddresses();
}

NetworkInterfaceMonitor::NetworkInterfaceMonitor(
    AddressChangeSource *changes, AddressSource source, QObject *parent)
    : QObject(parent)
    , m_source(source ? std::move(source) : AddressSource(&QNetworkInterface::allAddresses))
{
    if (changes)
        changes->setParent(this);
    follow(changes);
    m_addressList = countingAddresses();
}

NetworkInterfaceMonitor::~NetworkInterfaceMonitor()
{
    m_addressList.clear();
    m_timer.disconnect(this);
    m_timer.stop();
    m_settle.disconnect(this);
    m_settle.stop();
}

void NetworkInterfaceMonitor::follow(AddressChangeSource *changes)
{
    m_timer.setInterval(PollMs);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &NetworkInterfaceMonitor::networkInterfaceMonitorFunc);
    m_settle.setInterval(SettleMs);
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &NetworkInterfaceMonitor::networkInterfaceMonitorFunc);

    m_changes = changes;
    if (!m_changes) {
        startPolling();
        return;
    }
    // Not re-armed by later news, so that a stream of it cannot hold the
    // reading back.
    connect(m_changes, &AddressChangeSource::mayHaveChanged, this, [this] {
        if (!m_settle.isActive())
            m_settle.start();
    });
    connect(m_changes, &AddressChangeSource::stopped, this, [this] {
        m_changes->disconnect(this);
        m_changes->deleteLater();
        m_changes = nullptr;
        startPolling();
        // What changed while the news failed is read at the first tick.
    });
}

void NetworkInterfaceMonitor::startPolling()
{
    if (!s_pollNoted.test_and_set())
        qDebug() << "NetworkInterfaceMonitor: no address change news from the system, polling every" << PollMs
                 << "ms";
    m_timer.start();
}

bool NetworkInterfaceMonitor::getAddressList(QList<QHostAddress> &out) const
{
    if (m_addressList.isEmpty())
        return false;
    out = m_addressList;
    return true;
}

bool NetworkInterfaceMonitor::addressCounts(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol
        && address != QHostAddress(QHostAddress::LocalHost);
}

QList<QHostAddress> NetworkInterfaceMonitor::countingAddresses() const
{
    QList<QHostAddress> counted;
    for (const QHostAddress &address : m_source()) {
        if (addressCounts(address))
            counted.append(address);
    }
    return counted;
}

void NetworkInterfaceMonitor::networkInterfaceMonitorFunc()
{
    // One reading serves both the comparison and the new state, so the list
    // kept is the one that was judged.
    const QList<QHostAddress> current = countingAddresses();
    int added = 0;
    for (const QHostAddress &address : current) {
        if (!m_addressList.contains(address))
            ++added;
    }

    if (current.isEmpty()) {
        m_addressList.clear();
    } else if (added > 0 || current.size() != m_addressList.size()) {
        m_addressList = current;
        qDebug() << "emit signal - networkInterfaceHasChanged";
        emit networkInterfaceHasChanged();
    }
    if (!m_changes)
        m_timer.start();
}

#include "networkinterfacemonitor.h"

#include <QDebug>
#include <QMutex>
#include <QNetworkInterface>

namespace {
QMutex s_lock;
NetworkInterfaceMonitor *s_instance = nullptr;
int s_users = 0;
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
    m_addressList = countingAddresses();
    m_timer.setInterval(1000);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &NetworkInterfaceMonitor::networkInterfaceMonitorFunc);
    m_timer.start();
}

NetworkInterfaceMonitor::~NetworkInterfaceMonitor()
{
    m_addressList.clear();
    m_timer.disconnect(this);
    m_timer.stop();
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
    m_timer.start();
}

#include "networkinterfacemonitor.h"

#include <QMutex>

// Interface only; the poll and its change rules follow.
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
    if (--s_users == 0) {
        NetworkInterfaceMonitor *gone = s_instance;
        s_instance = nullptr;
        s_lock.unlock();
        delete gone;
        return;
    }
    s_lock.unlock();
}

NetworkInterfaceMonitor::NetworkInterfaceMonitor(QObject *parent) : QObject(parent) {}

bool NetworkInterfaceMonitor::getAddressList(QList<QHostAddress> &out) const
{
    if (m_addressList.isEmpty())
        return false;
    out = m_addressList;
    return true;
}

#include "utilitysearch.h"

#include <QMutex>

// Interface only; sockets, timers and the reply merge follow.
UtilitySearch *UtilitySearch::getInstance()
{
    static QMutex lock;
    static UtilitySearch *instance = nullptr;
    QMutexLocker locker(&lock);
    if (!instance)
        instance = new UtilitySearch;
    return instance;
}
UtilitySearch::UtilitySearch(QObject *parent) : QObject(parent) {}
void UtilitySearch::startSearch() {}
void UtilitySearch::restartSearch() {}
bool UtilitySearch::getDeviceList(QList<SearchDeviceInfo> &out) const
{
    if (m_deviceList.isEmpty())
        return false;
    out = m_deviceList;
    return true;
}

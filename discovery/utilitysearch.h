#pragma once

#include "searchdeviceinfo.h"

#include <QList>
#include <QObject>

// The process-wide broadcast search engine. It reports nothing by signal;
// callers ask it for a copy of its list.
class UtilitySearch : public QObject
{
    Q_OBJECT
public:
    static UtilitySearch *getInstance();

    void startSearch();
    void restartSearch();
    bool getDeviceList(QList<SearchDeviceInfo> &out) const;

private:
    explicit UtilitySearch(QObject *parent = nullptr);
    QList<SearchDeviceInfo> m_deviceList;
};

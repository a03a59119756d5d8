#pragma once

#include <QString>

// One unit heard by the discovery search.
struct SearchDeviceInfo
{
    QString macAddress;
    QString productName;
    QString ipAddress;
    QString modelName;
    int age = 0; // send cycles without a reply

    void removeLineFeeds();
};

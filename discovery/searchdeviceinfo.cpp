#include "searchdeviceinfo.h"

void SearchDeviceInfo::removeLineFeeds()
{
    for (QString *s : { &macAddress, &productName, &ipAddress, &modelName })
        s->remove(QChar(10));
}

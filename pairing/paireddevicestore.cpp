#include "paireddevicestore.h"

#include <QStandardPaths>

// Interface only; the INI layout and password protection follow.
PairedDeviceStore::PairedDeviceStore() = default;
PairedDeviceStore::~PairedDeviceStore() = default;
QString PairedDeviceStore::settingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/RD Control Panel/settings.ini");
}
int PairedDeviceStore::launchIndex() const { return 0; }
void PairedDeviceStore::setLaunchIndex(int) {}
void PairedDeviceStore::resetLaunchIndex() {}
int PairedDeviceStore::language() const { return 0; }
void PairedDeviceStore::setLanguage(int) {}
QString PairedDeviceStore::deviceIp(int) const { return {}; }
QString PairedDeviceStore::deviceModel(int) const { return {}; }
QString PairedDeviceStore::deviceMac(int) const { return {}; }
QString PairedDeviceStore::deviceAccount(int) const { return {}; }
QString PairedDeviceStore::devicePassword(int) const { return {}; }
QString PairedDeviceStore::deviceRemark(int) const { return {}; }
void PairedDeviceStore::saveDevice(int, const QString &, const QString &, const QString &) {}
void PairedDeviceStore::setLoginAuth(int, const QString &, const QString &) {}
void PairedDeviceStore::setDeviceIp(int, const QString &) {}
void PairedDeviceStore::setDeviceMac(int, const QString &) {}
void PairedDeviceStore::setRemark(int, const QString &) {}
void PairedDeviceStore::removeDevice(int) {}
int PairedDeviceStore::firstFreeSlot() const { return 1; }
bool PairedDeviceStore::hasPairedDevice() const { return false; }
QList<PairedDevice> PairedDeviceStore::pairedDevices() const { return {}; }
bool PairedDeviceStore::isPaired(const QString &) const { return false; }

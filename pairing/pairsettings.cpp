#include "pairsettings.h"

#include <QSettings>

namespace {
const QString kLaunchIndex = QStringLiteral("key_launch_device_index");
const QString kLanguage = QStringLiteral("key_launch_device_language");
} // namespace

// Every QSettings on the same file shares one in-memory copy of it within the
// process, so the main window's settings object and all stores see each
// other's writes at once.
PairSettings::PairSettings(const QString &path)
    : m_settings(new QSettings(path, QSettings::IniFormat))
{ }

PairSettings::~PairSettings()
{
    delete m_settings;
}

QString PairSettings::keyName(DeviceKey key, int slot)
{
    const char *prefix = "";
    switch (key) {
    case DeviceKey::Ip:
        prefix = "key_pair_device_ip_";
        break;
    case DeviceKey::Model:
        prefix = "key_pair_device_model_";
        break;
    case DeviceKey::Mac:
        prefix = "key_pair_device_mac_";
        break;
    case DeviceKey::Account:
        prefix = "key_pair_device_account_";
        break;
    case DeviceKey::Password:
        prefix = "key_pair_device_pwd_";
        break;
    case DeviceKey::Remark:
        prefix = "key_pair_device_remark_";
        break;
    case DeviceKey::LinkMac:
        prefix = "key_pair_device_link_mac_";
        break;
    }
    return QLatin1String(prefix) + QString::number(slot);
}

QString PairSettings::deviceValue(DeviceKey key, int slot) const
{
    if (!isSlot(slot))
        return {};
    return m_settings->value(keyName(key, slot), QString()).toString();
}

void PairSettings::setDeviceValue(DeviceKey key, int slot, const QString &value)
{
    if (isSlot(slot))
        m_settings->setValue(keyName(key, slot), value);
}

void PairSettings::removeDeviceValue(DeviceKey key, int slot)
{
    if (isSlot(slot))
        m_settings->remove(keyName(key, slot));
}

int PairSettings::launchIndex() const
{
    const int slot = m_settings->value(kLaunchIndex, 0).toInt();
    return isSlot(slot) ? slot : 0;
}

void PairSettings::setLaunchIndex(int slot)
{
    if (slot == 0 || isSlot(slot))
        m_settings->setValue(kLaunchIndex, slot);
}

int PairSettings::language() const
{
    return m_settings->value(kLanguage, 0).toInt();
}

void PairSettings::setLanguage(int index)
{
    m_settings->setValue(kLanguage, index);
}

#pragma once

#include <QString>

class QSettings;

// The device keys of settings.ini: one key per slot and kind, plus the launch
// slot and the language index. Slots outside 1..3 are never read or written.
class PairSettings
{
public:
    // LinkMac: the link-layer MAC the user let stand for the unit (a bridge
    // that rewrites MACs sits in front of it).
    enum class DeviceKey { Ip, Model, Mac, Account, Password, Remark, LinkMac };

    explicit PairSettings(const QString &path);
    ~PairSettings();
    PairSettings(const PairSettings &) = delete;
    PairSettings &operator=(const PairSettings &) = delete;

    static bool isSlot(int slot) { return slot >= 1 && slot <= 3; }
    static QString keyName(DeviceKey key, int slot);

    QString deviceValue(DeviceKey key, int slot) const;
    void setDeviceValue(DeviceKey key, int slot, const QString &value);
    void removeDeviceValue(DeviceKey key, int slot);

    int launchIndex() const;
    void setLaunchIndex(int slot);
    int language() const;
    void setLanguage(int index);

private:
    QSettings *m_settings = nullptr;
};

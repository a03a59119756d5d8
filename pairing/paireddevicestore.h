#pragma once

#include <QList>
#include <QString>

class DataProtector;
class PairSettings;

// One paired unit in its slot (1..3).
struct PairedDevice
{
    int slot = 0;
    QString ip;
    QString model;
    QString mac;
    QString account;
    QString password;
    QString remark;
};

// The only reader and writer of the device keys of settings.ini. Every
// instance sees the others' writes at once.
class PairedDeviceStore
{
public:
    // On settingsPath(), with the platform's password protection.
    PairedDeviceStore();
    // On another file with another protector (not owned), for tests.
    PairedDeviceStore(const QString &path, DataProtector *protector);
    ~PairedDeviceStore();
    PairedDeviceStore(const PairedDeviceStore &) = delete;
    PairedDeviceStore &operator=(const PairedDeviceStore &) = delete;

    // Full path of settings.ini, fixed when the program is loaded.
    static QString settingsPath();

    int launchIndex() const;
    void setLaunchIndex(int slot);
    void resetLaunchIndex();
    int language() const;
    void setLanguage(int index);

    QString deviceIp(int slot) const;
    QString deviceModel(int slot) const;
    QString deviceMac(int slot) const;
    QString deviceAccount(int slot) const;
    QString devicePassword(int slot) const;
    QString deviceRemark(int slot) const;

    void saveDevice(int slot, const QString &model, const QString &ip, const QString &mac);
    void setLoginAuth(int slot, const QString &account, const QString &password);
    void setDeviceIp(int slot, const QString &value);
    void setDeviceMac(int slot, const QString &value);
    void setRemark(int slot, const QString &value);
    void removeDevice(int slot);

    int firstFreeSlot() const;
    bool hasPairedDevice() const;
    QList<PairedDevice> pairedDevices() const;
    bool isPaired(const QString &ip) const;

private:
    QString runOnlyKey(int slot) const;

    QString m_path;
    PairSettings *m_settings = nullptr;
    DataProtector *m_protector = nullptr;
};

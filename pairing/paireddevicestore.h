#pragma once

#include <QList>
#include <QMetaObject>
#include <QString>

#include <functional>

class QObject;

class DataProtector;
class PairSettings;

// One paired unit in its slot (1..3). It carries no password: a password is
// opened only where it is used, with devicePassword().
struct PairedDevice
{
    int slot = 0;
    QString ip;
    QString model;
    QString mac;
    QString account; // only when the slot also holds a password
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
    // The clear password of the slot, for the places that use it (the page's
    // auto-login, the MAC request). Never waits. A password stored in this
    // run and a clear value of an older file come back at once. A sealed
    // password needs the key: while its fetch has not ended (keyState()
    // Pending; the fetch is started if it was not, and the key store may
    // then ask the user to unlock it) and for the rest of the run when it
    // cannot be had (Unavailable: the key store is locked, its unlock was
    // refused, or it cannot be reached), it reads as ""; the stored value is
    // kept as it is.
    QString devicePassword(int slot) const;
    QString deviceRemark(int slot) const;

    // Where the key behind the sealed passwords stands in this run.
    enum class KeyState {
        Pending, // not fetched yet or still fetching: devicePassword may give more later
        Ready, // sealed passwords open
        Unavailable, // not in this run: sealed passwords read as "" until the next start
    };
    KeyState keyState() const;
    // Calls slot (on context's thread) when the key's fetch ends, Ready or
    // Unavailable; a caller that got "" while Pending can ask again then.
    QMetaObject::Connection connectKeyFetched(QObject *context, std::function<void()> slot) const;
    // Starts fetching the platform's key (once per run, returns at once) when
    // settings.ini holds a sealed password. Made at start-up so the key is
    // there when the first page logs in.
    static void prefetchKey();

    void saveDevice(int slot, const QString &model, const QString &ip, const QString &mac);
    // Writes the account, then the password sealed. While the key is not
    // ready the password is kept in memory only (for every store of this
    // file, never written in the clear) and sealed into the file when the
    // key arrives; until then an older sealed value stays in the file and an
    // older clear one is removed.
    void setLoginAuth(int slot, const QString &account, const QString &password);
    void setDeviceIp(int slot, const QString &value);
    void setDeviceMac(int slot, const QString &value);
    // Kept to what the local page's remark field takes, whatever page sends
    // it; a longer text is cut, never inside a surrogate pair.
    static constexpr int kMaxRemarkLength = 64;
    static constexpr int kMaxLoginLength = 1024; // characters of the account and of the password
    void setRemark(int slot, const QString &value);
    // The link-layer MAC the user accepted for the slot's unit ("Connect
    // anyway"); empty when none. Goes with the device.
    QString acceptedLinkMac(int slot) const;
    void setAcceptedLinkMac(int slot, const QString &mac);
    void removeDevice(int slot);

    // A slot that held oldIp/oldMac gets another unit with ip/mac: another
    // address, or at the same address another MAC where both are known.
    static bool isAnotherUnit(const QString &oldIp, const QString &oldMac, const QString &ip, const QString &mac);

    int firstFreeSlot() const;
    bool hasPairedDevice() const;
    // The occupied slots, without opening any password (so never a prompt).
    QList<PairedDevice> pairedDevices() const;
    bool isPaired(const QString &ip) const;

private:
    QString runOnlyKey(int slot) const;
    bool hasPassword(int slot) const;
    void sealRunOnlyPasswords();

    QString m_path;
    PairSettings *m_settings = nullptr;
    DataProtector *m_protector = nullptr;
    QMetaObject::Connection m_keyFetched;
};

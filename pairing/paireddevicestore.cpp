#include "paireddevicestore.h"

#include "dataprotection.h"
#include "pairsettings.h"

#include <QDebug>
#include <QHash>
#include <QStandardPaths>

using Key = PairSettings::DeviceKey;

namespace {

// Queried while the program is loaded, before any application or organisation
// name exists, so no sub-folder of ours is inserted.
const QString &loadTimeSettingsPath()
{
    static const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/RD Control Panel/settings.ini");
    return path;
}
[[maybe_unused]] const QString &s_fixedAtLoad = loadTimeSettingsPath();

// Passwords that could not be protected, per file and slot: shared by all
// stores and never written to disk.
QHash<QString, QString> &runOnlyPasswords()
{
    static QHash<QString, QString> passwords;
    return passwords;
}

} // namespace

PairedDeviceStore::PairedDeviceStore()
    : PairedDeviceStore(settingsPath(), DataProtector::platform())
{ }

PairedDeviceStore::PairedDeviceStore(const QString &path, DataProtector *protector)
    : m_path(path)
    , m_settings(new PairSettings(path))
    , m_protector(protector)
{
    m_keyFetched = QObject::connect(
        m_protector, &DataProtector::keyStateChanged, [this](DataProtector::KeyState state) {
            if (state == DataProtector::KeyState::Ready)
                sealRunOnlyPasswords();
        });
}

PairedDeviceStore::~PairedDeviceStore()
{
    QObject::disconnect(m_keyFetched);
    delete m_settings;
}

void PairedDeviceStore::prefetchKey()
{
    // Without a sealed password the key is not needed yet: a user who never
    // paired is not asked to unlock anything at start.
    const PairSettings settings(settingsPath());
    for (int slot = 1; slot <= 3; ++slot) {
        if (DataProtector::isSealed(settings.deviceValue(Key::Password, slot))) {
            DataProtector::platform()->fetchKey();
            return;
        }
    }
}

PairedDeviceStore::KeyState PairedDeviceStore::keyState() const
{
    switch (m_protector->keyState()) {
    case DataProtector::KeyState::Ready:
        return KeyState::Ready;
    case DataProtector::KeyState::Unavailable:
        return KeyState::Unavailable;
    default:
        return KeyState::Pending;
    }
}

QMetaObject::Connection PairedDeviceStore::connectKeyFetched(
    QObject *context, std::function<void()> slot) const
{
    return QObject::connect(
        m_protector, &DataProtector::keyStateChanged, context, [slot](DataProtector::KeyState) { slot(); });
}

// Passwords that waited for the key, sealed now and written to their slot of
// this file (all stores of the file share them, the first to hear does it).
void PairedDeviceStore::sealRunOnlyPasswords()
{
    const QString prefix = m_path + QLatin1Char('\n');
    auto &passwords = runOnlyPasswords();
    for (auto it = passwords.begin(); it != passwords.end();) {
        QString stored;
        if (!it.key().startsWith(prefix) || !m_protector->seal(it.value(), &stored)) {
            ++it;
            continue;
        }
        m_settings->setDeviceValue(Key::Password, it.key().midRef(prefix.size()).toInt(), stored);
        it = passwords.erase(it);
    }
}

QString PairedDeviceStore::settingsPath()
{
    return loadTimeSettingsPath();
}

QString PairedDeviceStore::runOnlyKey(int slot) const
{
    return m_path + QLatin1Char('\n') + QString::number(slot);
}

int PairedDeviceStore::launchIndex() const
{
    return m_settings->launchIndex();
}
void PairedDeviceStore::setLaunchIndex(int slot)
{
    m_settings->setLaunchIndex(slot);
}
void PairedDeviceStore::resetLaunchIndex()
{
    m_settings->setLaunchIndex(0);
}
int PairedDeviceStore::language() const
{
    return m_settings->language();
}
void PairedDeviceStore::setLanguage(int index)
{
    m_settings->setLanguage(index);
}

QString PairedDeviceStore::deviceIp(int slot) const
{
    return m_settings->deviceValue(Key::Ip, slot);
}
QString PairedDeviceStore::deviceModel(int slot) const
{
    return m_settings->deviceValue(Key::Model, slot);
}
QString PairedDeviceStore::deviceMac(int slot) const
{
    return m_settings->deviceValue(Key::Mac, slot);
}
QString PairedDeviceStore::deviceAccount(int slot) const
{
    return m_settings->deviceValue(Key::Account, slot);
}
QString PairedDeviceStore::deviceRemark(int slot) const
{
    return m_settings->deviceValue(Key::Remark, slot);
}

QString PairedDeviceStore::devicePassword(int slot) const
{
    if (!PairSettings::isSlot(slot))
        return {};
    const auto runOnly = runOnlyPasswords().constFind(runOnlyKey(slot));
    if (runOnly != runOnlyPasswords().constEnd())
        return *runOnly;
    const QString stored = m_settings->deviceValue(Key::Password, slot);
    return stored.isEmpty() ? stored : m_protector->open(stored);
}

bool PairedDeviceStore::hasPassword(int slot) const
{
    return runOnlyPasswords().contains(runOnlyKey(slot))
        || !m_settings->deviceValue(Key::Password, slot).isEmpty();
}

void PairedDeviceStore::saveDevice(int slot, const QString &model, const QString &ip, const QString &mac)
{
    m_settings->setDeviceValue(Key::Model, slot, model);
    m_settings->setDeviceValue(Key::Ip, slot, ip);
    m_settings->setDeviceValue(Key::Mac, slot, mac);
}

void PairedDeviceStore::setLoginAuth(int slot, const QString &account, const QString &password)
{
    if (!PairSettings::isSlot(slot))
        return;
    // No unit's login is this long; a page that sends more is not storing a
    // login, and the file stays far below the size the start-up check allows.
    if (account.size() > kMaxLoginLength || password.size() > kMaxLoginLength) {
        qDebug() << "setLoginAuth() login pair too long, not stored for slot" << slot;
        return;
    }
    m_settings->setDeviceValue(Key::Account, slot, account);
    QString stored;
    if (password.isEmpty() || m_protector->seal(password, &stored)) {
        runOnlyPasswords().remove(runOnlyKey(slot));
        m_settings->setDeviceValue(Key::Password, slot, stored);
        return;
    }
    runOnlyPasswords().insert(runOnlyKey(slot), password);
    // Never fall back to the clear text, not even an older clear value. An
    // older sealed one may still be the right password at the next start.
    if (!DataProtector::isSealed(m_settings->deviceValue(Key::Password, slot)))
        m_settings->removeDeviceValue(Key::Password, slot);
}

void PairedDeviceStore::setDeviceIp(int slot, const QString &value)
{
    m_settings->setDeviceValue(Key::Ip, slot, value);
}
void PairedDeviceStore::setDeviceMac(int slot, const QString &value)
{
    m_settings->setDeviceValue(Key::Mac, slot, value);
}
void PairedDeviceStore::setRemark(int slot, const QString &value)
{
    QString remark = value.left(kMaxRemarkLength);
    if (remark.size() < value.size() && remark.at(remark.size() - 1).isHighSurrogate())
        remark.chop(1);
    m_settings->setDeviceValue(Key::Remark, slot, remark);
}

QString PairedDeviceStore::acceptedLinkMac(int slot) const
{
    return m_settings->deviceValue(Key::LinkMac, slot);
}

void PairedDeviceStore::setAcceptedLinkMac(int slot, const QString &mac)
{
    if (mac.isEmpty())
        m_settings->removeDeviceValue(Key::LinkMac, slot);
    else
        m_settings->setDeviceValue(Key::LinkMac, slot, mac);
}

void PairedDeviceStore::removeDevice(int slot)
{
    if (!PairSettings::isSlot(slot))
        return;
    for (Key key : { Key::Ip, Key::Model, Key::Mac, Key::Account, Key::Password, Key::Remark, Key::LinkMac })
        m_settings->removeDeviceValue(key, slot);
    runOnlyPasswords().remove(runOnlyKey(slot));
}

bool PairedDeviceStore::isAnotherUnit(
    const QString &oldIp, const QString &oldMac, const QString &ip, const QString &mac)
{
    return !oldIp.isEmpty()
        && (oldIp != ip || (!oldMac.isEmpty() && !mac.isEmpty() && oldMac.compare(mac, Qt::CaseInsensitive) != 0));
}

int PairedDeviceStore::firstFreeSlot() const
{
    for (int slot = 1; slot <= 3; ++slot) {
        if (deviceIp(slot).isEmpty())
            return slot;
    }
    // All taken: a new pairing replaces the device in the last slot.
    return 3;
}

bool PairedDeviceStore::hasPairedDevice() const
{
    for (int slot = 1; slot <= 3; ++slot) {
        if (!deviceIp(slot).isEmpty())
            return true;
    }
    return false;
}

QList<PairedDevice> PairedDeviceStore::pairedDevices() const
{
    QList<PairedDevice> devices;
    for (int slot = 1; slot <= 3; ++slot) {
        PairedDevice device;
        device.ip = deviceIp(slot);
        if (device.ip.isEmpty())
            continue;
        device.slot = slot;
        device.model = deviceModel(slot);
        // The password is only looked at, never opened.
        if (hasPassword(slot))
            device.account = deviceAccount(slot);
        device.remark = deviceRemark(slot);
        devices.append(device);
    }
    return devices;
}

bool PairedDeviceStore::isPaired(const QString &ip) const
{
    for (int slot = 1; slot <= 3; ++slot) {
        const QString stored = deviceIp(slot);
        if (!stored.isEmpty() && stored.compare(ip, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

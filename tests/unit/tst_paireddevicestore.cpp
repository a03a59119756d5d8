#include "dataprotection.h"
#include "paireddevicestore.h"
#include "settingsfilecheck.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reversible stand-in for the key store. Its key comes at once, never, or
// when the test says so; it refuses everything it did not seal.
class FakeProtector : public DataProtector
{
public:
    enum class Answer { AtOnce, Never, Later };
    explicit FakeProtector(Answer answer = Answer::AtOnce)
        : m_answer(answer)
    { }
    void answer(bool ready) { finishKeyFetch(ready, QStringLiteral("fake key store")); }
    int fetches = 0;
    int opened = 0;

protected:
    void startKeyFetch() override
    {
        ++fetches;
        if (m_answer != Answer::Later)
            answer(m_answer == Answer::AtOnce);
    }
    Status protect(const QByteArray &clear, QByteArray *sealed) override
    {
        *sealed = "fake" + flip(clear);
        return Status::Ok;
    }
    Status unprotect(const QByteArray &sealed, QByteArray *clear) override
    {
        ++opened;
        if (!sealed.startsWith("fake"))
            return Status::Failed;
        *clear = flip(sealed.mid(4));
        return Status::Ok;
    }

private:
    Answer m_answer;
    static QByteArray flip(QByteArray bytes)
    {
        for (char &c : bytes)
            c = char(c ^ 0x5a);
        return bytes;
    }
};

} // namespace

class TstPairedDeviceStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyFile();
    void slotRules_data();
    void slotRules();
    void anotherUnit_data();
    void anotherUnit();
    void records_data();
    void records();
    void isPaired();
    void removeDevice();
    void outOfRangeSlots();
    void launchIndex_data();
    void launchIndex();
    void instancesShareWrites();
    void survivesRestart();
    void remarkKeepsEveryPairing_data();
    void remarkKeepsEveryPairing();
    void oversizedLoginIsNotStored();
    void passwords();
    void passwordWithoutKeyStore_data();
    void passwordWithoutKeyStore();
    void passwordBeforeKey();
    void pairListOpensNothing();
    void defaultPath();

private:
    QString fileText() const;

    QTemporaryDir *m_dir = nullptr;
    QString m_path;
    FakeProtector m_protector;
};

void TstPairedDeviceStore::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("RD Control Panel/settings.ini"));
}

void TstPairedDeviceStore::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

QString TstPairedDeviceStore::fileText() const
{
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TstPairedDeviceStore::emptyFile()
{
    PairedDeviceStore store(m_path, &m_protector);
    QCOMPARE(store.launchIndex(), 0);
    QCOMPARE(store.language(), 0);
    QVERIFY(!store.hasPairedDevice());
    QVERIFY(store.pairedDevices().isEmpty());
    QCOMPARE(store.firstFreeSlot(), 1);
    QCOMPARE(store.devicePassword(1), QString());
}

void TstPairedDeviceStore::slotRules_data()
{
    QTest::addColumn<QList<int>>("occupied");
    QTest::addColumn<int>("firstFree");
    QTest::addColumn<QList<int>>("listed");

    QTest::newRow("none") << QList<int>() << 1 << QList<int>();
    QTest::newRow("1") << QList<int> { 1 } << 2 << QList<int> { 1 };
    QTest::newRow("2") << QList<int> { 2 } << 1 << QList<int> { 2 };
    QTest::newRow("1+3 gap") << QList<int> { 3, 1 } << 2 << QList<int> { 1, 3 };
    QTest::newRow("2+3") << QList<int> { 2, 3 } << 1 << QList<int> { 2, 3 };
    QTest::newRow("all: last replaced") << QList<int> { 1, 2, 3 } << 3 << QList<int> { 1, 2, 3 };
}

void TstPairedDeviceStore::slotRules()
{
    QFETCH(QList<int>, occupied);
    QFETCH(QList<int>, listed);
    PairedDeviceStore store(m_path, &m_protector);
    // A slot whose IP is empty is free, whatever else it holds.
    store.saveDevice(2, QStringLiteral("RD210"), QString(), QStringLiteral("AA"));
    for (int slot : occupied)
        store.saveDevice(slot, QStringLiteral("RD210"), QStringLiteral("10.0.0.%1").arg(slot), QString());

    QFETCH(int, firstFree);
    QCOMPARE(store.firstFreeSlot(), firstFree);
    QCOMPARE(store.hasPairedDevice(), !occupied.isEmpty());
    QList<int> seen;
    for (const PairedDevice &device : store.pairedDevices()) {
        seen << device.slot;
        QCOMPARE(device.ip, QStringLiteral("10.0.0.%1").arg(device.slot));
    }
    QCOMPARE(seen, listed);
}

// Whether a slot that is filled again keeps the old unit's login and remark.
void TstPairedDeviceStore::anotherUnit_data()
{
    QTest::addColumn<QString>("oldIp");
    QTest::addColumn<QString>("oldMac");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<bool>("another");
    const QString a = QStringLiteral("10.77.0.10");
    const QString b = QStringLiteral("10.77.0.11");
    const QString macA = QStringLiteral("02:52:44:00:00:0a");
    const QString macB = QStringLiteral("02:52:44:00:00:0b");
    QTest::newRow("empty slot") << "" << "" << a << macA << false;
    QTest::newRow("same unit") << a << macA << a << macA.toUpper() << false;
    QTest::newRow("same address, MAC not known yet") << a << macA << a << "" << false;
    QTest::newRow("same address, another unit") << a << macA << a << macB << true;
    QTest::newRow("another address") << a << macA << b << macA << true;
    QTest::newRow("another address, no MACs") << a << "" << b << "" << true;
}

void TstPairedDeviceStore::anotherUnit()
{
    QFETCH(QString, oldIp);
    QFETCH(QString, oldMac);
    QFETCH(QString, ip);
    QFETCH(QString, mac);
    QFETCH(bool, another);
    QCOMPARE(PairedDeviceStore::isAnotherUnit(oldIp, oldMac, ip, mac), another);
}

void TstPairedDeviceStore::records_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("carried");

    QTest::newRow("both") << "admin"
                          << "pw1" << true;
    QTest::newRow("account only") << "admin"
                                  << "" << false;
    QTest::newRow("password only") << ""
                                   << "pw1" << false;
    QTest::newRow("neither") << ""
                             << "" << false;
}

void TstPairedDeviceStore::records()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(bool, carried);
    PairedDeviceStore store(m_path, &m_protector);
    store.saveDevice(
        1, QStringLiteral("RD210"), QStringLiteral("10.0.0.5"), QStringLiteral("00:11:22:33:44:55"));
    store.setLoginAuth(1, account, password);
    store.setRemark(1, QStringLiteral("Stage left"));

    const QList<PairedDevice> devices = store.pairedDevices();
    QCOMPARE(devices.size(), 1);
    const PairedDevice &device = devices.first();
    QCOMPARE(device.slot, 1);
    QCOMPARE(device.model, QStringLiteral("RD210"));
    QCOMPARE(device.mac, QString());
    QCOMPARE(store.deviceMac(1), QStringLiteral("00:11:22:33:44:55"));
    QCOMPARE(device.remark, QStringLiteral("Stage left"));
    QCOMPARE(device.account, carried ? account : QString());
    QCOMPARE(store.deviceAccount(1), account);
    QCOMPARE(store.devicePassword(1), password);
}

void TstPairedDeviceStore::isPaired()
{
    PairedDeviceStore store(m_path, &m_protector);
    store.saveDevice(3, QString(), QStringLiteral("Host.Example"), QString());
    store.saveDevice(1, QString(), QStringLiteral("192.168.1.20"), QString());
    QVERIFY(store.isPaired(QStringLiteral("192.168.1.20")));
    QVERIFY(store.isPaired(QStringLiteral("host.example")));
    QVERIFY(!store.isPaired(QStringLiteral("192.168.1.2")));
    QVERIFY(!store.isPaired(QString()));
}

void TstPairedDeviceStore::removeDevice()
{
    PairedDeviceStore store(m_path, &m_protector);
    for (int slot : { 1, 2 }) {
        store.saveDevice(
            slot, QStringLiteral("RD210"), QStringLiteral("10.0.0.%1").arg(slot), QStringLiteral("AA"));
        store.setLoginAuth(slot, QStringLiteral("admin"), QStringLiteral("pw"));
        store.setRemark(slot, QStringLiteral("r"));
    }
    store.setLaunchIndex(2);
    store.removeDevice(2);

    QSettings raw(m_path, QSettings::IniFormat);
    const QStringList keys = raw.allKeys();
    QVERIFY2(keys.filter(QRegularExpression(QStringLiteral("_2$"))).isEmpty(), qPrintable(keys.join(u' ')));
    QCOMPARE(keys.filter(QRegularExpression(QStringLiteral("^key_pair_device_.*_1$"))).size(), 6);
    QCOMPARE(store.launchIndex(), 2); // the caller resets it
    QCOMPARE(store.deviceIp(2), QString());
    QCOMPARE(store.devicePassword(2), QString());
    QCOMPARE(store.firstFreeSlot(), 2);
    QCOMPARE(store.devicePassword(1), QStringLiteral("pw"));
}

void TstPairedDeviceStore::outOfRangeSlots()
{
    {
        PairedDeviceStore store(m_path, &m_protector);
        for (int slot : { 0, -1, 4 }) {
            store.saveDevice(slot, QStringLiteral("RD210"), QStringLiteral("10.0.0.9"), QStringLiteral("AA"));
            store.setLoginAuth(slot, QStringLiteral("admin"), QStringLiteral("pw"));
            store.setRemark(slot, QStringLiteral("r"));
            store.setDeviceIp(slot, QStringLiteral("10.0.0.9"));
            store.setDeviceMac(slot, QStringLiteral("AA"));
            store.removeDevice(slot);
            QCOMPARE(store.deviceIp(slot), QString());
            QCOMPARE(store.deviceModel(slot), QString());
            QCOMPARE(store.deviceMac(slot), QString());
            QCOMPARE(store.deviceAccount(slot), QString());
            QCOMPARE(store.devicePassword(slot), QString());
            QCOMPARE(store.deviceRemark(slot), QString());
        }
        QVERIFY(!store.hasPairedDevice());
    }
    QSettings raw(m_path, QSettings::IniFormat);
    QCOMPARE(raw.allKeys(), QStringList());
}

void TstPairedDeviceStore::launchIndex_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("read");

    QTest::newRow("slot") << "2" << 2;
    QTest::newRow("none") << "0" << 0;
    QTest::newRow("bad: text") << "abc" << 0;
    QTest::newRow("bad: empty") << "" << 0;
    QTest::newRow("bad: beyond 3") << "7" << 0;
    QTest::newRow("bad: negative") << "-1" << 0;
}

void TstPairedDeviceStore::launchIndex()
{
    QFETCH(QString, stored);
    {
        QSettings raw(m_path, QSettings::IniFormat);
        raw.setValue(QStringLiteral("key_launch_device_index"), stored);
    }
    PairedDeviceStore store(m_path, &m_protector);
    QFETCH(int, read);
    QCOMPARE(store.launchIndex(), read);
    store.setLaunchIndex(3);
    QCOMPARE(store.launchIndex(), 3);
    store.setLaunchIndex(5);
    QCOMPARE(store.launchIndex(), 3);
    store.resetLaunchIndex();
    QCOMPARE(store.launchIndex(), 0);
}

void TstPairedDeviceStore::instancesShareWrites()
{
    PairedDeviceStore first(m_path, &m_protector);
    PairedDeviceStore second(m_path, &m_protector);
    QSettings mainWindow(m_path, QSettings::IniFormat);

    first.saveDevice(1, QStringLiteral("RD210"), QStringLiteral("10.0.0.1"), QStringLiteral("AA"));
    first.setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("pw1"));
    first.setLaunchIndex(1);
    QCOMPARE(second.deviceIp(1), QStringLiteral("10.0.0.1"));
    QCOMPARE(second.devicePassword(1), QStringLiteral("pw1"));
    QCOMPARE(second.launchIndex(), 1);
    QCOMPARE(mainWindow.value(QStringLiteral("key_launch_device_index")).toInt(), 1);

    second.setDeviceIp(1, QStringLiteral("10.0.0.2"));
    second.setLanguage(2);
    QCOMPARE(first.deviceIp(1), QStringLiteral("10.0.0.2"));
    QCOMPARE(first.language(), 2);
    QCOMPARE(mainWindow.value(QStringLiteral("key_launch_device_language")).toInt(), 2);

    mainWindow.setValue(QStringLiteral("key_launch_device_language"), 1);
    QCOMPARE(first.language(), 1);
    second.removeDevice(1);
    QVERIFY(!first.hasPairedDevice());
}

void TstPairedDeviceStore::survivesRestart()
{
    {
        PairedDeviceStore store(m_path, &m_protector);
        store.saveDevice(2, QStringLiteral("RD210"), QStringLiteral("10.0.0.2"), QStringLiteral("AA:BB"));
        store.setLoginAuth(2, QStringLiteral("admin"), QStringLiteral("pw2"));
        store.setRemark(2, QStringLiteral("Booth, left"));
        store.setLaunchIndex(2);
        store.setLanguage(1);
    }
    const QString text = fileText();
    QVERIFY2(text.contains(QLatin1String("key_pair_device_ip_2=10.0.0.2")), qPrintable(text));
    QVERIFY(text.contains(QLatin1String("key_launch_device_index=2")));
    QVERIFY(text.contains(QLatin1String("key_launch_device_language=1")));

    PairedDeviceStore store(m_path, &m_protector);
    QCOMPARE(store.launchIndex(), 2);
    QCOMPARE(store.language(), 1);
    QCOMPARE(store.deviceModel(2), QStringLiteral("RD210"));
    QCOMPARE(store.deviceMac(2), QStringLiteral("AA:BB"));
    QCOMPARE(store.deviceAccount(2), QStringLiteral("admin"));
    QCOMPARE(store.devicePassword(2), QStringLiteral("pw2"));
    QCOMPARE(store.deviceRemark(2), QStringLiteral("Booth, left"));
}

void TstPairedDeviceStore::remarkKeepsEveryPairing_data()
{
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("stored");
    const QString emoji = QStringLiteral("\U0001F600"); // two code units
    const QString full(PairedDeviceStore::kMaxRemarkLength, u'r');
    const QString marker = QStringLiteral("@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)");
    const QString quotes = QStringLiteral("\"a\\b\" \\x40Variant(\\\"), c=d;");
    const QString nonAscii = QStringLiteral("Kamera S\u00fcd \u65e5\u672c ") + emoji;
    QTest::newRow("text/marker inside")
        << QStringLiteral("My cam @Variant(1)") << QStringLiteral("My cam @Variant(1)");
    QTest::newRow("text/marker first") << marker << marker;
    QTest::newRow("text/leading at") << QStringLiteral("@home") << QStringLiteral("@home");
    QTest::newRow("text/doubled marker") << QStringLiteral("@@Variant(") << QStringLiteral("@@Variant(");
    QTest::newRow("text/quotes and backslashes") << quotes << quotes;
    QTest::newRow("text/non-ascii") << nonAscii << nonAscii;
    const QString withNul = QStringLiteral("@Variant(") + QChar(0) + u')';
    QTest::newRow("text/nul inside") << withNul << withNul;
    QTest::newRow("length/exactly the limit") << full << full;
    QTest::newRow("length/one over") << full + u'x' << full;
    QTest::newRow("length/1.1 MB") << marker + QString(1100 * 1000, u'r')
                                   << QString(marker + full).left(PairedDeviceStore::kMaxRemarkLength);
    QTest::newRow("length/pair across the cut") << full.left(63) + emoji + u'x' << full.left(63);
    QTest::newRow("length/pair ends at the cut") << full.left(62) + emoji + u'x' << full.left(62) + emoji;
}

// Whatever a page sends as a remark, the next start (a new store after the
// start-up check of the file) still has every pairing and login.
void TstPairedDeviceStore::remarkKeepsEveryPairing()
{
    QFETCH(QString, remark);
    QFETCH(QString, stored);
    const auto ip = [](int slot) { return QStringLiteral("10.0.0.%1").arg(slot); };
    {
        PairedDeviceStore store(m_path, &m_protector);
        for (int slot = 1; slot <= 3; ++slot) {
            store.saveDevice(slot, QStringLiteral("RD210"), ip(slot), QStringLiteral("AA:0%1").arg(slot));
            store.setLoginAuth(slot, QStringLiteral("admin%1").arg(slot), QStringLiteral("pw%1").arg(slot));
            store.setRemark(slot, remark);
        }
        store.setLaunchIndex(2);
        QCOMPARE(store.deviceRemark(1), stored);
    }
    QCOMPARE(SettingsFileCheck::moveAsideIfForeign(m_path), QString());
    // Read from the disk, as a new run does, not from this process's cache.
    const QString next = m_dir->filePath(QStringLiteral("next.ini"));
    QVERIFY(QFile::copy(m_path, next));

    PairedDeviceStore store(next, &m_protector);
    QCOMPARE(store.launchIndex(), 2);
    QCOMPARE(store.pairedDevices().size(), 3);
    for (int slot = 1; slot <= 3; ++slot) {
        QCOMPARE(store.deviceIp(slot), ip(slot));
        QCOMPARE(store.deviceMac(slot), QStringLiteral("AA:0%1").arg(slot));
        QCOMPARE(store.deviceAccount(slot), QStringLiteral("admin%1").arg(slot));
        QCOMPARE(store.devicePassword(slot), QStringLiteral("pw%1").arg(slot));
        QCOMPARE(store.deviceRemark(slot), stored);
    }
}

// A page that sends a login of megabytes would grow the file towards the size
// the start-up check refuses; it is not stored, and the slot's login stays.
void TstPairedDeviceStore::oversizedLoginIsNotStored()
{
    const QString longest(PairedDeviceStore::kMaxLoginLength, u'p');
    const QString huge(2 * 1000 * 1000, u'p');
    PairedDeviceStore store(m_path, &m_protector);
    store.saveDevice(2, QStringLiteral("RD210"), QStringLiteral("10.0.0.2"), QStringLiteral("AA:02"));
    store.setLoginAuth(2, QStringLiteral("admin"), longest);
    QCOMPARE(store.devicePassword(2), longest);
    store.setLoginAuth(2, QStringLiteral("admin"), huge);
    store.setLoginAuth(2, huge, QStringLiteral("pw"));
    QCOMPARE(store.deviceAccount(2), QStringLiteral("admin"));
    QCOMPARE(store.devicePassword(2), longest);
    QVERIFY(QFileInfo(m_path).size() < 64 * 1024);
}

void TstPairedDeviceStore::passwords()
{
    const QString pwdKey = QStringLiteral("key_pair_device_pwd_1");
    PairedDeviceStore store(m_path, &m_protector);
    QSettings raw(m_path, QSettings::IniFormat);

    raw.setValue(pwdKey, QStringLiteral("legacy-pw"));
    QCOMPARE(store.devicePassword(1), QStringLiteral("legacy-pw"));
    QCOMPARE(raw.value(pwdKey).toString(), QStringLiteral("legacy-pw")); // a read does not rewrite

    store.setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("legacy-pw"));
    const QString sealed = raw.value(pwdKey).toString();
    QVERIFY(DataProtector::isSealed(sealed));
    QVERIFY(!sealed.contains(QLatin1String("legacy-pw")));
    QCOMPARE(store.devicePassword(1), QStringLiteral("legacy-pw"));
    raw.sync();
    QVERIFY(!fileText().contains(QLatin1String("legacy-pw")));

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("cannot be unprotected")));
    raw.setValue(pwdKey, QString(DataProtector::marker() + QStringLiteral("bm90LW91cnM=")));
    QCOMPARE(store.devicePassword(1), QString());
    QCOMPARE(store.deviceAccount(1), QStringLiteral("admin"));
}

void TstPairedDeviceStore::passwordWithoutKeyStore_data()
{
    QTest::addColumn<bool>("olderSealed");

    QTest::newRow("older clear value") << false;
    QTest::newRow("older sealed value") << true;
}

void TstPairedDeviceStore::passwordWithoutKeyStore()
{
    QFETCH(bool, olderSealed);
    const QString pwdKey = QStringLiteral("key_pair_device_pwd_1");
    QSettings raw(m_path, QSettings::IniFormat);
    if (olderSealed) {
        PairedDeviceStore(m_path, &m_protector)
            .setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("old-pw"));
    } else {
        raw.setValue(pwdKey, QStringLiteral("old-pw"));
    }
    const QString older = raw.value(pwdKey).toString();

    FakeProtector refused(FakeProtector::Answer::Never);
    PairedDeviceStore store(m_path, &refused);
    PairedDeviceStore other(m_path, &refused);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("this run only")));
    store.setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("run-only-pw"));
    QCOMPARE(other.keyState(), PairedDeviceStore::KeyState::Unavailable);
    QCOMPARE(other.devicePassword(1), QStringLiteral("run-only-pw"));
    QCOMPARE(other.pairedDevices().size(), 0); // no IP: not occupied
    // A sealed value stays for the next start; a clear one is never kept.
    QCOMPARE(raw.value(pwdKey).toString(), olderSealed ? older : QString());
    raw.sync();
    QVERIFY(!fileText().contains(QLatin1String("run-only-pw")));
    QVERIFY(!fileText().contains(QLatin1String("old-pw")));

    store.removeDevice(1);
    QCOMPARE(other.devicePassword(1), QString());
    QVERIFY(!raw.contains(pwdKey));
}

void TstPairedDeviceStore::passwordBeforeKey()
{
    const QString pwdKey = QStringLiteral("key_pair_device_pwd_");
    PairedDeviceStore(m_path, &m_protector)
        .setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("sealed-pw"));

    FakeProtector later(FakeProtector::Answer::Later);
    PairedDeviceStore store(m_path, &later);
    PairedDeviceStore bridge(m_path, &later);
    QObject context;
    int told = 0;
    bridge.connectKeyFetched(&context, [&told] { ++told; });

    // Nothing waits: the sealed value reads as "" and the fetch starts.
    QCOMPARE(store.keyState(), PairedDeviceStore::KeyState::Pending);
    QCOMPARE(store.devicePassword(1), QString());
    QCOMPARE(later.fetches, 1);
    bridge.setLoginAuth(2, QStringLiteral("admin"), QStringLiteral("typed-pw"));
    QCOMPARE(store.devicePassword(2), QStringLiteral("typed-pw"));
    QSettings raw(m_path, QSettings::IniFormat);
    QVERIFY(!raw.contains(pwdKey + QLatin1Char('2')));
    QCOMPARE(told, 0);

    later.answer(true);
    QCOMPARE(told, 1);
    QCOMPARE(store.keyState(), PairedDeviceStore::KeyState::Ready);
    QCOMPARE(store.devicePassword(1), QStringLiteral("sealed-pw"));
    // What waited in memory is in the file now, sealed.
    const QString sealed = raw.value(pwdKey + QLatin1Char('2')).toString();
    QVERIFY(DataProtector::isSealed(sealed));
    QCOMPARE(m_protector.open(sealed), QStringLiteral("typed-pw"));
    QCOMPARE(later.fetches, 1);
}

void TstPairedDeviceStore::pairListOpensNothing()
{
    PairedDeviceStore(m_path, &m_protector).setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("pw1"));
    FakeProtector refused(FakeProtector::Answer::Never);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("this run only")));
    PairedDeviceStore(m_path, &refused).setLoginAuth(3, QStringLiteral("op"), QStringLiteral("run-only-pw"));
    FakeProtector untouched(FakeProtector::Answer::Later);
    PairedDeviceStore store(m_path, &untouched);
    store.saveDevice(1, QStringLiteral("RD210"), QStringLiteral("10.0.0.1"), QString());
    store.saveDevice(3, QStringLiteral("RD210"), QStringLiteral("10.0.0.3"), QString());

    const QList<PairedDevice> devices = store.pairedDevices();
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices.at(0).account, QStringLiteral("admin"));
    QCOMPARE(devices.at(1).account, QStringLiteral("op"));
    QVERIFY(store.isPaired(QStringLiteral("10.0.0.3")));
    // The list neither opened a password nor asked for the key.
    QCOMPARE(untouched.opened, 0);
    QCOMPARE(untouched.fetches, 0);
}

void TstPairedDeviceStore::defaultPath()
{
    QVERIFY(PairedDeviceStore::settingsPath().endsWith(QLatin1String("/RD Control Panel/settings.ini")));
    QVERIFY(PairedDeviceStore::settingsPath().startsWith(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
}

QTEST_GUILESS_MAIN(TstPairedDeviceStore)
#include "tst_paireddevicestore.moc"

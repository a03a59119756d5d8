// The support report: what it tells, and that no account or password of any
// slot gets into it, wherever such a text turns up.
#include "dataprotection.h"
#include "devicereplies.h"
#include "paireddevicestore.h"
#include "supportreport.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reversible stand-in for the key store: its key comes at once or not until
// the test says so.
class TestProtector : public DataProtector
{
public:
    explicit TestProtector(bool atOnce)
        : m_atOnce(atOnce)
    { }
    int fetches = 0;

protected:
    void startKeyFetch() override
    {
        ++fetches;
        if (m_atOnce)
            finishKeyFetch(true);
    }
    Status protect(const QByteArray &clear, QByteArray *sealed) override
    {
        *sealed = "t" + clear.toBase64();
        return Status::Ok;
    }
    Status unprotect(const QByteArray &sealed, QByteArray *clear) override
    {
        *clear = QByteArray::fromBase64(sealed.mid(1));
        return Status::Ok;
    }

private:
    bool m_atOnce;
};

SearchDeviceInfo unit(const QString &ip, const QString &mac, const QString &product, const QString &model)
{
    SearchDeviceInfo info;
    info.ipAddress = ip;
    info.macAddress = mac;
    info.productName = product;
    info.modelName = model;
    info.age = 1;
    return info;
}

SupportFacts sampleFacts()
{
    SupportFacts f;
    f.generated = QDateTime(QDate(2026, 12, 18), QTime(10, 30));
    f.programVersion = QStringLiteral("1.0.0");
    f.qtRuntimeVersion = QStringLiteral("5.15.8");
    f.qtBuildVersion = QStringLiteral("5.15.8");
    f.operatingSystem = QStringLiteral("Windows 11 Version 23H2");
    f.settingsPath = QStringLiteral("C:/Users/u/AppData/Local/RD Control Panel/settings.ini");
    f.logPath = QStringLiteral("C:/Users/u/AppData/Local/RD Control Panel/rdcp.log");
    f.networks = { { QStringLiteral("Ethernet"), QStringLiteral("192.168.1.5"), 24,
                       QStringLiteral("192.168.1.255") },
        { QStringLiteral("VPN"), QStringLiteral("10.8.0.2"), 32, QString() } };
    f.units = { unit(QStringLiteral("192.168.1.20"), QStringLiteral("00:1a:2b:3c:4d:5e"),
        QStringLiteral("RD210"), QStringLiteral("RD210 Pro")) };
    f.launchSlot = 2;
    f.paired = { { 1, QStringLiteral("192.168.1.20"), QStringLiteral("RD210 Pro"),
                     QStringLiteral("00:1a:2b:3c:4d:5e"), QStringLiteral("stage left"), true },
        { 3, QStringLiteral("192.168.1.31"), QStringLiteral("RD210"), QString(), QString(), false } };
    f.hotkeysEnabled = true;
    f.autostart = false;
    for (int i = 0; i < 250; ++i)
        f.logLines.append(QStringLiteral("log line %1.").arg(i));
    return f;
}

} // namespace

class TestSupportReport : public QObject
{
    Q_OBJECT
private slots:
    void tellsWhatSupportNeeds();
    void emptyAndBackgroundStates();
    void secretsNeverAppear_data();
    void secretsNeverAppear();
    void gatheredFromTheStoreHoldsNoLogin_data();
    void gatheredFromTheStoreHoldsNoLogin();
};

void TestSupportReport::tellsWhatSupportNeeds()
{
    const QString report = SupportReport::build(sampleFacts());
    const QStringList expected = {
        QStringLiteral("Program version: 1.0.0"),
        QStringLiteral("Qt version: 5.15.8 (built with 5.15.8)"),
        QStringLiteral("Operating system: Windows 11 Version 23H2"),
        QStringLiteral("Settings file: C:/Users/u/AppData/Local/RD Control Panel/settings.ini"),
        QStringLiteral("Ethernet: 192.168.1.5/24, broadcast 192.168.1.255"),
        QStringLiteral("VPN: 10.8.0.2/32, broadcast -"),
        QStringLiteral("IP 192.168.1.20, MAC 00:1a:2b:3c:4d:5e, product RD210, model RD210 Pro"),
        QStringLiteral("Launch slot: 2"),
        QStringLiteral("Slot 1: IP 192.168.1.20, model RD210 Pro, MAC 00:1a:2b:3c:4d:5e, remark stage left, "
                       "login stored yes"),
        QStringLiteral("Slot 3: IP 192.168.1.31, model RD210, MAC -, remark -, login stored no"),
        QStringLiteral("Global hotkeys: on"),
        QStringLiteral("Launch on startup: off"),
        QStringLiteral("log line 50.\n"),
        QStringLiteral("log line 249.\n"),
    };
    for (const QString &text : expected)
        QVERIFY2(report.contains(text), qPrintable(text + QStringLiteral("\n---\n") + report));
    // The last 200 lines, no more.
    QVERIFY(!report.contains(QStringLiteral("log line 49.")));
    QVERIFY(report.indexOf(QStringLiteral("log line 50.")) < report.indexOf(QStringLiteral("log line 249.")));
}

void TestSupportReport::emptyAndBackgroundStates()
{
    SupportFacts f;
    f.searchRunning = false;
    const QString report = SupportReport::build(f);
    QVERIFY(report.contains(QStringLiteral("the search does not run in this copy")));
    QVERIFY(report.contains(QStringLiteral("Launch slot: none")));
    QVERIFY(report.contains(QStringLiteral("Log file: -")));

    f.searchRunning = true;
    QVERIFY(!SupportReport::build(f).contains(QStringLiteral("the search does not run")));
}

void TestSupportReport::secretsNeverAppear_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("text"); // what turns up there
    const QString account = QStringLiteral("operator7");
    const QString password = QStringLiteral("Pa55:word!");
    QTest::newRow("account in a log line") << "log" << account << password << account;
    QTest::newRow("password in a log line") << "log" << account << password << password;
    QTest::newRow("auth header in a log line")
        << "log" << account << password << QStringLiteral("Basic b3BlcmF0b3I3OlBhNTU6d29yZCE=");
    QTest::newRow("account as the remark") << "remark" << account << password << account;
    QTest::newRow("password in a unit's model") << "unit" << account << password << password;
    // One secret inside or across another: masking them one after the other
    // leaves a part of one readable.
    QTest::newRow("password holds the account")
        << "log" << QStringLiteral("admin") << QStringLiteral("admin123") << QStringLiteral("admin123");
    QTest::newRow("password holds the account, in a remark")
        << "remark" << QStringLiteral("admin") << QStringLiteral("admin123") << QStringLiteral("admin123");
    QTest::newRow("account runs into the password")
        << "log" << QStringLiteral("stagemanager") << QStringLiteral("manager2024")
        << QStringLiteral("stagemanager2024");
}

void TestSupportReport::secretsNeverAppear()
{
    QFETCH(QString, where);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, text);
    SupportFacts f = sampleFacts();
    const QString normal = SupportReport::build(f);
    // What the program gathers for a slot: account, password, the header and its value.
    const QString header = QString::fromLatin1(DeviceReplies::basicAuthorization(account, password));
    f.secrets = QStringList { account, password, header, header.mid(header.indexOf(QLatin1Char(' ')) + 1),
        QString() };
    if (where == QLatin1String("log"))
        f.logLines.append(QStringLiteral("requestDeviceMac() ip = 192.168.1.20 , value = ") + text);
    else if (where == QLatin1String("remark"))
        f.paired[0].remark = text;
    else
        f.units[0].modelName = QStringLiteral("RD210 ") + text;

    const QString report = SupportReport::build(f);
    QVERIFY2(!report.contains(text), qPrintable(report));
    // Not even a part of a secret, unless the report says it anyway.
    for (const QString &secret : { account, password, header }) {
        for (int from = 0; from + 4 <= secret.size(); ++from) {
            const QString part = secret.mid(from, 4);
            QVERIFY2(!report.contains(part) || normal.contains(part),
                qPrintable(QStringLiteral("\"%1\" of \"%2\" remains:\n%3").arg(part, secret, report)));
        }
    }
    QVERIFY(report.contains(QStringLiteral("***")));
    // An empty secret masks nothing.
    QVERIFY(report.contains(QStringLiteral("log line 249.")));
}

void TestSupportReport::gatheredFromTheStoreHoldsNoLogin_data()
{
    QTest::addColumn<bool>("keyAtHand");
    QTest::newRow("key at hand") << true;
    QTest::newRow("key not fetched") << false;
}

void TestSupportReport::gatheredFromTheStoreHoldsNoLogin()
{
    QFETCH(bool, keyAtHand);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const QStringList accounts
        = { QStringLiteral("admin1"), QStringLiteral("oper2"), QStringLiteral("guest3") };
    const QStringList passwords
        = { QStringLiteral("s3cret-one"), QStringLiteral("s3cret-two"), QStringLiteral("s3cret-3") };
    {
        TestProtector writer(true);
        writer.fetchKey();
        PairedDeviceStore store(path, &writer);
        for (int slot = 1; slot <= 3; ++slot) {
            store.saveDevice(slot, QStringLiteral("RD210"), QStringLiteral("10.77.0.%1").arg(10 + slot),
                QStringLiteral("02:52:44:4d:00:%1").arg(slot, 2, 10, QLatin1Char('0')));
            store.setLoginAuth(slot, accounts.at(slot - 1), passwords.at(slot - 1));
            store.setRemark(slot, QStringLiteral("desk %1").arg(slot));
        }
        store.setLaunchIndex(2);
    }

    TestProtector reader(keyAtHand);
    if (keyAtHand)
        reader.fetchKey();
    const int fetchesBefore = reader.fetches;
    PairedDeviceStore store(path, &reader);
    SupportFacts f;
    SupportReport::gatherSlots(f, store);
    // The log as a pairing by typed address leaves it, and worse.
    f.logLines
        = QStringList { QStringLiteral("requestDeviceMac() ip = \"10.77.0.12\" , username = \"oper2\""),
              QStringLiteral("stored admin1 guest3") };
    if (keyAtHand)
        f.logLines.append(QStringLiteral("s3cret-one s3cret-two s3cret-3 Basic YWRtaW4xOnMzY3JldC1vbmU="));
    const QString report = SupportReport::build(f);

    // A report never makes the key store ask for an unlock.
    QCOMPARE(reader.fetches, fetchesBefore);
    for (int slot = 1; slot <= 3; ++slot) {
        QVERIFY2(report.contains(QStringLiteral(
                     "Slot %1: IP 10.77.0.%2, model RD210, MAC 02:52:44:4d:00:0%1, remark desk "
                     "%1, login stored yes")
                                     .arg(slot)
                                     .arg(10 + slot)),
            qPrintable(report));
    }
    QVERIFY(report.contains(QStringLiteral("Launch slot: 2")));
    for (const QString &secret : accounts + passwords)
        QVERIFY2(!report.contains(secret), qPrintable(secret));
    QVERIFY(!report.contains(QStringLiteral("YWRtaW4x")));
    QVERIFY(report.contains(QStringLiteral("username = \"***\"")));
}

QTEST_GUILESS_MAIN(TestSupportReport)
#include "tst_supportreport.moc"

// Hosts on the LAN that claim a paired unit's MAC: the program follows its
// unit to a new address only when the host there is that unit at the link
// layer. An impostor (its own link-layer address, the unit's MAC in its
// discovery replies, "RD210" or "RD210 Pro" from /model) gets nothing: no
// request at all, so no login and no Basic authorization, and the slot never
// points at it. The program here is the real executable with the real web
// engine and key store; the simulated units each have a MAC of their own.
#include "apprunner.h"
#include "dataprotection.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "testmain.h"

#include <QJsonDocument>
#include <QSettings>

namespace {
const QString IpA = QStringLiteral("10.77.0.10");
const QString MacA = QStringLiteral("02:52:44:00:00:0a");
const QString IpOther = QStringLiteral("10.77.0.15");
const QString MacOther = QStringLiteral("02:66:66:00:00:0f");
const QString MovedA = QStringLiteral("10.77.0.21");
} // namespace

class TestImpostor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void claimAtStart_data();
    void claimAtStart();
    void impostorAfterTheUnitWentSilent();

private:
    // A program with unit A in slot 1, its launch slot, with A's login sealed.
    void pairA(AppRunner &app);
    QString storedIp(const AppRunner &app) const
    {
        return QSettings(app.dataDir() + QStringLiteral("/RD Control Panel/settings.ini"), QSettings::IniFormat)
            .value(QStringLiteral("key_pair_device_ip_1"))
            .toString();
    }
    // Nothing reached the host at ip but, at most, connections without a request.
    static bool untouched(SimClient &sim, const QString &ip)
    {
        return sim.record(ip, QStringLiteral("http")).isEmpty() && sim.record(ip, QStringLiteral("wsOpen")).isEmpty()
            && sim.record(ip, QStringLiteral("page")).isEmpty() && sim.record(ip, QStringLiteral("login")).isEmpty();
    }
};

void TestImpostor::initTestCase()
{
    RDCP_REQUIRE_LAB();
    DataProtector *protector = DataProtector::platform();
    protector->fetchKey();
    QTRY_COMPARE_WITH_TIMEOUT(protector->keyState(), DataProtector::KeyState::Ready, 10000);
}

void TestImpostor::pairA(AppRunner &app)
{
    PairedDeviceStore store(app.dataDir() + QStringLiteral("/RD Control Panel/settings.ini"), DataProtector::platform());
    store.saveDevice(1, QStringLiteral("RD210"), IpA, MacA);
    store.setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("admin"));
    store.setLaunchIndex(1);
}

void TestImpostor::claimAtStart_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("linkMac"); // the other host's link-layer address
    QTest::addColumn<QString>("logged"); // why it was not followed

    QTest::newRow("impostor") << "RD210" << MacOther << "is not the paired MAC";
    QTest::newRow("impostor, another product") << "RD210 Pro" << MacOther << "is not the paired MAC";
    // The same MAC twice on the link: the unit at the stored address keeps its slot.
    QTest::newRow("same MAC, unit still there") << "RD210" << MacA << "still answers at the stored address";
}

// The other host answers discovery with A's MAC from before the start, while
// A itself is online at its stored address.
void TestImpostor::claimAtStart()
{
    QFETCH(QString, product);
    QFETCH(QString, linkMac);
    QFETCH(QString, logged);
    SimClient sim({ SimClient::unit(IpA, { { "id", "a" }, { "mac", MacA } }),
        SimClient::unit(IpOther, { { "id", "other" }, { "mac", MacA }, { "linkMac", linkMac }, { "product", product } }) });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    AppRunner app;
    pairA(app);
    app.start();

    // A is opened and logged in as if the other host were not there.
    QTRY_VERIFY_WITH_TIMEOUT(
        !sim.record(IpA, QStringLiteral("wsOpen")).isEmpty() || !untouched(sim, IpOther), 40000);
    QTest::qWait(2000);
    QVERIFY2(untouched(sim, IpOther), qPrintable(QJsonDocument(sim.record(IpOther)).toJson()));
    QCOMPARE(storedIp(app), IpA);
    QCOMPARE(sim.record(IpA, QStringLiteral("login")).size(), 1);
    QVERIFY2(app.log().contains(QStringLiteral("not following slot 1 to \"") + IpOther), qPrintable(app.log()));
    QVERIFY2(app.log().contains(logged), qPrintable(app.log()));
    app.kill();
}

// A goes silent while shown; the impostor keeps claiming its MAC. The offline
// page comes and stays on A; once A is back at a new address (the same host),
// the program follows it there and logs in without a click.
void TestImpostor::impostorAfterTheUnitWentSilent()
{
    SimClient sim({ SimClient::unit(IpA, { { "id", "a" }, { "mac", MacA } }) });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    AppRunner app;
    pairA(app);
    app.start();
    QVERIFY2(sim.waitForRecord(IpA, QStringLiteral("wsOpen"), 1, 40000), qPrintable(app.log()));

    QVERIFY(sim.addUnit(SimClient::unit(IpOther, { { "id", "other" }, { "mac", MacA }, { "linkMac", MacOther } })));
    QVERIFY(sim.setFault(QStringLiteral("a"), QStringLiteral("silent"), true));
    QVERIFY2(app.waitForLog(QStringLiteral("handleLoginFail()"), 30000), qPrintable(app.log()));
    // The search after the loss, then the offline page's watch, go on hearing the claim.
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains(QStringLiteral("not following slot 1 to \"") + IpOther)
            || !untouched(sim, IpOther),
        30000);
    // A claim not followed is set aside for 30 s: neither the offline page's
    // watch nor the follow step takes it up again meanwhile.
    QTest::qWait(27000);
    QVERIFY2(untouched(sim, IpOther), qPrintable(QJsonDocument(sim.record(IpOther)).toJson()));
    QCOMPARE(storedIp(app), IpA);
    QCOMPARE(app.log().count(QStringLiteral("not following slot 1 to \"") + IpOther), 1);
    QVERIFY2(app.log().count(QStringLiteral("unit of slot 1 heard at \"") + IpOther) <= 1, qPrintable(app.log()));

    // The search keeps one entry per MAC and product, and the claim answers
    // after the unit: while it goes on, the unit's new address is not heard.
    QVERIFY(sim.removeUnit(QStringLiteral("other")));
    QVERIFY(sim.clearRecord(QStringLiteral("a")));
    QVERIFY(sim.moveUnit(QStringLiteral("a"), MovedA));
    QVERIFY(sim.clearFaults(QStringLiteral("a")));
    QVERIFY2(sim.waitForRecord(QStringLiteral("a"), QStringLiteral("login"), 1, 60000), qPrintable(app.log()));
    QCOMPARE(storedIp(app), MovedA);
    app.kill();
}

RDCP_TEST_MAIN(TestImpostor)
#include "tst_impostor.moc"

// Another host at a paired unit's stored address: on a LAN an address goes to
// another machine once the unit is away and its lease runs out. That host is
// asked for the model as any host there would be, and gets nothing more: no
// login, no Basic authorization, no page of the unit's, no hotkey link, no
// bridge answer, so no settings write either. The offline page names it; the
// unit itself, once heard at its new address on the same network, is
// followed and logged into there. A unit on another of the computer's
// networks is only offered, and a unit behind a bridge that rewrites its MAC
// is connected once the user says so. The program is the real executable
// with the real web engine and key store; each simulated host has a
// link-layer address of its own.
#include "apprunner.h"
#include "dataprotection.h"
#include "pagedriver.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "testmain.h"

#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>

namespace {
const QString IpA = QStringLiteral("10.77.0.10");
const QString MacA = QStringLiteral("02:52:44:00:00:0a");
const QString MacOther = QStringLiteral("02:66:66:00:00:0f");
const QString MacBridge = QStringLiteral("02:bb:00:00:00:01");
const QString MovedA = QStringLiteral("10.77.0.21");
const QString SecondNetworkIp = QStringLiteral("10.78.0.10");
const int kDebugPort = 9361;

// Runs ip(8) with args on the unit side of the lab (unitSide) or here.
bool ipCommand(const QStringList &args, bool unitSide)
{
    QProcess ip;
    QStringList all = args;
    if (unitSide)
        all = QStringList { QStringLiteral("-t"), QString::fromLatin1(qgetenv("RDCP_LAB_UNITNS_PID")),
            QStringLiteral("-n"), QStringLiteral("--"), QStringLiteral("ip") }
            + args;
    ip.start(unitSide ? QStringLiteral("nsenter") : QStringLiteral("ip"), all);
    return ip.waitForFinished(5000) && ip.exitCode() == 0;
}

int modelRequests(SimClient &sim, const QString &unit)
{
    int n = 0;
    for (const QJsonValue &v : sim.record(unit, QStringLiteral("http")))
        n += v.toObject().value(QLatin1String("target")).toString() == QLatin1String("/model");
    return n;
}

QString otherDeviceLine()
{
    return QStringLiteral(
        "slot 1: another device answers at %1: its link-layer MAC %2 is not the paired MAC %3")
        .arg(IpA, MacOther, MacA);
}
} // namespace

class TestAddressTakeover : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void takenBeforeTheStart_data();
    void takenBeforeTheStart();
    void takenWhileRunning();
    void secondNetworkIsOffered();
    void macRewritingBridge();

private:
    void pairA(AppRunner &app);
    static QSettings settings(const AppRunner &app)
    {
        return QSettings(
            app.dataDir() + QStringLiteral("/RD Control Panel/settings.ini"), QSettings::IniFormat);
    }
    static QString storedIp(const AppRunner &app)
    {
        return settings(app).value(QStringLiteral("key_pair_device_ip_1")).toString();
    }
    // What reached the host: at most the decision's model request and the
    // periodic check, neither with a login; nothing of the web engine, the
    // page, the bridge or the hotkey link.
    static QStringList whatReached(SimClient &sim, const QString &unit);
};

void TestAddressTakeover::initTestCase()
{
    RDCP_REQUIRE_LAB();
    DataProtector *protector = DataProtector::platform();
    protector->fetchKey();
    QTRY_COMPARE_WITH_TIMEOUT(protector->keyState(), DataProtector::KeyState::Ready, 10000);
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", QByteArray::number(kDebugPort));
}

void TestAddressTakeover::pairA(AppRunner &app)
{
    PairedDeviceStore store(
        app.dataDir() + QStringLiteral("/RD Control Panel/settings.ini"), DataProtector::platform());
    store.saveDevice(1, QStringLiteral("RD210"), IpA, MacA);
    store.setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("admin"));
    store.setLaunchIndex(1);
}

QStringList TestAddressTakeover::whatReached(SimClient &sim, const QString &unit)
{
    QStringList problems;
    for (const QJsonValue &v : sim.record(unit, QStringLiteral("http"))) {
        const QJsonObject e = v.toObject();
        const QJsonObject headers = e.value(QLatin1String("headers")).toObject();
        const QString target = e.value(QLatin1String("target")).toString();
        if (headers.contains(QLatin1String("Authorization")))
            problems << QStringLiteral("Basic authorization on ") + target;
        if (headers.value(QLatin1String("User-Agent")).toString().contains(QLatin1String("QtWebEngine")))
            problems << QStringLiteral("a page load of ") + target;
        else if (target != QLatin1String("/model") && target != QLatin1String("/"))
            problems << QStringLiteral("a request for ") + target;
    }
    for (const char *type : { "wsOpen", "ws", "login", "page", "bridge", "event" }) {
        const QJsonArray entries = sim.record(unit, QString::fromLatin1(type));
        if (!entries.isEmpty())
            problems << QString::fromLatin1(type) + QLatin1Char(' ')
                    + QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)).left(300);
    }
    return problems;
}

void TestAddressTakeover::takenBeforeTheStart_data()
{
    QTest::addColumn<bool>("unitMoved"); // else it is off
    QTest::addColumn<QString>("claimedMac"); // what the other host says in discovery
    QTest::newRow("unit off, host claims its own MAC") << false << MacOther;
    QTest::newRow("unit off, host claims the unit's MAC") << false << MacA;
    QTest::newRow("unit moved, host claims its own MAC") << true << MacOther;
}

// The other host holds the address from before the start.
void TestAddressTakeover::takenBeforeTheStart()
{
    QFETCH(bool, unitMoved);
    QFETCH(QString, claimedMac);
    QList<QJsonObject> hosts { SimClient::unit(
        IpA, { { "id", "other" }, { "mac", claimedMac }, { "linkMac", MacOther } }) };
    if (unitMoved)
        hosts << SimClient::unit(MovedA, { { "id", "a" }, { "mac", MacA } });
    SimClient sim(hosts);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    AppRunner app;
    pairA(app);
    PageDriver driver(kDebugPort);
    app.start();

    // Asked for the model as any host there would be; what else reached it
    // by the time the start, its page and the retry after the loss are over.
    QVERIFY2(
        sim.waitForRecord(QStringLiteral("other"), QStringLiteral("http"), 1, 30000), qPrintable(app.log()));
    QTest::qWait(8000);
    QStringList problems = whatReached(sim, QStringLiteral("other"));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY2(app.log().contains(otherDeviceLine()), qPrintable(app.log()));
    if (unitMoved) {
        // Found at its new address and logged into there, without a click.
        QVERIFY2(
            sim.waitForRecord(QStringLiteral("a"), QStringLiteral("login"), 1, 60000), qPrintable(app.log()));
        QCOMPARE(storedIp(app), MovedA);
        QVERIFY(sim.waitForRecord(QStringLiteral("a"), QStringLiteral("wsOpen"), 1, 20000));
    } else {
        QVERIFY2(driver.attach(QStringLiteral("qrc:///assets/html/live.html"), 20000),
            qPrintable(driver.errorString()));
        QVERIFY2(
            driver.waitFor(
                QStringLiteral("document.getElementById('hint_string').textContent.indexOf('%1') >= 0"
                               " && document.getElementById('hint_string').textContent.indexOf('%2') >= 0"
                               " && !document.getElementById('btnConnectAnyway').hidden")
                    .arg(MacOther, MacA),
                20000),
            qPrintable(driver.eval(QStringLiteral("document.body.innerText")).toString()));
        QTest::qWait(12000); // a periodic check or two, the retry after the loss
        QCOMPARE(storedIp(app), IpA);
    }
    problems = whatReached(sim, QStringLiteral("other"));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY(!settings(app).contains(QStringLiteral("key_pair_device_remark_1")));
    QCOMPARE(app.log().count(otherDeviceLine()), 1);
    app.kill();
}

// The unit goes while it is shown, another host takes its address, then the
// computer gets a second address: the decision that follows asks the host
// there, and gives it nothing.
void TestAddressTakeover::takenWhileRunning()
{
    SimClient sim({ SimClient::unit(IpA, { { "id", "a" }, { "mac", MacA } }) });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    AppRunner app;
    pairA(app);
    app.start();
    QVERIFY2(
        sim.waitForRecord(QStringLiteral("a"), QStringLiteral("wsOpen"), 1, 40000), qPrintable(app.log()));

    QVERIFY(sim.removeUnit(QStringLiteral("a")));
    QVERIFY(sim.addUnit(SimClient::unit(IpA, { { "id", "other" }, { "mac", MacOther } })));
    // The periodic check (every 10 s) is answered, by the other host.
    QTest::qWait(14000);
    const int asked = modelRequests(sim, QStringLiteral("other"));
    const QStringList second { QStringLiteral("10.77.0.2/24"), QStringLiteral("dev"),
        QStringLiteral("rdpc0") };
    QVERIFY(ipCommand(QStringList { QStringLiteral("addr"), QStringLiteral("add") } + second, false));
    auto removeSecond = qScopeGuard([&] {
        ipCommand(QStringList { QStringLiteral("addr"), QStringLiteral("del") } + second, false);
    });
    // The decision on the address change asks the host at the address again.
    QTRY_VERIFY_WITH_TIMEOUT(modelRequests(sim, QStringLiteral("other")) > asked, 20000);
    QTest::qWait(5000);
    const QStringList problems = whatReached(sim, QStringLiteral("other"));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // That answer was the loss: the program says why, and looks for the unit.
    QVERIFY2(app.log().contains(otherDeviceLine()), qPrintable(app.log()));
    QVERIFY(app.log().contains(QStringLiteral("handleLoginFail()")));
    QCOMPARE(storedIp(app), IpA);
    app.kill();
}

// A host on the computer's second network whose MAC is the unit's, once the
// unit is off: not followed by itself; offered, and taken on the user's yes.
void TestAddressTakeover::secondNetworkIsOffered()
{
    SimClient sim({ SimClient::unit(IpA, { { "id", "a" }, { "mac", MacA } }) });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    AppRunner app;
    pairA(app);
    PageDriver driver(kDebugPort);
    app.start();
    QVERIFY2(
        sim.waitForRecord(QStringLiteral("a"), QStringLiteral("wsOpen"), 1, 40000), qPrintable(app.log()));

    // Switched off: nothing answers at its address any more.
    QVERIFY(sim.removeUnit(QStringLiteral("a")));
    const QStringList address { IpA + QStringLiteral("/24"), QStringLiteral("dev"),
        QStringLiteral("rdnet0") };
    QVERIFY(ipCommand(QStringList { QStringLiteral("addr"), QStringLiteral("del") } + address, true));
    auto restore = qScopeGuard([&] {
        ipCommand(QStringList { QStringLiteral("addr"), QStringLiteral("add") } + address, true);
    });
    QVERIFY(sim.addUnit(SimClient::unit(SecondNetworkIp, { { "id", "copy" }, { "mac", MacA } })));
    const QString offered
        = QStringLiteral("slot 1: its unit answers at %1 on another network").arg(SecondNetworkIp);
    // Once the loss has been noticed and the copy heard, it is either offered or followed.
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains(offered) || storedIp(app) != IpA, 60000);
    QTest::qWait(3000);
    QCOMPARE(storedIp(app), IpA);
    QVERIFY2(whatReached(sim, QStringLiteral("copy")).isEmpty(),
        qPrintable(whatReached(sim, QStringLiteral("copy")).join('\n')));
    QVERIFY2(app.log().contains(offered), qPrintable(app.log()));

    QVERIFY2(driver.attach(QStringLiteral("qrc:///assets/html/live.html"), 20000),
        qPrintable(driver.errorString()));
    QVERIFY2(driver.waitFor(
                 QStringLiteral("!document.getElementById('btnUseNetwork').hidden"
                                " && document.getElementById('network_hint').textContent.indexOf('%1') >= 0")
                     .arg(SecondNetworkIp),
                 20000),
        qPrintable(driver.eval(QStringLiteral("document.body.innerText")).toString()));
    driver.eval(QStringLiteral("document.getElementById('btnUseNetwork').click(), true"));
    QVERIFY2(
        sim.waitForRecord(QStringLiteral("copy"), QStringLiteral("login"), 1, 40000), qPrintable(app.log()));
    QCOMPARE(storedIp(app), SecondNetworkIp);
    app.kill();
}

// A unit whose frames come with a repeater's MAC: refused at first, connected
// after "Connect anyway", and so again after a restart.
void TestAddressTakeover::macRewritingBridge()
{
    SimClient sim({ SimClient::unit(IpA, { { "id", "a" }, { "mac", MacA }, { "linkMac", MacBridge } }) });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    AppRunner app;
    pairA(app);
    {
        PageDriver driver(kDebugPort);
        app.start();
        const QString refused = QStringLiteral("slot 1: another device answers at %1: its link-layer MAC %2")
                                    .arg(IpA, MacBridge);
        QVERIFY2(app.waitForLog(refused, 30000), qPrintable(app.log()));
        QVERIFY2(driver.attach(QStringLiteral("qrc:///assets/html/live.html"), 20000),
            qPrintable(driver.errorString()));
        QVERIFY2(driver.waitFor(QStringLiteral("!document.getElementById('btnConnectAnyway').hidden"), 20000),
            qPrintable(driver.eval(QStringLiteral("document.body.innerText")).toString()));
        QVERIFY2(whatReached(sim, QStringLiteral("a")).isEmpty(),
            qPrintable(whatReached(sim, QStringLiteral("a")).join('\n')));
        driver.eval(QStringLiteral("document.getElementById('btnConnectAnyway').click(), true"));
        QVERIFY2(
            sim.waitForRecord(QStringLiteral("a"), QStringLiteral("login"), 1, 40000), qPrintable(app.log()));
        QVERIFY(sim.waitForRecord(QStringLiteral("a"), QStringLiteral("wsOpen"), 1, 20000));
        QCOMPARE(settings(app).value(QStringLiteral("key_pair_device_link_mac_1")).toString(), MacBridge);
        app.kill();
    }
    QVERIFY(sim.clearRecord(QStringLiteral("a")));
    AppRunner again;
    again.shareFoldersWith(app);
    again.start();
    QVERIFY2(
        sim.waitForRecord(QStringLiteral("a"), QStringLiteral("login"), 1, 40000), qPrintable(again.log()));
    QVERIFY(!again.log().contains(QStringLiteral("another device answers")));
    again.kill();
}

RDCP_TEST_MAIN(TestAddressTakeover)
#include "tst_addresstakeover.moc"

// The page bridge without pages: what it answers from the store, what it
// writes, what it re-emits, and which page origins it serves.
#include "logcapture.h"
#include "paireddevicestore.h"
#include "webengineviewobj.h"

#include <QSignalSpy>
#include <QtTest>

class TestWebEngineViewObj : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void pairInfo_data();
    void pairInfo();
    void freshFileAnswers();
    void reEmitted_data();
    void reEmitted();
    void loginPairGoesToLaunchSlot();
    void remarkGoesToTheSlotNamed_data();
    void remarkGoesToTheSlotNamed();
    void languageStoredBeforeSignal();
    void originAllowed_data();
    void originAllowed();
};

void TestWebEngineViewObj::init()
{
    PairedDeviceStore store;
    for (int slot = 1; slot <= 3; ++slot)
        store.removeDevice(slot);
    store.resetLaunchIndex();
}

void TestWebEngineViewObj::pairInfo_data()
{
    QTest::addColumn<QStringList>("filled"); // slot|ip|model|remark
    QTest::addColumn<QString>("json");
    QTest::newRow("none") << QStringList() << "[]";
    QTest::newRow("only slot 3") << QStringList { "3|10.0.0.3|RD210|" }
                                 << R"([{"PairDeviceIP":"10.0.0.3","PairDeviceName":"RD210","PairIndex":3}])";
    QTest::newRow("remark shown only when set")
        << QStringList { "1|10.0.0.1|RD210|Lab", "2|10.0.0.2|RD210 Pro|" }
        << R"([{"PairDeviceIP":"10.0.0.1","PairDeviceName":"RD210","PairDeviceRemark":"Lab","PairIndex":1},)"
           R"({"PairDeviceIP":"10.0.0.2","PairDeviceName":"RD210 Pro","PairIndex":2}])";
    QTest::newRow("slot without IP left out") << QStringList { "1||RD210|Old", "2|10.0.0.2|RD210|" }
                                              << R"([{"PairDeviceIP":"10.0.0.2","PairDeviceName":"RD210","PairIndex":2}])";
    QTest::newRow("texts escaped as JSON") << QStringList { "1|10.0.0.1|RD\"210\\|a\nb" }
                                           << R"([{"PairDeviceIP":"10.0.0.1","PairDeviceName":"RD\"210\\",)"
                                              R"("PairDeviceRemark":"a\nb","PairIndex":1}])";
}

void TestWebEngineViewObj::pairInfo()
{
    QFETCH(QStringList, filled);
    QFETCH(QString, json);
    PairedDeviceStore store;
    for (const QString &s : filled) {
        const QStringList f = s.split(QLatin1Char('|'));
        const int slot = f.at(0).toInt();
        store.saveDevice(slot, f.at(2), f.at(1), QStringLiteral("02:00:00:00:00:0%1").arg(slot));
        store.setLoginAuth(slot, QStringLiteral("admin"), QStringLiteral("secret"));
        store.setRemark(slot, f.at(3));
    }
    WebEngineViewObj bridge;
    const QString answer = bridge.getPairDeviceInfo();
    QCOMPARE(answer, json);
    QVERIFY(!answer.contains(QLatin1String("secret")) && !answer.contains(QLatin1String("admin"))
            && !answer.contains(QLatin1String("02:00")));
}

void TestWebEngineViewObj::freshFileAnswers()
{
    WebEngineViewObj bridge;
    QCOMPARE(bridge.getSelectPairIndex(), QStringLiteral("0"));
    QCOMPARE(bridge.getSystemLanguage(), QStringLiteral("0"));
    QCOMPARE(bridge.getPairDeviceInfo(), QStringLiteral("[]"));
}

void TestWebEngineViewObj::reEmitted_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("emitted");
    QTest::newRow("pair an empty slot") << "pair 2 false" << "showPairDevicePage(2,true)";
    QTest::newRow("edit") << "edit 1 true" << "showPairDevicePage(1,true,false)";
    QTest::newRow("offline pair other") << "offline 3 true" << "showOfflinePairDevicePage(3,true)";
    QTest::newRow("unpair names the model") << "unpair 2 false" << "sigNotifyUnpairDevice(RD210 Pro,2,false)";
    QTest::newRow("unpair of no number") << "unpair x true" << "sigNotifyUnpairDevice(,x,true)";
    QTest::newRow("switch") << "switch 3 false" << "sigSwitchPairDevice(3)";
}

void TestWebEngineViewObj::reEmitted()
{
    QFETCH(QString, call);
    QFETCH(QString, emitted);
    PairedDeviceStore store;
    store.saveDevice(2, QStringLiteral("RD210 Pro"), QStringLiteral("10.0.0.2"), QString());
    WebEngineViewObj bridge;
    QStringList seen;
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    connect(&bridge, qOverload<QString, bool, bool>(&WebEngineViewObj::showPairDevicePage), this,
            [&](QString i, bool c, bool p) { seen << QStringLiteral("showPairDevicePage(%1,%2,%3)").arg(i, flag(c), flag(p)); });
    connect(&bridge, qOverload<QString, bool>(&WebEngineViewObj::showPairDevicePage), this,
            [&](QString i, bool c) { seen << QStringLiteral("showPairDevicePage(%1,%2)").arg(i, flag(c)); });
    connect(&bridge, &WebEngineViewObj::showOfflinePairDevicePage, this,
            [&](QString i, bool c) { seen << QStringLiteral("showOfflinePairDevicePage(%1,%2)").arg(i, flag(c)); });
    connect(&bridge, &WebEngineViewObj::sigNotifyUnpairDevice, this, [&](QString n, QString i, bool c) {
        seen << QStringLiteral("sigNotifyUnpairDevice(%1,%2,%3)").arg(n, i, flag(c));
    });
    connect(&bridge, &WebEngineViewObj::sigSwitchPairDevice, this,
            [&](QString i) { seen << QStringLiteral("sigSwitchPairDevice(%1)").arg(i); });

    const QStringList parts = call.split(QLatin1Char(' '));
    const QString &what = parts.at(0);
    const QString &index = parts.at(1);
    const bool current = parts.at(2) == QLatin1String("true");
    if (what == QLatin1String("pair"))
        bridge.handlePairDeviceEvent(index, current);
    else if (what == QLatin1String("edit"))
        bridge.handlePairEditEvent(index, current);
    else if (what == QLatin1String("offline"))
        bridge.handleOfflinePairOtherEvent(index, current);
    else if (what == QLatin1String("unpair"))
        bridge.handleUnpairDeviceEvent(index, current);
    else
        bridge.handleSwitchPairDevice(index);
    QCOMPARE(seen, QStringList { emitted });
}

void TestWebEngineViewObj::loginPairGoesToLaunchSlot()
{
    PairedDeviceStore store;
    store.saveDevice(1, QStringLiteral("RD210"), QStringLiteral("10.0.0.1"), QString());
    store.saveDevice(2, QStringLiteral("RD210"), QStringLiteral("10.0.0.2"), QString());
    store.setLoginAuth(2, QStringLiteral("keep"), QStringLiteral("kept"));
    store.setLaunchIndex(1);
    WebEngineViewObj bridge;
    LogCapture log;
    bridge.handleStoreLoginAuth(QStringLiteral("operator7"), QString());
    QCOMPARE(store.deviceAccount(1), QStringLiteral("operator7"));
    QCOMPARE(store.devicePassword(1), QString());
    QCOMPARE(store.deviceAccount(2), QStringLiteral("keep"));
    bridge.handleStoreLoginAuth(QStringLiteral("operator7"), QStringLiteral("pw-9911"));
    QCOMPARE(store.devicePassword(1), QStringLiteral("pw-9911"));
    QVERIFY(log.contains(QStringLiteral("handleStoreLoginAuth()")));
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(QLatin1String("operator7")) && !line.contains(QLatin1String("pw-9911")), qPrintable(line));
}

void TestWebEngineViewObj::remarkGoesToTheSlotNamed_data()
{
    QTest::addColumn<int>("launch"); // 0: none chosen
    QTest::addColumn<int>("edited");
    QTest::newRow("launch 1, edit 2") << 1 << 2;
    QTest::newRow("launch 3, edit 1") << 3 << 1;
    QTest::newRow("no launch slot, edit 3") << 0 << 3;
}

void TestWebEngineViewObj::remarkGoesToTheSlotNamed()
{
    QFETCH(int, launch);
    QFETCH(int, edited);
    PairedDeviceStore store;
    for (int slot = 1; slot <= 3; ++slot) {
        store.saveDevice(slot, QStringLiteral("RD210"), QStringLiteral("10.0.0.%1").arg(slot), QString());
        store.setRemark(slot, QStringLiteral("was %1").arg(slot));
    }
    if (launch)
        store.setLaunchIndex(launch);
    WebEngineViewObj bridge;
    bridge.updateDeviceRemark(QString::number(edited), QStringLiteral("Stage left"));
    QStringList remarks;
    QStringList expected;
    for (int slot = 1; slot <= 3; ++slot) {
        remarks << store.deviceRemark(slot);
        expected << (slot == edited ? QStringLiteral("Stage left") : QStringLiteral("was %1").arg(slot));
    }
    QCOMPARE(remarks, expected);
    QCOMPARE(store.launchIndex(), launch);
}

void TestWebEngineViewObj::languageStoredBeforeSignal()
{
    WebEngineViewObj bridge;
    PairedDeviceStore store;
    int seenStored = -1;
    int seenIndex = -1;
    connect(&bridge, &WebEngineViewObj::updateLangString, this, [&](int idx) {
        seenIndex = idx;
        seenStored = store.language();
    });
    bridge.updateLanguage(2);
    QCOMPARE(seenIndex, 2);
    QCOMPARE(seenStored, 2);
    QCOMPARE(bridge.getSystemLanguage(), QStringLiteral("2"));
    store.setLanguage(0);
}

void TestWebEngineViewObj::originAllowed_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<bool>("ok");
    QTest::newRow("unit root") << "http://10.77.0.10/" << "http://10.77.0.10" << true;
    QTest::newRow("unit page") << "http://10.77.0.10/res/html/live.html?x#y" << "http://10.77.0.10" << true;
    QTest::newRow("unit, port 80 written") << "http://10.77.0.10:80/res/html/setting.html" << "http://10.77.0.10" << true;
    QTest::newRow("other unit") << "http://10.77.0.11/" << "http://10.77.0.10" << false;
    QTest::newRow("address as prefix") << "http://10.77.0.100/" << "http://10.77.0.10" << false;
    QTest::newRow("other port") << "http://10.77.0.10:8080/" << "http://10.77.0.10" << false;
    QTest::newRow("https") << "https://10.77.0.10/" << "http://10.77.0.10" << false;
    QTest::newRow("user info host trick") << "http://10.77.0.10@10.66.0.1/" << "http://10.77.0.10" << false;
    QTest::newRow("local page on device bridge") << "qrc:///assets/html/setting.html" << "http://10.77.0.10" << false;
    QTest::newRow("no origin yet") << "http://10.77.0.10/" << "" << false;
    QTest::newRow("local page") << "qrc:///assets/html/system_webapp.html" << "qrc:///" << true;
    QTest::newRow("download page on local bridge") << "https://example.invalid/DownloadFile.aspx" << "qrc:///" << false;
    QTest::newRow("file page on local bridge") << "file:///tmp/x.html" << "qrc:///" << false;
    QTest::newRow("blank page") << "about:blank" << "qrc:///" << false;
    QTest::newRow("empty page") << "" << "http://10.77.0.10" << false;
}

void TestWebEngineViewObj::originAllowed()
{
    QFETCH(QString, page);
    QFETCH(QString, allowed);
    QFETCH(bool, ok);
    QCOMPARE(WebEngineViewObj::originAllowed(QUrl(page), QUrl(allowed)), ok);
}

QTEST_GUILESS_MAIN(TestWebEngineViewObj)
#include "tst_webengineviewobj.moc"

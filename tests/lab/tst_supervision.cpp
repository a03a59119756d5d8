// The start decision and the watch over the shown unit, in-process on the
// lab's display against simulated units: which page each event leads to, the
// timers around it, and what the unit was asked.
#include "confirmdialog.h"
#include "labwindow.h"
#include "logcapture.h"
#include "mainwindow.h"
#include "onlineprobe.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "testmain.h"
#include "utilitysearch.h"
#include "webengineviewobj.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkConfiguration>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QWebEngineView>

#include <memory>

namespace {
const QString IpA = QStringLiteral("10.77.0.10"); // RD210
const QString IpX = QStringLiteral("10.77.0.12"); // another model
const QString IpO = QStringLiteral("10.77.0.13"); // RD210 with old firmware
const QString IpB = QStringLiteral("10.77.0.11"); // RD210
const QString MovedA = QStringLiteral("10.77.0.21");
const QString MovedB = QStringLiteral("10.77.0.22");
const QString MacA = QStringLiteral("02:52:44:00:00:0a");
const QString MacB = QStringLiteral("02:52:44:00:00:0b");

constexpr int PageHome = 0;
constexpr int PageWeb = 1;
constexpr int PageLocalWeb = 2;
constexpr int PageNoInternet = 3;
constexpr int PageBackground = 4;
constexpr int PageReconnect = 5;

// The online check's facts, from the system or made up.
class TestProbe : public OnlineProbe
{
public:
    enum Mode { System, NoConfigurationRealInterfaces, NoConfigurationLoopbackOnly };
    Mode mode = System;

    QNetworkConfiguration defaultConfiguration(QNetworkConfigurationManager *manager) override
    {
        return mode == System ? OnlineProbe::defaultConfiguration(manager) : QNetworkConfiguration();
    }
    QList<InterfaceFacts> interfaces() override
    {
        if (mode != NoConfigurationLoopbackOnly)
            return OnlineProbe::interfaces();
        InterfaceFacts lo;
        lo.name = QStringLiteral("lo");
        lo.up = lo.running = lo.loopback = lo.hasIpv4 = true;
        return { lo };
    }
};
} // namespace

Q_DECLARE_METATYPE(TestProbe::Mode)

class TestSupervision : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void onlineCheck_data();
    void onlineCheck();
    void decision_data();
    void decision();
    void periodicCheck_data();
    void periodicCheck();
    void movedUnitIsFoundAgain();
    void unitBackAtNewAddressAfterTheRetry();
    void storedUnitOpenedWithoutLaunchSlotBecomesIt();
    void switchedOffUnitGoesOfflineInTime();
    void decisionsDoNotNest();
    void decisionAskedDuringPairChecksRunsAfter();
    void reconnectBar();
    void onlineNoticesAndRetry();
    void switchToAnUnreachableUnit_data();
    void switchToAnUnreachableUnit();
    void endingAAfterALossShowsTheLaunchUnit_data();
    void endingAAfterALossShowsTheLaunchUnit();
    void delayedDevicePageSwitchKeepsANewerPage_data();
    void delayedDevicePageSwitchKeepsANewerPage();
    void pairingUnitMovesOnItsLoginPage();
    void retryDecisionKeepsAPageOpenedMeanwhile();
    void oneSearchPerConnection();
    void pairingSearchWaitsForTheWindow();

private:
    void loseUnitA();
    int page() const { return m_w->form().stackedWidget_2->currentIndex(); }
    int requests(const QString &ip, const QString &method, const QString &target)
    {
        int n = 0;
        for (const QJsonValue &v : m_sim->record(ip, QStringLiteral("http"))) {
            const QJsonObject e = v.toObject();
            if (e.value("method").toString() == method && e.value("target").toString() == target)
                ++n;
        }
        return n;
    }
    int modelRequests(const QString &ip)
    {
        return requests(ip, QStringLiteral("GET"), QStringLiteral("/model"));
    }
    void storeLaunch(const QString &ip, const QString &mac = QString())
    {
        m_w->pairStore()->saveDevice(1, QStringLiteral("RD210"), ip, mac);
        m_w->pairStore()->setLaunchIndex(1);
    }
    static bool heardAt(const QString &ip)
    {
        QList<SearchDeviceInfo> list;
        UtilitySearch::getInstance()->getDeviceList(list);
        for (const SearchDeviceInfo &d : list)
            if (d.ipAddress == ip)
                return true;
        return false;
    }
    // Lets the offline step of a loss and the decision it may start run out.
    void waitOutLoss()
    {
        QTRY_COMPARE_WITH_TIMEOUT(page(), PageLocalWeb, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_w->isDeciding(), 7000);
    }

    std::unique_ptr<SimClient> m_sim;
    std::unique_ptr<MainWindow> m_w;
    TestProbe m_probe;
};

void TestSupervision::initTestCase()
{
    RDCP_REQUIRE_LAB();
    m_sim.reset(new SimClient({
        SimClient::unit(IpA, { { "id", "a" }, { "mac", MacA } }),
        SimClient::unit(IpB, { { "id", "b" }, { "mac", MacB } }),
        SimClient::unit(IpX, { { "model", "XY100" } }),
        SimClient::unit(IpO, { { "firmware", "old" } }),
    }));
    QVERIFY2(LabWindow::startUnits(*m_sim, LabWindow::Search::On), qPrintable(m_sim->errorString()));
}

void TestSupervision::init()
{
    m_probe.mode = TestProbe::System;
    m_w.reset(new MainWindow);
    m_w->setOnlineProbe(&m_probe);
    LabWindow::clearSlots(m_w->pairStore());
    QVERIFY(m_sim->clearRecord());
}

void TestSupervision::cleanup()
{
    for (const QString &ip : { IpA, IpB, IpX, IpO })
        m_sim->clearFaults(ip);
    QVERIFY2(LabWindow::endWindow(m_w), "the window's decision did not end");
}

// The session of the bearer layer's default configuration where there is
// one; the interfaces where there is none.
void TestSupervision::onlineCheck_data()
{
    QTest::addColumn<TestProbe::Mode>("mode");
    QTest::addColumn<bool>("online");
    QTest::newRow("default configuration's session") << TestProbe::System << true;
    QTest::newRow("no configuration: lab interfaces") << TestProbe::NoConfigurationRealInterfaces << true;
    QTest::newRow("no configuration: loopback only") << TestProbe::NoConfigurationLoopbackOnly << false;
}

void TestSupervision::onlineCheck()
{
    QFETCH(TestProbe::Mode, mode);
    QFETCH(bool, online);
    m_probe.mode = mode;
    QCOMPARE(m_w->isNetworkOnline(), online);

    // The decision follows the same verdict: a stored unit is only asked when online.
    storeLaunch(IpA);
    m_w->checkTimer()->start();
    m_w->startShowPage();
    if (online) {
        QCOMPARE(modelRequests(IpA), 1);
        QVERIFY(page() != PageNoInternet);
    } else {
        QCOMPARE(page(), PageNoInternet);
        QVERIFY(!m_w->checkTimer()->isActive());
        QCOMPARE(modelRequests(IpA), 0);
    }
}

// One row per start state of the decision: what is stored, how the unit
// answers, and where the window ends.
void TestSupervision::decision_data()
{
    QTest::addColumn<QString>("stored"); // slot 1, the launch slot
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("asked");

    QTest::newRow("nothing paired") << ""
                                    << "" << true << PageHome << false;
    QTest::newRow("nothing paired, offline") << ""
                                             << "" << false << PageNoInternet << false;
    QTest::newRow("unit answers") << IpA << "" << true << PageWeb << true;
    QTest::newRow("unit, computer offline") << IpA << "" << false << PageNoInternet << false;
    QTest::newRow("other model") << IpX << "" << true << PageLocalWeb << true;
    QTest::newRow("unit silent") << IpA << "silent" << true << PageLocalWeb << true;
    QTest::newRow("unit rebooting") << IpA << "reboot" << true << PageLocalWeb << true;
    QTest::newRow("old firmware opens all the same") << IpO << "" << true << PageWeb << true;
}

void TestSupervision::decision()
{
    QFETCH(QString, stored);
    QFETCH(QString, fault);
    QFETCH(bool, online);
    QFETCH(int, expected);
    QFETCH(bool, asked);

    if (!stored.isEmpty())
        storeLaunch(stored);
    if (!fault.isEmpty())
        QVERIFY(m_sim->setFault(
            stored, fault, fault == QLatin1String("reboot") ? QJsonValue(30) : QJsonValue(true)));
    m_probe.mode = online ? TestProbe::System : TestProbe::NoConfigurationLoopbackOnly;
    m_w->checkTimer()->start();
    QCOMPARE(page(), PageBackground);

    QElapsedTimer clock;
    clock.start();
    m_w->startShowPage();
    const qint64 decided = clock.elapsed();
    // A silent or rebooting unit records nothing; the check waited its 5 s for it.
    const bool unresponsive = !fault.isEmpty();
    if (unresponsive)
        QVERIFY2(decided >= 4700 && decided < 6000, qPrintable(QString::number(decided)));
    else
        QCOMPARE(modelRequests(stored), asked ? 1 : 0);
    m_sim->clearFaults(stored);
    QCOMPARE(m_w->currentIp(), stored);
    // A new installation's first decision makes slot 1 the launch slot.
    QCOMPARE(m_w->pairStore()->launchIndex(), online || !stored.isEmpty() ? 1 : 0);

    switch (expected) {
    case PageHome:
        QCOMPARE(page(), PageHome);
        QTRY_COMPARE_WITH_TIMEOUT(m_w->searchMode(), 0, 1000); // the search tab restarts 50 ms on
        QCOMPARE(m_w->form().stackedWidget->currentIndex(), 2);
        QVERIFY(!m_w->form().btnPair->isEnabled());
        break;
    case PageNoInternet:
        QCOMPARE(page(), PageNoInternet);
        QVERIFY(!m_w->checkTimer()->isActive());
        break;
    case PageLocalWeb:
        // The offline page a second after the failed check, not before.
        QVERIFY(page() != PageLocalWeb);
        QTRY_COMPARE_WITH_TIMEOUT(page(), PageLocalWeb, 2000);
        QVERIFY2(clock.elapsed() - decided >= 900, qPrintable(QString::number(clock.elapsed() - decided)));
        QCOMPARE(m_w->modelMismatch(), fault.isEmpty());
        // The first loss also rediscovers and decides once more; the unit,
        // answering again by then, is asked again.
        // (A request left hanging may be sent again when the unit drops it.)
        if (unresponsive)
            QTRY_VERIFY_WITH_TIMEOUT(modelRequests(stored) >= 1, 7000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(modelRequests(stored), 2, 7000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_w->isDeciding(), 7000);
        break;
    case PageWeb:
        QTRY_COMPARE_WITH_TIMEOUT(page(), PageWeb, 3000);
        QVERIFY2(clock.elapsed() - decided >= 1850, qPrintable(QString::number(clock.elapsed() - decided)));
        break;
    }
}

// The shown unit under supervision: each tick of the check and its outcome.
void TestSupervision::periodicCheck_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("rebootAsked");
    QTest::addColumn<bool>("posted");
    QTest::addColumn<bool>("supervised");

    QTest::newRow("answers") << "" << false << true << true;
    QTest::newRow("lost: silent") << "silent" << false << true << false;
    QTest::newRow("reboot asked: nothing sent") << "reboot" << true << false << true;
    QTest::newRow("reboot unasked: lost") << "reboot" << false << true << false;
}

void TestSupervision::periodicCheck()
{
    QFETCH(QString, fault);
    QFETCH(bool, rebootAsked);
    QFETCH(bool, posted);
    QFETCH(bool, supervised);

    storeLaunch(IpA);
    m_w->form().stackedWidget_2->setCurrentIndex(PageWeb); // the unit's page is shown
    m_w->checkTimer()->start();
    if (!fault.isEmpty())
        QVERIFY(m_sim->setFault(
            IpA, fault, fault == QLatin1String("reboot") ? QJsonValue(30) : QJsonValue(true)));
    if (rebootAsked)
        m_w->handleReboot();

    QVERIFY(QMetaObject::invokeMethod(m_w.get(), "checkNetworkAndDeviceConnection"));
    QCOMPARE(m_w->postTimer()->isActive(), posted);
    QTRY_VERIFY_WITH_TIMEOUT(!m_w->postTimer()->isActive(), 4000);
    QCOMPARE(m_w->checkTimer()->isActive(), supervised);
    if (supervised) {
        QCOMPARE(page(), PageWeb);
    } else {
        m_sim->clearFaults(IpA);
        waitOutLoss();
    }
    if (!fault.isEmpty() && fault != QLatin1String("silent"))
        return; // a rebooting unit records nothing
    if (fault.isEmpty())
        QCOMPARE(requests(IpA, QStringLiteral("POST"), QStringLiteral("/")), 1);
}

// A unit that got a new address from DHCP: the first loss rediscovers it, its
// slot follows it and the decision opens it there, without a click.
void TestSupervision::movedUnitIsFoundAgain()
{
    storeLaunch(IpA, MacA);
    m_w->initUtilitySearch();
    m_w->form().stackedWidget_2->setCurrentIndex(PageWeb);
    QVERIFY(m_sim->moveUnit(QStringLiteral("a"), MovedA));
    auto moveBack = qScopeGuard([this] { m_sim->moveUnit(QStringLiteral("a"), IpA); });
    UtilitySearch::getInstance()->restartSearch();
    QTRY_VERIFY_WITH_TIMEOUT(heardAt(MovedA), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_w->isDeciding(), 7000); // the start decision of initUtilitySearch

    m_w->checkTimer()->start();
    m_w->postTimeout(); // the check at the old address went unanswered
    QVERIFY(!m_w->checkTimer()->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(m_w->pairStore()->deviceIp(1), MovedA, 8000);
    QTRY_COMPARE_WITH_TIMEOUT(modelRequests(MovedA), 1, 6000);
    QTRY_COMPARE_WITH_TIMEOUT(m_w->currentIp(), MovedA, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(page(), PageWeb, 4000);

    moveBack.dismiss();
    QVERIFY(m_sim->moveUnit(QStringLiteral("a"), IpA));
    UtilitySearch::getInstance()->restartSearch();
    QTRY_VERIFY_WITH_TIMEOUT(heardAt(IpA), 5000);
}

// Switched off, and back at a new address only after the one search of the
// loss had run: the offline page opens it there once the search hears it.
void TestSupervision::unitBackAtNewAddressAfterTheRetry()
{
    storeLaunch(IpA, MacA);
    m_w->initUtilitySearch();
    QTRY_COMPARE_WITH_TIMEOUT(page(), PageWeb, 10000); // after the start decision of initUtilitySearch
    QVERIFY(m_sim->setFault(IpA, QStringLiteral("silent"), true));
    m_w->checkTimer()->start();
    m_w->postTimeout();
    waitOutLoss(); // the search and the decision of the loss found nothing
    QTRY_VERIFY_WITH_TIMEOUT(modelRequests(IpA) >= 1, 1000);
    QCOMPARE(page(), PageLocalWeb);
    QCOMPARE(m_w->pairStore()->deviceIp(1), IpA);

    QVERIFY(m_sim->moveUnit(QStringLiteral("a"), MovedA));
    QVERIFY(m_sim->clearFaults(MovedA));
    auto moveBack = qScopeGuard([this] { m_sim->moveUnit(QStringLiteral("a"), IpA); });
    UtilitySearch::getInstance()->restartSearch(); // its next round, without the wait
    QTRY_COMPARE_WITH_TIMEOUT(m_w->pairStore()->deviceIp(1), MovedA, 8000);
    QTRY_COMPARE_WITH_TIMEOUT(m_w->currentIp(), MovedA, 6000);
    QTRY_COMPARE_WITH_TIMEOUT(page(), PageWeb, 4000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_w->watchingForMovedUnit(), 2000);

    moveBack.dismiss();
    QVERIFY(m_sim->moveUnit(QStringLiteral("a"), IpA));
    UtilitySearch::getInstance()->restartSearch();
    QTRY_VERIFY_WITH_TIMEOUT(heardAt(IpA), 5000);
}

// The launch unit (slot 2) was unpaired and slot 1 still holds a unit: the
// next decision opens slot 1's unit and makes slot 1 the launch slot, so its
// login, its check and its hotkeys go to it, not to the empty slot 2.
void TestSupervision::storedUnitOpenedWithoutLaunchSlotBecomesIt()
{
    m_w->pairStore()->saveDevice(1, QStringLiteral("RD210"), IpA, MacA);
    m_w->pairStore()->setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("admin"));
    m_w->pairStore()->resetLaunchIndex();
    m_w->startShowPage();
    QCOMPARE(m_w->currentIp(), IpA);
    QCOMPARE(m_w->pairStore()->launchIndex(), 1);
    QCOMPARE(m_w->pairSlot(), 2); // a pairing would still fill the free slot
    // Reached, the unit is logged in with slot 1's pair and watched.
    QTRY_COMPARE_WITH_TIMEOUT(page(), PageWeb, 8000);
    QTRY_VERIFY_WITH_TIMEOUT(m_w->checkTimer()->isActive(), 8000);
}

// The real intervals: a unit switched off while shown is given up 10 + 3
// seconds after supervision started, and the offline page follows 1 s later.
void TestSupervision::switchedOffUnitGoesOfflineInTime()
{
    storeLaunch(IpA);
    m_w->form().stackedWidget_2->setCurrentIndex(PageWeb);
    QVERIFY(m_sim->setFault(IpA, QStringLiteral("silent"), true));
    QElapsedTimer clock;
    qint64 shown = -1; // when the offline page came (the decision after it blocks the test's loop)
    connect(m_w->form().stackedWidget_2, &QStackedWidget::currentChanged, this, [&](int index) {
        if (index == PageLocalWeb && shown < 0)
            shown = clock.elapsed();
    });
    clock.start();
    m_w->checkTimer()->start();
    QTRY_VERIFY_WITH_TIMEOUT(!m_w->checkTimer()->isActive(), 15000);
    const qint64 givenUp = clock.elapsed();
    QVERIFY2(givenUp >= 12300 && givenUp < 13800, qPrintable(QString::number(givenUp)));
    QCOMPARE(page(), PageWeb);
    QTRY_VERIFY_WITH_TIMEOUT(shown >= 0, 8000);
    QVERIFY2(shown >= 13300 && shown < 14800, qPrintable(QString::number(shown)));
    QCOMPARE(requests(IpA, QStringLiteral("POST"), QStringLiteral("/")), 0); // silent: nothing recorded
    m_sim->clearFaults(IpA);
}

// Three more decisions asked for while one waits for a slow unit: one more
// runs, after the first has its answer, and a Pair press meanwhile is refused.
void TestSupervision::decisionsDoNotNest()
{
    storeLaunch(IpO); // a unit no earlier test left hanging requests with
    QVERIFY(m_sim->setFault(IpO, QStringLiteral("slow"), 1200));
    m_w->tabManualClicked();
    QTest::keyClicks(m_w->form().lineEditInputIp, IpX);
    int asked = 0;
    QTimer::singleShot(300, m_w.get(), [&] {
        QVERIFY(m_w->isDeciding());
        m_w->startShowPage(); // an address change
        m_w->handleReconnect(); // decides 100 ms on, still during the first
        m_w->on_btnRetryConnect_clicked();
        QTest::mouseClick(m_w->form().btnPair, Qt::LeftButton);
        asked = modelRequests(IpO);
    });
    m_w->startShowPage();
    QCOMPARE(asked, 1);
    QVERIFY(!m_w->isDeciding());

    const QJsonArray seen = m_sim->record(IpO, QStringLiteral("http"));
    QList<qint64> times;
    for (const QJsonValue &v : seen)
        if (v.toObject().value("target").toString() == QLatin1String("/model"))
            times << qint64(v.toObject().value("time").toDouble());
    QCOMPARE(times.size(), 2);
    QVERIFY2(times[1] - times[0] >= 1100, qPrintable(QString::number(times[1] - times[0])));
    QCOMPARE(m_sim->record(IpX, QStringLiteral("http")).size(), 0); // the refused Pair press
}

// A decision asked for while the Pair button checks a unit runs after them;
// when the press ends in opening the device, that decision is the one.
void TestSupervision::decisionAskedDuringPairChecksRunsAfter()
{
    QVERIFY(m_sim->setFault(IpA, QStringLiteral("slow"), 800));
    m_w->tabManualClicked();
    QTest::keyClicks(m_w->form().lineEditInputIp, IpA);
    QTimer::singleShot(200, m_w.get(), [&] { m_w->startShowPage(); });
    QTest::mouseClick(m_w->form().btnPair, Qt::LeftButton);
    QVERIFY(!m_w->isDeciding());
    // Typed check, firmware, then one decision for the device: no second one.
    QStringList targets; // the window's own requests, not the login page's loads
    for (const QJsonValue &v : m_sim->record(IpA, QStringLiteral("http")))
        if (!v.toObject()
                 .value("headers")
                 .toObject()
                 .value("User-Agent")
                 .toString()
                 .contains(QLatin1String("QtWebEngine")))
            targets << v.toObject().value("target").toString();
    QCOMPARE(targets, QStringList({ "/model", "/res/js/system.webapp.js", "/model" }));
    QCOMPARE(m_w->pairStore()->launchIndex(), 1);

    // Ended without opening (old firmware): the asked decision runs then.
    m_w->backToPairPage();
    m_w->tabManualClicked();
    QTest::keyClicks(m_w->form().lineEditInputIp, IpO);
    QVERIFY(m_sim->setFault(IpO, QStringLiteral("slow"), 800));
    QTimer::singleShot(200, m_w.get(), [&] { m_w->startShowPage(); });
    QVERIFY(m_sim->clearRecord());
    QTest::mouseClick(m_w->form().btnPair, Qt::LeftButton);
    QVERIFY(m_w->confirmDialog()->isVisible());
    QCOMPARE(modelRequests(IpO), 1);
    QCOMPARE(page(), PageHome); // the decision: nothing stored, the pairing page
    QVERIFY(m_w->pairIp().isEmpty());
    m_w->confirmDialog()->close();
}

void TestSupervision::reconnectBar()
{
    m_w->form().stackedWidget_2->setCurrentIndex(PageLocalWeb);
    QTimer *bar = m_w->reconnectProgressTimer();
    QCOMPARE(bar->interval(), 500);
    QVERIFY(!bar->isSingleShot());
    storeLaunch(IpA);
    m_w->handleReconnect();
    QCOMPARE(page(), PageReconnect);
    QCOMPARE(m_w->form().reconnectProgressBar->value(), 0);
    QVERIFY(bar->isActive());
    QCOMPARE(modelRequests(IpA), 0); // the decision comes 100 ms on
    bar->stop(); // driven by hand from here
    for (int expected : { 10, 20, 30 }) {
        QVERIFY(QMetaObject::invokeMethod(m_w.get(), "setReconnectProgressStep"));
        QCOMPARE(m_w->form().reconnectProgressBar->value(), expected);
    }
    QTRY_COMPARE_WITH_TIMEOUT(modelRequests(IpA), 1, 3000);

    // Full at 100, then stopped and back to 0.
    m_w->handleReconnect();
    for (int i = 0; i < 9; ++i)
        QVERIFY(QMetaObject::invokeMethod(m_w.get(), "setReconnectProgressStep"));
    QVERIFY(bar->isActive());
    QVERIFY(QMetaObject::invokeMethod(m_w.get(), "setReconnectProgressStep"));
    QCOMPARE(m_w->form().reconnectProgressBar->value(), 100);
    QVERIFY(!bar->isActive());

    // Page 5 left: the next tick stops it.
    m_w->handleReconnect();
    m_w->form().stackedWidget_2->setCurrentIndex(PageWeb);
    QVERIFY(QMetaObject::invokeMethod(m_w.get(), "setReconnectProgressStep"));
    QVERIFY(!bar->isActive());
}

void TestSupervision::onlineNoticesAndRetry()
{
    m_w->checkTimer()->start();
    m_w->onlineStateChanged(false);
    QCOMPARE(page(), PageNoInternet);
    QVERIFY(!m_w->checkTimer()->isActive());

    QElapsedTimer clock;
    clock.start();
    m_w->onlineStateChanged(true);
    QCOMPARE(page(), PageNoInternet);
    QTRY_COMPARE_WITH_TIMEOUT(page(), PageHome, 3000);
    QVERIFY2(clock.elapsed() >= 1850, qPrintable(QString::number(clock.elapsed())));

    // The retry button decides at once.
    m_w->showNoInternetPage();
    QTest::mouseClick(m_w->form().btnRetryConnect, Qt::LeftButton);
    QCOMPARE(page(), PageHome);
}

// A reached, then lost: the offline page after the loss's one search and
// decision.
void TestSupervision::loseUnitA()
{
    storeLaunch(IpA, MacA);
    m_w->pairStore()->setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("admin"));
    m_w->startShowPage();
    QTRY_VERIFY_WITH_TIMEOUT(m_w->deviceOnline(), 15000);
    QVERIFY(m_sim->setFault(IpA, QStringLiteral("silent"), true));
    m_w->postTimeout();
    waitOutLoss();
    QCOMPARE(m_w->localPage(), 0);
    QSignalSpy changed(m_w->form().stackedWidget_2, &QStackedWidget::currentChanged);
    QVERIFY(!changed.wait(1500)); // the offline step of the decision's own failure has run too
}

// From the offline page of a lost unit, the settings page switches to another
// unit that does not answer either: its offline page follows, not the old
// unit's stale page, and the window opens it once it answers, be it by the
// search and decision of that first loss or later.
void TestSupervision::switchToAnUnreachableUnit_data()
{
    QTest::addColumn<bool>("backByTheRetry");
    QTest::newRow("back by the loss's decision") << true;
    QTest::newRow("back later") << false;
}

void TestSupervision::switchToAnUnreachableUnit()
{
    QFETCH(bool, backByTheRetry);
    m_w->pairStore()->saveDevice(2, QStringLiteral("RD210"), IpB, MacB);
    m_w->pairStore()->setLoginAuth(2, QStringLiteral("admin"), QStringLiteral("admin"));
    loseUnitA();
    if (QTest::currentTestFailed())
        return;
    m_w->showSettingPage();
    QVERIFY(m_sim->setFault(IpB, QStringLiteral("silent"), true));
    QList<int> shown;
    connect(m_w->form().stackedWidget_2, &QStackedWidget::currentChanged, this,
        [&](int index) { shown << index; });
    m_w->handleSwitchPairDevice(QStringLiteral("2"));
    QTest::mouseClick(m_w->confirmDialog()->form().OkButton, Qt::LeftButton);
    QCOMPARE(m_w->pairStore()->launchIndex(), 2);
    QVERIFY(m_w->checkTimer()->isActive()); // watched from the start

    // Its check goes unanswered: the offline page, for B.
    QVERIFY(QMetaObject::invokeMethod(m_w.get(), "checkNetworkAndDeviceConnection"));
    QVERIFY(m_w->postTimer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!m_w->postTimer()->isActive(), 4000);
    QVERIFY(!shown.contains(PageWeb)); // A's stale page never came back
    QCOMPARE(m_w->localPage(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_w->currentIp(), IpB, 3000);

    if (backByTheRetry) {
        m_sim->clearFaults(IpB); // this first loss of the new unit looks for it once
    } else {
        // The loss's search and decision find nothing; the offline page's watch follows them.
        QTRY_VERIFY_WITH_TIMEOUT(m_w->offlineWatch() && m_w->offlineWatch()->isActive(), 8000);
        QVERIFY(!m_w->isDeciding());
        QVERIFY(!m_w->deviceOnline());
        m_w->deviceView()->stop(); // the load of its page has given up by then
        m_sim->clearFaults(IpB);
        QTimer *watch = m_w->offlineWatch();
        for (int tick = 0; tick < 10; ++tick)
            QVERIFY(QMetaObject::invokeMethod(watch, "timeout"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_w->deviceOnline(), 15000);
    QCOMPARE(page(), PageWeb);
    QVERIFY(m_w->checkTimer()->isActive());
    QCOMPARE(m_w->pairStore()->launchIndex(), 2);
}

// A unit stored at once from the offline page's settings (Ending A): the
// window then shows the launch unit as it is, watched, not its stale page.
void TestSupervision::endingAAfterALossShowsTheLaunchUnit_data()
{
    QTest::addColumn<bool>("backAgain");
    QTest::newRow("launch unit answers again") << true;
    QTest::newRow("launch unit still lost") << false;
}

void TestSupervision::endingAAfterALossShowsTheLaunchUnit()
{
    QFETCH(bool, backAgain);
    loseUnitA();
    if (QTest::currentTestFailed())
        return;
    if (backAgain)
        m_sim->clearFaults(IpA);
    QList<int> shown;
    connect(m_w->form().stackedWidget_2, &QStackedWidget::currentChanged, this,
        [&](int index) { shown << index; });
    emit m_w->localBridge()->showPairDevicePage(QStringLiteral("2"), false);
    QCOMPARE(page(), PageHome);
    m_w->tabManualClicked();
    m_w->form().lineEditInputIp->setText(IpB);
    QTest::mouseClick(m_w->form().btnPair, Qt::LeftButton);
    QCOMPARE(m_w->pairStore()->deviceIp(2), IpB);
    QCOMPARE(m_w->pairStore()->launchIndex(), 1);
    if (backAgain) {
        QTRY_VERIFY_WITH_TIMEOUT(m_w->deviceOnline(), 15000);
        QCOMPARE(page(), PageWeb);
        QVERIFY(m_w->checkTimer()->isActive());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(page(), PageLocalWeb, 3000);
        QCOMPARE(m_w->localPage(), 0);
        QVERIFY(!shown.contains(PageWeb));
    }
}

// The switch to the device page 2 s after it was asked for is not made when
// something else showed a page meanwhile.
void TestSupervision::delayedDevicePageSwitchKeepsANewerPage_data()
{
    QTest::addColumn<QString>("password"); // "" = none stored: the login page stays
    QTest::addColumn<int>("expected");
    QTest::newRow("pairing page opened from the unit's page") << "" << PageHome;
    QTest::newRow("automatic login refused: its login page") << "wrong" << PageWeb;
}

void TestSupervision::delayedDevicePageSwitchKeepsANewerPage()
{
    QFETCH(QString, password);
    QFETCH(int, expected);
    storeLaunch(IpA, MacA);
    if (!password.isEmpty())
        m_w->pairStore()->setLoginAuth(1, QStringLiteral("admin"), password);
    m_w->startShowPage();
    if (password.isEmpty()) {
        emit m_w->deviceBridge()->showPairDevicePage(QStringLiteral("2"), false);
    } else {
        // Refused once: the unit answers, and its login page stays.
        QTRY_COMPARE_WITH_TIMEOUT(m_sim->record(IpA, QStringLiteral("login")).size(), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(page(), PageWeb, 3000);
    }
    QCOMPARE(page(), expected);
    QSignalSpy changed(m_w->form().stackedWidget_2, &QStackedWidget::currentChanged);
    QVERIFY(!changed.wait(2500));
    QCOMPARE(page(), expected);
}

// The unit moves while its first pairing's login page is open: the watch of
// the pairing notices, and the pairing page comes back with its error line.
void TestSupervision::pairingUnitMovesOnItsLoginPage()
{
    m_w->form().stackedWidget_2->setCurrentIndex(PageHome);
    m_w->tabManualClicked();
    m_w->form().lineEditInputIp->setText(IpB);
    QTest::mouseClick(m_w->form().btnPair, Qt::LeftButton);
    QCOMPARE(m_w->pairIp(), IpB);
    QTRY_COMPARE_WITH_TIMEOUT(page(), PageWeb, 5000);
    QTimer *watch = m_w->pairingWatch();
    QVERIFY(watch && watch->isActive());
    QCOMPARE(watch->interval(), 10000);

    // Still there: the watch goes on.
    QVERIFY(QMetaObject::invokeMethod(watch, "timeout"));
    QTRY_COMPARE_WITH_TIMEOUT(requests(IpB, QStringLiteral("POST"), QStringLiteral("/")), 1, 3000);
    QCOMPARE(page(), PageWeb);

    QVERIFY(m_sim->moveUnit(QStringLiteral("b"), MovedB));
    auto moveBack = qScopeGuard([this] { m_sim->moveUnit(QStringLiteral("b"), IpB); });
    QVERIFY(QMetaObject::invokeMethod(watch, "timeout"));
    QTRY_COMPARE_WITH_TIMEOUT(page(), PageHome, 5000);
    Ui::MainWindow &ui = m_w->form();
    QCOMPARE(ui.stackedWidget->currentIndex(), 1);
    QVERIFY(!ui.lbErrorMsg->isHidden());
    QCOMPARE(ui.lbErrorMsg->text(), QStringLiteral("Pairing failed, please confirm network connection"));
    QVERIFY(m_w->pairIp().isEmpty());
    QVERIFY(!watch->isActive());
    for (int slot = 1; slot <= 3; ++slot)
        QVERIFY(m_w->pairStore()->deviceIp(slot).isEmpty());
}

// The settings page opened while the loss's one decision waits for the unit
// stays when that decision fails.
void TestSupervision::retryDecisionKeepsAPageOpenedMeanwhile()
{
    storeLaunch(IpA, MacA);
    m_w->form().stackedWidget_2->setCurrentIndex(PageWeb);
    QVERIFY(m_sim->setFault(IpA, QStringLiteral("silent"), true));
    bool opened = false;
    connect(m_w->form().stackedWidget_2, &QStackedWidget::currentChanged, this, [&](int index) {
        if (index != PageLocalWeb || opened)
            return;
        opened = true;
        QTimer::singleShot(1500, m_w.get(), [&] {
            QVERIFY(m_w->isDeciding());
            m_w->showSettingPage();
        });
    });
    m_w->postTimeout();
    QTRY_VERIFY_WITH_TIMEOUT(opened, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_w->isDeciding(), 8000);
    QCOMPARE(m_w->localPage(), 1);
    QSignalSpy changed(m_w->form().stackedWidget_2, &QStackedWidget::currentChanged);
    QVERIFY(!changed.wait(1500));
    QCOMPARE(page(), PageLocalWeb);
    QCOMPARE(m_w->localPage(), 1);
}

// The search and decision after a loss run once per connection: not again on
// a second loss before the unit's page was reached, again after it was.
void TestSupervision::oneSearchPerConnection()
{
    storeLaunch(IpX); // another model: each decision fails at once
    m_w->form().stackedWidget_2->setCurrentIndex(PageWeb);
    LogCapture log;
    auto searches = [&log] { return log.lines().filter(QStringLiteral(" searchDevice()")).size() - 1; };
    QTRY_COMPARE_WITH_TIMEOUT(searches(), 0, 3000); // the window's own, a second after it was made
    QSignalSpy changed(m_w->form().stackedWidget_2, &QStackedWidget::currentChanged);
    for (int connection = 1; connection <= 2; ++connection) {
        for (int loss = 1; loss <= 2; ++loss) {
            m_w->postTimeout();
            QTRY_COMPARE_WITH_TIMEOUT(page(), PageLocalWeb, 3000);
            changed.clear();
            QVERIFY(!changed.wait(2000)); // the loss's delayed step has run
            QTRY_VERIFY_WITH_TIMEOUT(!m_w->isDeciding(), 7000);
            QCOMPARE(searches(), connection);
            QCOMPARE(modelRequests(IpX), connection);
        }
        m_w->onDevicePageLoaded(); // reached again
    }
}

// Behind the splash the first decision runs at once, while the search has
// only just begun: the pairing page's search tab takes its list, and shows
// its progress, once the window has been shown.
void TestSupervision::pairingSearchWaitsForTheWindow()
{
    m_w->setShownLater(true);
    m_w->initUtilitySearch(0);
    QTRY_COMPARE_WITH_TIMEOUT(page(), PageHome, 2000);
    QTest::qWait(300); // past the search tab's 50 ms
    QVERIFY(!m_w->progressTimer()->isActive());

    m_w->show();
    QTRY_VERIFY_WITH_TIMEOUT(m_w->progressTimer()->isActive(), 1000);
}

RDCP_TEST_MAIN(TestSupervision)
#include "tst_supervision.moc"

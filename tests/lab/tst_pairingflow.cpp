// Pairing a unit and managing the paired ones, in-process on the lab's
// display against simulated units: the Pair button's steps and endings, the
// commit, the pages' requests to re-pair, unpair, switch and reboot.
#include "confirmdialog.h"
#include "devicelistitem.h"
#include "labwindow.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "testmain.h"
#include "utilitysearch.h"
#include "webengineviewobj.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {
const QString IpA = QStringLiteral("10.77.0.10");
const QString IpB = QStringLiteral("10.77.0.11");
const QString IpX = QStringLiteral("10.77.0.12"); // another model
const QString IpO = QStringLiteral("10.77.0.13"); // old firmware
const QString IpC = QStringLiteral("10.77.0.14");
const QString IpD = QStringLiteral("10.77.0.15");
const QString Nobody = QStringLiteral("10.77.0.25"); // refused: no unit there
const QString MacA = QStringLiteral("02:52:44:00:00:0a");
const QString MacB = QStringLiteral("02:52:44:00:00:0b");

const QString IpText = QStringLiteral("Please enter the correct IP");
const QString NetworkText = QStringLiteral("Pairing failed, please confirm network connection");
const QString ModelText = QStringLiteral("This device is not an RD210. Please enter the correct IP address.");
const QString PairedText = QStringLiteral("This device has been paired.");

constexpr int PageHome = 0;
constexpr int PageWeb = 1;
constexpr int PageLocalWeb = 2;
constexpr int CornerSetting = 0;
constexpr int CornerClose = 1;

} // namespace

class TestPairingFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void typedAddress_data();
    void typedAddress();
    void firstPairingFromTheList();
    void typedPairingGetsItsMacLater();
    void fillingAnotherSlotStoresAtOnce();
    void editingTheLaunchSlotOpensTheUnit_data();
    void editingTheLaunchSlotOpensTheUnit();
    void backFromTheUnitsPageStartsAnOrdinaryPairing_data();
    void backFromTheUnitsPageStartsAnOrdinaryPairing();
    void leavingThePairingPageDropsTheChoice_data();
    void leavingThePairingPageDropsTheChoice();
    void silentUnitIsNotOldFirmware_data();
    void silentUnitIsNotOldFirmware();
    void pairingAfterBackFromALoginPageKeepsItsSlot();
    void pairingPageOpeners_data();
    void pairingPageOpeners();
    void unpair_data();
    void unpair();
    void unpairingTheLastUnitEndsSupervision();
    void switchDevices();
    void backFromASwitchWithNoUnitBefore();
    void unpairingTheLinkedUnitClosesTheLink_data();
    void unpairingTheLinkedUnitClosesTheLink();
    void backToPairingPage();
    void rebootPause();

private:
    PairedDeviceStore *store() const { return m_w->pairStore(); }
    int page() const { return m_w->form().stackedWidget_2->currentIndex(); }
    // What the window itself asked of a unit; the pages the web engine loads
    // (and may still be loading for a window just gone) are left out.
    QStringList targets(const QString &ip)
    {
        QStringList out;
        for (const QJsonValue &v : m_sim->record(ip, QStringLiteral("http"))) {
            const QJsonObject e = v.toObject();
            if (!e.value("headers")
                     .toObject()
                     .value("User-Agent")
                     .toString()
                     .contains(QLatin1String("QtWebEngine")))
                out << e.value("target").toString();
        }
        return out;
    }
    // The same for the web engine's loads.
    QStringList pageLoads(const QString &ip)
    {
        QStringList out;
        for (const QJsonValue &v : m_sim->record(ip, QStringLiteral("http"))) {
            const QJsonObject e = v.toObject();
            if (e.value("headers")
                    .toObject()
                    .value("User-Agent")
                    .toString()
                    .contains(QLatin1String("QtWebEngine")))
                out << e.value("target").toString();
        }
        return out;
    }
    int posts(const QString &ip)
    {
        int n = 0;
        for (const QJsonValue &v : m_sim->record(ip, QStringLiteral("http")))
            n += v.toObject().value("method").toString() == QLatin1String("POST")
                && v.toObject().value("target").toString() == QLatin1String("/");
        return n;
    }
    void typeAndPair(const QString &text)
    {
        m_w->tabManualClicked();
        m_w->form().lineEditInputIp->setText(text);
        QTest::mouseClick(m_w->form().btnPair, Qt::LeftButton);
    }
    // The unit's page in the device view has reached the bridge.
    bool pageReady(const QString &ip)
    {
        for (const QJsonValue &v : m_sim->record(ip, QStringLiteral("bridge")))
            if (v.toObject().value("method").toString() == QLatin1String("notifyAutoLoginReady"))
                return true;
        return false;
    }
    void runInDevicePage(const QString &script) { m_w->deviceView()->page()->runJavaScript(script); }
    QList<int> occupied() const
    {
        QList<int> out;
        for (int slot = 1; slot <= 3; ++slot)
            if (!store()->deviceIp(slot).isEmpty())
                out << slot;
        return out;
    }

    // Unit A in slot 1, the launch slot, logged in and shown: its page reached.
    void showUnitA()
    {
        store()->saveDevice(1, QStringLiteral("RD210"), IpA, MacA);
        store()->setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("admin"));
        store()->setLaunchIndex(1);
        m_w->initUtilitySearch(); // the search for the list; its decision opens A
        QTRY_VERIFY_WITH_TIMEOUT(m_w->deviceOnline(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_w->isDeciding(), 7000);
        QCOMPARE(page(), PageWeb);
    }
    int rowOf(const QString &ip) const
    {
        for (int row = 0; row < m_w->deviceRows().size(); ++row)
            if (m_w->deviceRows().at(row)->getIpAddress() == ip)
                return row;
        return -1;
    }
    // Clicks the found-device list's row of ip, once the list shows it.
    void chooseRow(const QString &ip)
    {
        Ui::MainWindow &ui = m_w->form();
        QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget->currentIndex(), 0, 4000);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(ip) >= 0, 4000);
        const QRect r = ui.listWidget->visualItemRect(ui.listWidget->item(rowOf(ip)));
        QTest::mouseClick(ui.listWidget->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(m_w->pairIp(), ip);
    }

    std::unique_ptr<SimClient> m_sim;
    std::unique_ptr<MainWindow> m_w;
};

void TestPairingFlow::initTestCase()
{
    RDCP_REQUIRE_LAB();
    m_sim.reset(new SimClient({
        SimClient::unit(IpA, { { "id", "a" }, { "mac", MacA } }),
        SimClient::unit(
            IpB, { { "id", "b" }, { "mac", MacB }, { "account", "opb" }, { "password", "pw-b" } }),
        SimClient::unit(IpX, { { "model", "XY100" } }),
        SimClient::unit(IpO, { { "firmware", "old" } }),
        SimClient::unit(IpC, { { "id", "c" } }),
        SimClient::unit(IpD, { { "id", "d" } }),
    }));
    QVERIFY2(LabWindow::startUnits(*m_sim, LabWindow::Search::On), qPrintable(m_sim->errorString()));
}

void TestPairingFlow::init()
{
    m_w.reset(new MainWindow);
    LabWindow::clearSlots(store());
    QVERIFY(m_sim->clearRecord());
}

void TestPairingFlow::cleanup()
{
    QVERIFY2(LabWindow::endWindow(m_w), "the window's decision did not end");
}

void TestPairingFlow::typedAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // already paired in slot 2
    QTest::addColumn<QString>("error"); // "" = none shown
    QTest::addColumn<QString>("asked"); // the unit that got the model request, "" = none
    QTest::addColumn<bool>("firmwareDialog");
    QTest::addColumn<QString>("pending"); // m_pairIp afterwards: the unit is being opened

    QTest::newRow("format: three parts") << "10.77.0"
                                         << "" << IpText << "" << false << "";
    QTest::newRow("format: five parts") << "10.77.0.10.1"
                                        << "" << IpText << "" << false << "";
    QTest::newRow("format: 256") << "10.77.0.256"
                                 << "" << IpText << "" << false << "";
    QTest::newRow("format: empty part") << "10.77..10"
                                        << "" << IpText << "" << false << "";
    QTest::newRow("format: letter") << "10.77.0.a"
                                    << "" << IpText << "" << false << "";
    QTest::newRow("model: nobody there") << Nobody << "" << NetworkText << "" << false << "";
    QTest::newRow("model: another model") << IpX << "" << ModelText << IpX << false << "";
    QTest::newRow("paired: asked first") << IpA << IpA << PairedText << IpA << false << "";
    QTest::newRow("paired: written with zeros") << "10.77.000.010" << IpA << PairedText << IpA << false << "";
    QTest::newRow("paired: switched off") << Nobody << Nobody << NetworkText << "" << false << "";
    QTest::newRow("firmware: too old") << IpO << ""
                                       << "" << IpO << true << "";
    QTest::newRow("opens: plain") << IpA << ""
                                  << "" << IpA << false << IpA;
    QTest::newRow("opens: leading zeros") << "10.77.000.010"
                                          << ""
                                          << "" << IpA << false << IpA;
}

void TestPairingFlow::typedAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, error);
    QFETCH(QString, asked);
    QFETCH(bool, firmwareDialog);
    QFETCH(QString, pending);

    if (!stored.isEmpty())
        store()->saveDevice(2, QStringLiteral("RD210"), stored, QString());
    m_w->form().lbErrorMsg->setText(QStringLiteral("(earlier)"));
    typeAndPair(typed);

    Ui::MainWindow &ui = m_w->form();
    QCOMPARE(!ui.lbErrorMsg->isHidden(), !error.isEmpty());
    QCOMPARE(ui.lbErrorMsg->text(), error);
    QCOMPARE(m_w->pairIp(), pending);
    QCOMPARE(m_w->confirmDialog()->isVisible(), firmwareDialog);
    if (firmwareDialog)
        QCOMPARE(m_w->confirmDialog()->type(), int(ConfirmDialog::TYPE_FIRMWARE_TOO_OLD));

    // The model request goes first, to the address meant; a malformed text asks nobody.
    for (const QString &ip : { IpA, IpB, IpX, IpO }) {
        const QStringList seen = targets(ip);
        if (ip != asked) {
            QVERIFY2(seen.isEmpty(), qPrintable(ip + QLatin1String(": ") + seen.join(QLatin1Char(' '))));
            continue;
        }
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.first(), QStringLiteral("/model"));
        const bool checksFirmware = error.isEmpty();
        QCOMPARE(seen.contains(QStringLiteral("/res/js/system.webapp.js")), checksFirmware);
    }

    // Nothing is stored before the unit's page is reached; only a pairing that
    // opens the unit settles its slot and the launch slot.
    QCOMPARE(occupied(), stored.isEmpty() ? QList<int>() : QList<int> { 2 });
    QCOMPARE(store()->launchIndex(), pending.isEmpty() ? 0 : 1);
    if (!pending.isEmpty()) {
        QCOMPARE(m_w->pairSlot(), 1);
        QCOMPARE(targets(IpA),
            QStringList(
                { "/model", "/res/js/system.webapp.js", "/model" })); // typed check, firmware, decision
    }
}

void TestPairingFlow::firstPairingFromTheList()
{
    m_w->initUtilitySearch(); // two seconds on, the first decision opens the list
    Ui::MainWindow &ui = m_w->form();
    QTRY_COMPARE_WITH_TIMEOUT(page(), PageHome, 4000);
    QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget->currentIndex(), 0, 4000);
    QCOMPARE(store()->launchIndex(), 1);
    int row = -1;
    for (int i = 0; i < m_w->deviceRows().size(); ++i)
        if (m_w->deviceRows().at(i)->getIpAddress() == IpA)
            row = i;
    QVERIFY2(row >= 0, "unit A is listed");

    // Nothing chosen: the button does nothing.
    QTest::mouseClick(ui.btnPair, Qt::LeftButton);
    QVERIFY(targets(IpA).isEmpty());

    const QRect r = ui.listWidget->visualItemRect(ui.listWidget->item(row));
    QTest::mouseClick(ui.listWidget->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(m_w->pairIp(), IpA);
    QTest::mouseClick(ui.btnPair, Qt::LeftButton);
    QCOMPARE(targets(IpA), QStringList({ "/res/js/system.webapp.js", "/model" }));
    QCOMPARE(m_w->pairIp(), IpA);
    QCOMPARE(m_w->pairSlot(), 1);
    QCOMPARE(store()->launchIndex(), 1);
    QVERIFY(occupied().isEmpty());

    // The unit's page reports the login it used; it lands in slot 1.
    WebEngineViewObj page;
    page.handleStoreLoginAuth(QStringLiteral("admin"), QStringLiteral("pa'ss"));
    QCOMPARE(store()->deviceAccount(1), QStringLiteral("admin"));
    QCOMPARE(store()->devicePassword(1), QStringLiteral("pa'ss"));
    QSettings raw(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
    QVERIFY(!raw.value(QStringLiteral("key_pair_device_pwd_1")).toString().contains(QLatin1String("pa'ss")));

    // The unit's main page reached: stored with the list's MAC, none asked for.
    m_w->commitPendingPairing();
    QCOMPARE(store()->deviceIp(1), IpA);
    QCOMPARE(store()->deviceModel(1), QStringLiteral("RD210"));
    QCOMPARE(store()->deviceMac(1), MacA);
    QVERIFY(m_w->pairIp().isEmpty());
    QVERIFY(m_w->pairModel().isEmpty());
    QCOMPARE(m_w->currentIp(), IpA);
    QVERIFY(!targets(IpA).contains(QStringLiteral("/cgi-bin?GetString=net_mac")));

    // A second page load commits nothing more.
    store()->setDeviceMac(1, QStringLiteral("kept"));
    m_w->commitPendingPairing();
    QCOMPARE(store()->deviceMac(1), QStringLiteral("kept"));
}

void TestPairingFlow::typedPairingGetsItsMacLater()
{
    typeAndPair(IpA);
    QCOMPARE(m_w->pairIp(), IpA);
    WebEngineViewObj page;
    page.handleStoreLoginAuth(QStringLiteral("admin"), QStringLiteral("admin"));
    m_w->commitPendingPairing();
    QCOMPARE(store()->deviceIp(1), IpA);
    QCOMPARE(store()->deviceMac(1), QString());

    // The unit's page loads at the same time: its requests may come after this one.
    const QJsonObject asked = m_sim->waitForEntry(IpA, QStringLiteral("http"),
        SimClient::where(QStringLiteral("target"), QStringLiteral("/cgi-bin?GetString=net_mac")));
    QVERIFY2(!asked.isEmpty(), qPrintable(targets(IpA).join(QLatin1Char(' '))));
    QCOMPARE(asked.value("auth").toObject().value("account").toString(), QStringLiteral("admin"));
    QCOMPARE(asked.value("auth").toObject().value("password").toString(), QStringLiteral("admin"));
    QTRY_COMPARE_WITH_TIMEOUT(store()->deviceMac(1), MacA, 3000);
}

// From a unit's settings: another slot filled, no login, the launch slot kept.
// Slot 3 while slot 2 is free: the slot the page chose, not the first free one.
void TestPairingFlow::fillingAnotherSlotStoresAtOnce()
{
    showUnitA();
    QVERIFY(m_sim->clearRecord());
    WebEngineViewObj *devicePage = m_w->deviceBridge();
    emit devicePage->showPairDevicePage(QStringLiteral("3"), true); // its own flag is only logged
    QCOMPARE(page(), PageHome);
    QCOMPARE(m_w->form().stackedWidget_4->currentIndex(), CornerClose);
    QCOMPARE(m_w->pairSlot(), 3);

    typeAndPair(IpB);
    QCOMPARE(occupied(), QList<int>({ 1, 3 }));
    QCOMPARE(store()->deviceIp(3), IpB);
    QCOMPARE(store()->deviceModel(3), QStringLiteral("RD210"));
    QCOMPARE(store()->deviceMac(3), QString());
    QCOMPARE(store()->launchIndex(), 1);
    QCOMPARE(page(), PageWeb);
    QVERIFY(m_w->pairIp().isEmpty());
    QVERIFY(m_w->pairModel().isEmpty());
    QCOMPARE(targets(IpB), QStringList({ "/model", "/res/js/system.webapp.js" }));
    QVERIFY(!targets(IpA).contains(QStringLiteral("/model"))); // no decision ran

    // The cleared choice: a later page load stores nothing again.
    store()->removeDevice(3);
    m_w->commitPendingPairing();
    QVERIFY(store()->deviceIp(3).isEmpty());
}

// Editing the launch slot with another unit: the old unit's login and remark
// go with it, unless the new unit's page reported the login it used.
void TestPairingFlow::editingTheLaunchSlotOpensTheUnit_data()
{
    QTest::addColumn<bool>("loginReported");
    QTest::newRow("no login reported") << false;
    QTest::newRow("login reported") << true;
}

void TestPairingFlow::editingTheLaunchSlotOpensTheUnit()
{
    QFETCH(bool, loginReported);
    store()->saveDevice(1, QStringLiteral("RD210"), IpA, MacA);
    store()->setLoginAuth(1, QStringLiteral("opa"), QStringLiteral("pw-a"));
    store()->setRemark(1, QStringLiteral("stage left"));
    store()->setLaunchIndex(1);
    WebEngineViewObj *devicePage = m_w->deviceBridge();
    emit devicePage->showPairDevicePage(QStringLiteral("1"), true, true);
    QCOMPARE(m_w->form().stackedWidget_4->currentIndex(), CornerClose);
    typeAndPair(IpB);
    QCOMPARE(m_w->pairIp(), IpB); // opening, to be committed when its page is reached
    QCOMPARE(store()->deviceIp(1), IpA);
    QCOMPARE(targets(IpB), QStringList({ "/model", "/res/js/system.webapp.js", "/model" }));
    if (loginReported) {
        QTRY_VERIFY_WITH_TIMEOUT(pageReady(IpB), 10000);
        runInDevicePage(QStringLiteral("RDWebApp.call('handleStoreLoginAuth', 'opb', 'pw-b');"));
        QTRY_COMPARE_WITH_TIMEOUT(store()->deviceAccount(1), QStringLiteral("opb"), 5000);
    }
    m_w->commitPendingPairing();
    QCOMPARE(store()->deviceIp(1), IpB);
    QCOMPARE(store()->launchIndex(), 1);
    QCOMPARE(store()->deviceAccount(1), loginReported ? QStringLiteral("opb") : QString());
    QCOMPARE(store()->devicePassword(1), loginReported ? QStringLiteral("pw-b") : QString());
    QCOMPARE(store()->deviceRemark(1), QString());
}

// The pairing page reached back from the unit's page starts an ordinary
// pairing: the settings button, no slot chosen, the first free slot; be it
// after a unit was stored at once, or back from the login page of a unit
// that was to replace the launch unit. A unit that replaces another in a
// slot does not inherit its login or remark.
void TestPairingFlow::backFromTheUnitsPageStartsAnOrdinaryPairing_data()
{
    QTest::addColumn<bool>("editingLaunchSlot");
    QTest::newRow("after filling slot 3 at once") << false;
    QTest::newRow("back from the login page of the launch slot's new unit") << true;
}

void TestPairingFlow::backFromTheUnitsPageStartsAnOrdinaryPairing()
{
    QFETCH(bool, editingLaunchSlot);
    showUnitA();
    if (editingLaunchSlot) {
        emit m_w->deviceBridge()->showPairDevicePage(QStringLiteral("1"), true, true);
        typeAndPair(IpC);
        QCOMPARE(m_w->pairIp(), IpC); // its login page opens
    } else {
        emit m_w->deviceBridge()->showPairDevicePage(QStringLiteral("3"), false);
        typeAndPair(IpC);
        QCOMPARE(store()->deviceIp(3), IpC);
        store()->setLoginAuth(3, QStringLiteral("opc"), QStringLiteral("pw-c"));
        store()->setRemark(3, QStringLiteral("stage left"));
    }

    m_w->backToPairPage();
    QCOMPARE(page(), PageHome);
    QCOMPARE(m_w->form().stackedWidget_4->currentIndex(), CornerSetting);
    QCOMPARE(m_w->pairSlot(), 0);
    typeAndPair(IpD);
    QCOMPARE(m_w->pairIp(), IpD); // opened, not stored at once
    QCOMPARE(m_w->pairSlot(), 2);
    m_w->commitPendingPairing();
    QCOMPARE(store()->deviceIp(1), IpA);
    QCOMPARE(store()->deviceAccount(1), QStringLiteral("admin"));
    QCOMPARE(store()->deviceIp(2), IpD);
    if (editingLaunchSlot) {
        QVERIFY(store()->deviceIp(3).isEmpty());
        return;
    }
    QCOMPARE(store()->deviceIp(3), IpC);
    QCOMPARE(store()->deviceAccount(3), QStringLiteral("opc"));
    QCOMPARE(store()->devicePassword(3), QStringLiteral("pw-c"));
    QCOMPARE(store()->deviceRemark(3), QStringLiteral("stage left"));

    // Slot 3 edited from the unit's page: B replaces C, without C's login.
    emit m_w->deviceBridge()->showPairDevicePage(QStringLiteral("3"), false, true);
    typeAndPair(IpB);
    QCOMPARE(store()->deviceIp(3), IpB);
    QCOMPARE(store()->deviceAccount(3), QString());
    QCOMPARE(store()->devicePassword(3), QString());
    QCOMPARE(store()->deviceRemark(3), QString());
    QCOMPARE(store()->deviceIp(2), IpD);
}

// Leaving the pairing page other than by Start Pairing: the unit chosen there
// is neither opened by the next decision nor stored by the next page load.
void TestPairingFlow::leavingThePairingPageDropsTheChoice_data()
{
    QTest::addColumn<QString>("opener"); // "" = the pairing page reached by Back
    QTest::newRow("close: to the unit's page") << "webView";
    QTest::newRow("close: to the local page") << "localWebView";
    QTest::newRow("settings button") << "";
}

void TestPairingFlow::leavingThePairingPageDropsTheChoice()
{
    QFETCH(QString, opener);
    showUnitA();
    Ui::MainWindow &ui = m_w->form();
    if (opener.isEmpty()) {
        m_w->backToPairPage();
    } else {
        WebEngineViewObj *bridge
            = opener == QLatin1String("webView") ? m_w->deviceBridge() : m_w->localBridge();
        emit bridge->showPairDevicePage(QStringLiteral("2"), false);
    }
    chooseRow(IpB);
    if (QTest::currentTestFailed())
        return;
    QTest::mouseClick(opener.isEmpty() ? ui.btnSetting : ui.btnClose, Qt::LeftButton);
    QVERIFY(page() != PageHome);
    QVERIFY(m_w->pairIp().isEmpty());
    QCOMPARE(m_w->pairSlot(), 0);

    QVERIFY(m_sim->clearRecord());
    m_w->startShowPage(); // an address change
    QCOMPARE(m_w->currentIp(), IpA);
    QVERIFY(targets(IpA).contains(QStringLiteral("/model")));
    QVERIFY(targets(IpB).isEmpty());
    m_w->onDevicePageLoaded(); // the unit's settings page
    QCOMPARE(occupied(), QList<int>({ 1 }));
    QCOMPARE(store()->launchIndex(), 1);
}

// A unit that does not answer Start Pairing is reported as not answering,
// never as old firmware.
void TestPairingFlow::silentUnitIsNotOldFirmware_data()
{
    QTest::addColumn<bool>("typed");
    QTest::newRow("typed: answers the model, then too slowly") << true;
    QTest::newRow("list: silent") << false;
}

void TestPairingFlow::silentUnitIsNotOldFirmware()
{
    QFETCH(bool, typed);
    auto faultsOff = qScopeGuard([this] { m_sim->clearFaults(IpA); });
    if (typed) {
        QVERIFY(m_sim->setFault(IpA, QStringLiteral("slow"), 4000));
        m_w->form().stackedWidget_2->setCurrentIndex(PageHome);
        typeAndPair(IpA);
    } else {
        m_w->initUtilitySearch();
        QTRY_COMPARE_WITH_TIMEOUT(page(), PageHome, 4000);
        chooseRow(IpA);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_sim->setFault(IpA, QStringLiteral("silent"), true));
        QTest::mouseClick(m_w->form().btnPair, Qt::LeftButton);
    }
    Ui::MainWindow &ui = m_w->form();
    QVERIFY(!m_w->confirmDialog()->isVisible());
    QCOMPARE(page(), PageHome);
    QCOMPARE(ui.stackedWidget->currentIndex(), 1);
    QVERIFY(!ui.lbErrorMsg->isHidden());
    QCOMPARE(ui.lbErrorMsg->text(), NetworkText);
    QVERIFY(m_w->pairIp().isEmpty());
    QVERIFY(occupied().isEmpty());
}

// Back from a stored unit's login page, the next pairing goes to the slot the
// decision chose for it, not to the launch slot; the login the new unit's page
// reports and the MAC it answers go there with it, and the stored unit keeps
// its own. Once paired, the new unit is the one followed.
void TestPairingFlow::pairingAfterBackFromALoginPageKeepsItsSlot()
{
    store()->saveDevice(1, QStringLiteral("RD210"), IpA, MacA);
    store()->setLaunchIndex(1);
    m_w->startShowPage();
    QCOMPARE(m_w->pairSlot(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(pageReady(IpA), 10000);

    // No pairing under way: a login the unit's page reports is the launch slot's.
    runInDevicePage(QStringLiteral("RDWebApp.call('handleStoreLoginAuth', 'opa', 'pw-a');"));
    QTRY_COMPARE_WITH_TIMEOUT(store()->deviceAccount(1), QStringLiteral("opa"), 5000);
    QCOMPARE(store()->devicePassword(1), QStringLiteral("pw-a"));

    runInDevicePage(QStringLiteral("document.getElementById('btnBackToPair').click();"));
    QTRY_COMPARE_WITH_TIMEOUT(page(), PageHome, 5000);
    QCOMPARE(m_w->form().stackedWidget_4->currentIndex(), CornerSetting);
    typeAndPair(IpB);
    QCOMPARE(m_w->pairIp(), IpB);
    QCOMPARE(m_w->pairSlot(), 2);
    QCOMPARE(store()->launchIndex(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(pageReady(IpB), 10000);
    runInDevicePage(QStringLiteral("document.getElementById('account').value = 'opb';"
                                   "document.getElementById('password').value = 'pw-b';"
                                   "document.getElementById('btnLogin').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(m_w->deviceView()->url().toString().contains(QLatin1String("live.html")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(store()->deviceIp(2), IpB, 5000);

    // B's MAC is asked for with B's login and lands in B's slot.
    QTRY_VERIFY_WITH_TIMEOUT(targets(IpB).contains(QStringLiteral("/cgi-bin?GetString=net_mac")), 5000);
    for (const QJsonValue &v : m_sim->record(IpB, QStringLiteral("http"))) {
        const QJsonObject e = v.toObject();
        if (e.value("target").toString() == QLatin1String("/cgi-bin?GetString=net_mac"))
            QCOMPARE(e.value("auth").toObject().value("account").toString(), QStringLiteral("opb"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(store()->deviceMac(2), MacB, 5000);
    QCOMPARE(store()->deviceAccount(2), QStringLiteral("opb"));
    QCOMPARE(store()->devicePassword(2), QStringLiteral("pw-b"));

    // A's slot is as it was.
    QCOMPARE(store()->deviceIp(1), IpA);
    QCOMPARE(store()->deviceMac(1), MacA);
    QCOMPARE(store()->deviceAccount(1), QStringLiteral("opa"));
    QCOMPARE(store()->devicePassword(1), QStringLiteral("pw-a"));

    // The unit on screen is the launch unit now: its hotkey link, its check,
    // and the next start open it.
    QCOMPARE(store()->launchIndex(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!m_sim->record(IpB, QStringLiteral("wsOpen")).isEmpty(), 5000);
    QCOMPARE(m_w->hotkeySocket().requestUrl().host(), IpB);
    QVERIFY(m_w->checkTimer()->isActive());
    QVERIFY(m_sim->clearRecord());
    m_w->checkNetworkAndDeviceConnection();
    QTRY_COMPARE_WITH_TIMEOUT(posts(IpB), 1, 4000);
    QCOMPARE(posts(IpA), 0);
}

// Who asked for the pairing page decides its corner button and where its
// close button returns to.
void TestPairingFlow::pairingPageOpeners_data()
{
    QTest::addColumn<QString>("sender"); // "" = called by the window itself
    QTest::addColumn<bool>("paired");
    QTest::addColumn<bool>("offlineForm");
    QTest::addColumn<int>("corner");
    QTest::addColumn<int>("closedTo");
    QTest::addColumn<bool>("supervised");

    QTest::newRow("device page") << "webView" << true << false << CornerClose << PageWeb << true;
    QTest::newRow("local page") << "localWebView" << true << false << CornerClose << PageLocalWeb << true;
    QTest::newRow("offline page") << "localWebView" << true << true << CornerClose << PageLocalWeb << false;
    QTest::newRow("nothing paired") << "webView" << false << false << CornerSetting << -1 << false;
    QTest::newRow("no sender") << "" << false << false << CornerClose << PageHome << true;
}

void TestPairingFlow::pairingPageOpeners()
{
    QFETCH(QString, sender);
    QFETCH(bool, paired);
    QFETCH(bool, offlineForm);
    QFETCH(int, corner);
    QFETCH(int, closedTo);
    QFETCH(bool, supervised);

    if (paired) {
        store()->saveDevice(1, QStringLiteral("RD210"), IpA, MacA);
        store()->setLaunchIndex(1);
    }
    m_w->checkTimer()->start();
    WebEngineViewObj *bridge
        = sender == QLatin1String("localWebView") ? m_w->localBridge() : m_w->deviceBridge();
    if (sender.isEmpty())
        m_w->showPairDevicePage(QStringLiteral("3"), false, true);
    else if (offlineForm)
        emit bridge->showOfflinePairDevicePage(QStringLiteral("3"), false);
    else
        emit bridge->showPairDevicePage(QStringLiteral("3"), false, true);

    Ui::MainWindow &ui = m_w->form();
    QCOMPARE(page(), PageHome);
    QCOMPARE(ui.stackedWidget_4->currentIndex(), corner);
    QCOMPARE(m_w->checkTimer()->isActive(), supervised);
    QCOMPARE(m_w->pairSlot(), 3);
    QCOMPARE(m_w->searchMode(), 0); // the search tab restarted
    if (closedTo < 0)
        return; // the settings button is offered: nothing to return to

    typeAndPair(QStringLiteral("10.77.0")); // leaves an error and a choice behind
    QTest::mouseClick(ui.btnClose, Qt::LeftButton);
    QCOMPARE(page(), closedTo);
    QCOMPARE(ui.stackedWidget_4->currentIndex(), CornerSetting);

    // The settings button is offered once, then the close button again.
    if (paired) {
        store()->removeDevice(1);
        emit bridge->showPairDevicePage(QStringLiteral("1"), false);
        QCOMPARE(ui.stackedWidget_4->currentIndex(), CornerSetting);
        m_w->showPairDevicePage(QStringLiteral("1"), false);
        QCOMPARE(ui.stackedWidget_4->currentIndex(), CornerClose);
    }
}

void TestPairingFlow::unpair_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QList<int>>("left");
    QTest::addColumn<int>("launch");
    QTest::addColumn<int>("pageAfter");

    QTest::newRow("launch unit") << 2 << true << true << QList<int> { 1, 3 } << 0 << PageHome;
    QTest::newRow("another unit") << 3 << false << true << QList<int> { 1, 2 } << 2 << PageWeb;
    QTest::newRow("cancelled") << 2 << true << false << QList<int> { 1, 2, 3 } << 2 << PageWeb;
}

void TestPairingFlow::unpair()
{
    QFETCH(int, slot);
    QFETCH(bool, current);
    QFETCH(bool, confirm);
    QFETCH(QList<int>, left);
    QFETCH(int, launch);
    QFETCH(int, pageAfter);

    store()->saveDevice(1, QStringLiteral("RD210"), IpA, MacA);
    store()->saveDevice(2, QStringLiteral("RD210 desk"), IpB, MacB);
    store()->saveDevice(3, QStringLiteral("XY100"), IpX, QString());
    store()->setLoginAuth(slot, QStringLiteral("admin"), QStringLiteral("admin"));
    store()->setRemark(slot, QStringLiteral("stage left"));
    store()->setLaunchIndex(2);
    m_w->form().stackedWidget_2->setCurrentIndex(PageWeb);
    m_w->checkTimer()->start();
    m_w->usedTimeTimer()->start();

    m_w->handleUnpairDevice(store()->deviceModel(slot), QString::number(slot), current);
    ConfirmDialog *dialog = m_w->confirmDialog();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->type(), int(ConfirmDialog::TYPE_UNPAIR));
    QVERIFY(dialog->form().label->text().contains(store()->deviceModel(slot)));
    QTest::mouseClick(confirm ? dialog->form().OkButton : dialog->form().CancelButton, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());

    // The usage count of the shown unit ends at once; the slot goes 200 ms later.
    QCOMPARE(m_w->usedTimeTimer()->isActive(), !(confirm && current));
    QCOMPARE(occupied(), QList<int>({ 1, 2, 3 }));
    QTRY_COMPARE_WITH_TIMEOUT(occupied(), left, 1000);
    QCOMPARE(store()->launchIndex(), launch);
    QCOMPARE(page(), pageAfter);
    QVERIFY(m_w->checkTimer()->isActive()); // two units are still paired
    if (confirm) {
        QVERIFY(store()->deviceAccount(slot).isEmpty());
        QVERIFY(store()->devicePassword(slot).isEmpty());
        QVERIFY(store()->deviceRemark(slot).isEmpty());
        QVERIFY(store()->deviceMac(slot).isEmpty());
    }
    if (confirm && current) {
        // The pairing page for the freed slot, with nothing to return to.
        QCOMPARE(m_w->form().stackedWidget_4->currentIndex(), CornerSetting);
        QCOMPARE(m_w->pairSlot(), slot);
    }
}

// With the last unit gone there is nothing left to watch.
void TestPairingFlow::unpairingTheLastUnitEndsSupervision()
{
    store()->saveDevice(1, QStringLiteral("RD210"), IpA, MacA);
    store()->setLaunchIndex(1);
    m_w->checkTimer()->start();
    m_w->handleUnpairDevice(QStringLiteral("RD210"), QStringLiteral("1"), true);
    QTest::mouseClick(m_w->confirmDialog()->form().OkButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(occupied().isEmpty(), 1000);
    QVERIFY(!m_w->checkTimer()->isActive());
    QCOMPARE(store()->launchIndex(), 0);
    QCOMPARE(m_w->form().stackedWidget_4->currentIndex(), CornerSetting);
}

void TestPairingFlow::switchDevices()
{
    store()->saveDevice(1, QStringLiteral("RD210"), IpA, MacA);
    store()->saveDevice(2, QStringLiteral("RD210"), IpB, MacB);
    store()->setLaunchIndex(1);
    m_w->form().stackedWidget_2->setCurrentIndex(PageWeb);
    ConfirmDialog *dialog = m_w->confirmDialog();

    // Cancelled: nothing changes.
    m_w->handleSwitchPairDevice(QStringLiteral("2"));
    QCOMPARE(dialog->type(), int(ConfirmDialog::TYPE_SWITCH));
    QVERIFY(dialog->form().label->text().contains(QLatin1String("List2")));
    QTest::mouseClick(dialog->form().CancelButton, Qt::LeftButton);
    QCOMPARE(store()->launchIndex(), 1);
    QVERIFY(!m_w->isSwitching());

    // Confirmed: the launch slot changes before the unit answers, and no check is made.
    m_w->handleSwitchPairDevice(QStringLiteral("2"));
    QTest::mouseClick(dialog->form().OkButton, Qt::LeftButton);
    QCOMPARE(store()->launchIndex(), 2);
    QCOMPARE(m_w->currentIp(), IpB);
    QVERIFY(m_w->isSwitching());
    QTRY_VERIFY_WITH_TIMEOUT(pageLoads(IpB).contains(QStringLiteral("/")), 5000); // its login page
    QVERIFY(targets(IpB).isEmpty()); // and no check first

    // The new unit's login page asks to go back: the previous unit's settings page.
    QVERIFY(m_sim->clearRecord());
    m_w->backToPairPage();
    QCOMPARE(store()->launchIndex(), 1);
    QCOMPARE(m_w->currentIp(), IpA);
    QCOMPARE(page(), PageWeb);
    QTRY_VERIFY_WITH_TIMEOUT(pageLoads(IpA).contains(QStringLiteral("/res/html/setting.html")), 5000);
    // Reached: the switch is over and the previous unit is watched again.
    QTRY_VERIFY_WITH_TIMEOUT(!m_w->isSwitching(), 10000);
    QVERIFY(m_w->checkTimer()->isActive());
}

// The launch unit unpaired, then a switch from the program's settings page to
// a unit whose login page asks to go back: there is no unit before it, so
// the settings page comes back.
void TestPairingFlow::backFromASwitchWithNoUnitBefore()
{
    store()->saveDevice(1, QStringLiteral("RD210"), IpA, MacA);
    store()->saveDevice(2, QStringLiteral("RD210"), IpB, MacB);
    store()->setLaunchIndex(1);
    m_w->form().stackedWidget_2->setCurrentIndex(PageWeb);
    ConfirmDialog *dialog = m_w->confirmDialog();
    m_w->handleUnpairDevice(QStringLiteral("RD210"), QStringLiteral("1"), true);
    QTest::mouseClick(dialog->form().OkButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(occupied(), QList<int>({ 2 }), 1000);
    QCOMPARE(page(), PageHome);

    QTest::mouseClick(m_w->form().btnSetting, Qt::LeftButton);
    QCOMPARE(page(), PageLocalWeb);
    m_w->handleSwitchPairDevice(QStringLiteral("2"));
    QTest::mouseClick(dialog->form().OkButton, Qt::LeftButton);
    QCOMPARE(store()->launchIndex(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(pageReady(IpB), 10000); // its login page: no login stored
    QTRY_COMPARE_WITH_TIMEOUT(page(), PageWeb, 5000);

    runInDevicePage(QStringLiteral("document.getElementById('btnBackToPair').click();"));
    QTRY_COMPARE_WITH_TIMEOUT(page(), PageLocalWeb, 5000);
    QCOMPARE(m_w->localPage(), 1);
    QVERIFY(!m_w->isSwitching());
    QCOMPARE(store()->launchIndex(), 2); // the unit left paired is the launch unit since the unpair
    QVERIFY(m_w->deviceView()->url().path() != QLatin1String("/res/html/setting.html"));
}

// Unpairing the unit the hotkey link goes to ends the link; unpairing another
// unit leaves it.
void TestPairingFlow::unpairingTheLinkedUnitClosesTheLink_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("closed");
    QTest::newRow("launch unit") << 1 << true;
    QTest::newRow("another unit") << 2 << false;
}

void TestPairingFlow::unpairingTheLinkedUnitClosesTheLink()
{
    QFETCH(int, slot);
    QFETCH(bool, closed);
    store()->saveDevice(2, QStringLiteral("RD210"), IpB, MacB);
    showUnitA();
    QWebSocket &link = m_w->hotkeySocket();
    QTRY_COMPARE_WITH_TIMEOUT(link.state(), QAbstractSocket::ConnectedState, 5000);
    QCOMPARE(link.requestUrl().host(), IpA);
    QSignalSpy disconnected(&link, &QWebSocket::disconnected);

    m_w->handleUnpairDevice(QStringLiteral("RD210"), QString::number(slot), slot == 1);
    QTest::mouseClick(m_w->confirmDialog()->form().OkButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(store()->deviceIp(slot).isEmpty(), 1000);
    if (closed) {
        QTRY_COMPARE_WITH_TIMEOUT(link.state(), QAbstractSocket::UnconnectedState, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_sim->record(IpA, QStringLiteral("wsClose")).isEmpty(), 3000);
        // A key pressed now does not bring it back.
        m_w->sendKeyEvent(30, false, false, false);
        QCOMPARE(link.state(), QAbstractSocket::UnconnectedState);
    } else {
        QVERIFY(!disconnected.wait(1000));
        QCOMPARE(link.state(), QAbstractSocket::ConnectedState);
    }
}

void TestPairingFlow::backToPairingPage()
{
    store()->saveDevice(1, QStringLiteral("RD210"), IpA, MacA);
    store()->setLaunchIndex(1);
    m_w->form().stackedWidget_2->setCurrentIndex(PageWeb);
    m_w->form().btnPair->setEnabled(true);
    m_w->backToPairPage();
    QCOMPARE(page(), PageHome);
    QVERIFY(!m_w->form().btnPair->isEnabled());
    QVERIFY(m_w->pairIp().isEmpty() && m_w->pairMac().isEmpty() && m_w->pairModel().isEmpty());
    QCOMPARE(m_w->searchMode(), 0);
    QCOMPARE(store()->launchIndex(), 1);
}

// A reboot asked for from the unit's page pauses the check for a minute.
void TestPairingFlow::rebootPause()
{
    store()->saveDevice(1, QStringLiteral("RD210"), IpA, MacA);
    store()->setLaunchIndex(1);
    m_w->handleReboot();
    QVERIFY(m_w->isRebooting());
    QTimer *pause = nullptr;
    for (QTimer *t : m_w->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        if (t->interval() == 60000)
            pause = t;
    QVERIFY(pause && pause->isSingleShot() && pause->isActive());

    m_w->checkNetworkAndDeviceConnection();
    QVERIFY(!m_w->postTimer()->isActive());
    QCOMPARE(posts(IpA), 0);

    // Asked again within the minute: a full minute from then.
    QTRY_VERIFY_WITH_TIMEOUT(pause->remainingTime() < 59500, 2000);
    m_w->handleReboot();
    QVERIFY2(pause->remainingTime() > 59500, qPrintable(QString::number(pause->remainingTime())));

    QVERIFY(QMetaObject::invokeMethod(pause, "timeout"));
    QVERIFY(!m_w->isRebooting());
    m_w->checkNetworkAndDeviceConnection();
    QVERIFY(m_w->postTimer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!m_w->postTimer()->isActive(), 4000);
    QCOMPARE(posts(IpA), 1);
}

RDCP_TEST_MAIN(TestPairingFlow)
#include "tst_pairingflow.moc"

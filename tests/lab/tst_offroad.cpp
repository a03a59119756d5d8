// Roads off the main one, in-process on the lab's display against simulated
// units, with the real timers: a unit lost while the user pairs, a refused
// login, a failed pairing closed, a lost unit that comes back by itself.
#include "confirmdialog.h"
#include "devicelistitem.h"
#include "labwindow.h"
#include "mainwindow.h"
#include "pagejs.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "testmain.h"
#include "webengineviewobj.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {
const QString IpA = QStringLiteral("10.77.0.10");
const QString IpB = QStringLiteral("10.77.0.11");
const QString IpX = QStringLiteral("10.77.0.12"); // another model
const QString IpC = QStringLiteral("10.77.0.14");
const QString IpD = QStringLiteral("10.77.0.15");

const QString NetworkText = QStringLiteral("Pairing failed, please confirm network connection");
const QString ModelText = QStringLiteral("This device is not an RD210. Please enter the correct IP address.");

constexpr int PageHome = 0;
constexpr int PageWeb = 1;
constexpr int PageLocalWeb = 2;

// A loss is seen within a check period and its reply limit, with room for a busy machine.
constexpr int LossMs = 20000;

enum class Road {
    ReplaceCancelled, // all slots full, a new unit picked: asked, Cancel keeps slot 3
    ReplaceConfirmed,
    LossOnPairingPage, // the launch unit goes silent while the pairing page is open
    LossOnPairingLogin, // ... while a unit being paired shows its login page
    CloseAfterFailedPairing,
    RefusedTypedAddressLeavesNothing, // another model typed, then the launch unit lost
    StoredLoginRefused, // the unit's password changed behind the program's back
    FirstPairingWrongPassword,
    SwitchFromSettingsToAUnitOff,
    BackAfterEndingA, // a lost unit answers again after another slot was filled
    BackWhileHidden,
    // Found by the walk:
    PairingReplacedWhileItOpens, // Start Pairing again within the two seconds the first one's page takes
    PairingAfterUnpairingTheLaunchUnit, // another slot still paired: it stays the launch slot meanwhile
    SwitchClosesTheLinkBefore, // keys typed after a switch never reach the unit switched away from
    BackAfterThePairingPageClosed, // the offline page returned to by the pairing page's close
    BackFromASwitchWhoseUnitBeforeWasUnpaired,
};
} // namespace

Q_DECLARE_METATYPE(Road)

class TestOffRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // One table per family of roads (the timers of each road add up).
    void pairingChoices_data();
    void pairingChoices() { runRoad(); }
    void lossWhilePairing_data();
    void lossWhilePairing() { runRoad(); }
    void refusedLogins_data();
    void refusedLogins() { runRoad(); }
    void backByItself_data();
    void backByItself() { runRoad(); }

private:
    void runRoad();
    PairedDeviceStore *store() const { return m_w->pairStore(); }
    int page() const { return m_w->form().stackedWidget_2->currentIndex(); }
    bool offlinePageShown() const { return page() == PageLocalWeb && m_w->localPage() == 0; }
    QString viewHost() const { return m_w->deviceView()->url().host(); }
    int count(const QString &ip, const QString &type, const QString &field, const QString &value)
    {
        int n = 0;
        for (const QJsonValue &v : m_sim->record(ip, type))
            n += v.toObject().value(field).toString() == value;
        return n;
    }
    int bridgeCalls(const QString &ip, const QString &method)
    {
        return count(ip, QStringLiteral("bridge"), QStringLiteral("method"), method);
    }
    int autoLogins(const QString &ip)
    {
        return count(ip, QStringLiteral("page"), QStringLiteral("function"), QStringLiteral("autoLogin"));
    }
    QVariant inDevicePage(const QString &script) { return runJs(m_w->deviceView()->page(), script); }
    // Waits for ms and fails at once if the page leaves `expected` meanwhile.
    bool pageStays(int expected, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (page() != expected)
                return false;
            QTest::qWait(100);
        }
        return page() == expected;
    }
    void fillSlots(bool third)
    {
        store()->saveDevice(1, QStringLiteral("RD210"), IpA, QStringLiteral("02:52:44:00:00:0a"));
        store()->setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("admin"));
        store()->saveDevice(2, QStringLiteral("RD210"), IpB, QStringLiteral("02:52:44:00:00:0b"));
        store()->setLoginAuth(2, QStringLiteral("admin"), QStringLiteral("admin"));
        if (third) {
            store()->saveDevice(3, QStringLiteral("RD210"), IpC, QString());
            store()->setLoginAuth(3, QStringLiteral("opc"), QStringLiteral("pw-c"));
            store()->setRemark(3, QStringLiteral("stage right"));
        }
        store()->setLaunchIndex(1);
    }
    // The launch unit A reached and shown, as at a start.
    void showUnitA()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_w->deviceOnline(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_w->isDeciding(), 7000);
        QTRY_COMPARE_WITH_TIMEOUT(page(), PageWeb, 5000);
    }
    void startOffline()
    {
        QVERIFY(m_sim->setFault(IpA, QStringLiteral("silent")));
        QTRY_VERIFY_WITH_TIMEOUT(offlinePageShown(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_w->isDeciding(), 7000);
    }
    int rowOf(const QString &ip) const
    {
        for (int row = 0; row < m_w->deviceRows().size(); ++row)
            if (m_w->deviceRows().at(row)->getIpAddress() == ip)
                return row;
        return -1;
    }
    void chooseRow(const QString &ip)
    {
        Ui::MainWindow &ui = m_w->form();
        QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget->currentIndex(), 0, 6000);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(ip) >= 0, 6000);
        const QRect r = ui.listWidget->visualItemRect(ui.listWidget->item(rowOf(ip)));
        QTest::mouseClick(ui.listWidget->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(m_w->pairIp(), ip);
    }
    void pressPair() { QTest::mouseClick(m_w->form().btnPair, Qt::LeftButton); }
    // A unit being paired shows its login page in the device view.
    void pairingLoginOf(const QString &ip)
    {
        QCOMPARE(m_w->pairIp(), ip);
        QTRY_VERIFY_WITH_TIMEOUT(bridgeCalls(ip, QStringLiteral("notifyAutoLoginReady")) > 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(page(), PageWeb, 5000);
    }
    QString offlineHint()
    {
        return runJs(m_w->localView()->page(), QStringLiteral("offlineMessage + ' ' + offlineIP")).toString();
    }

    std::unique_ptr<SimClient> m_sim;
    std::unique_ptr<MainWindow> m_w;
};

void TestOffRoad::initTestCase()
{
    RDCP_REQUIRE_LAB();
    m_sim.reset(new SimClient({
        SimClient::unit(IpA, { { "id", "a" }, { "mac", "02:52:44:00:00:0a" } }),
        SimClient::unit(IpB, { { "id", "b" }, { "mac", "02:52:44:00:00:0b" } }),
        SimClient::unit(IpX, { { "model", "XY100" } }),
        SimClient::unit(IpC, { { "id", "c" } }),
        SimClient::unit(IpD, { { "id", "d" } }),
    }));
    QVERIFY2(LabWindow::startUnits(*m_sim, LabWindow::Search::On), qPrintable(m_sim->errorString()));
}

// Each road sets up the store within the two seconds before the window's first decision.
void TestOffRoad::init()
{
    m_w = LabWindow::shownWindow();
    QVERIFY(m_w);
    LabWindow::clearSlots(store());
    QVERIFY(m_sim->clearRecord());
}

void TestOffRoad::cleanup()
{
    for (const QString &ip : { IpA, IpB, IpX, IpC, IpD })
        m_sim->clearFaults(ip);
    QVERIFY2(LabWindow::endWindow(m_w), "the window's decision did not end");
}

void TestOffRoad::pairingChoices_data()
{
    QTest::addColumn<Road>("road");
    QTest::newRow("slots full, replace cancelled") << Road::ReplaceCancelled;
    QTest::newRow("slots full, replace confirmed") << Road::ReplaceConfirmed;
    QTest::newRow("walk, pairing replaced while it opens") << Road::PairingReplacedWhileItOpens;
    QTest::newRow("walk, pairing after unpairing the launch unit")
        << Road::PairingAfterUnpairingTheLaunchUnit;
    QTest::newRow("walk, switch to a silent unit, no key to the one before")
        << Road::SwitchClosesTheLinkBefore;
    QTest::newRow("walk, back from a switch, the unit before unpaired")
        << Road::BackFromASwitchWhoseUnitBeforeWasUnpaired;
}

void TestOffRoad::lossWhilePairing_data()
{
    QTest::addColumn<Road>("road");
    QTest::newRow("on the pairing page") << Road::LossOnPairingPage;
    QTest::newRow("on a pairing login page") << Road::LossOnPairingLogin;
    QTest::newRow("close after a failed pairing") << Road::CloseAfterFailedPairing;
    QTest::newRow("refused typed address leaves nothing") << Road::RefusedTypedAddressLeavesNothing;
}

void TestOffRoad::refusedLogins_data()
{
    QTest::addColumn<Road>("road");
    QTest::newRow("stored login refused") << Road::StoredLoginRefused;
    QTest::newRow("first pairing, wrong password") << Road::FirstPairingWrongPassword;
}

void TestOffRoad::backByItself_data()
{
    QTest::addColumn<Road>("road");
    QTest::newRow("switch from settings to a unit off") << Road::SwitchFromSettingsToAUnitOff;
    QTest::newRow("after ending A") << Road::BackAfterEndingA;
    QTest::newRow("while hidden") << Road::BackWhileHidden;
    QTest::newRow("walk, after the pairing page closed") << Road::BackAfterThePairingPageClosed;
}

void TestOffRoad::runRoad()
{
    QFETCH(Road, road);
    Ui::MainWindow &ui = m_w->form();
    ConfirmDialog *dialog = m_w->confirmDialog();

    switch (road) {
    case Road::ReplaceCancelled:
    case Road::ReplaceConfirmed: {
        fillSlots(true);
        showUnitA();
        m_w->backToPairPage();
        chooseRow(IpD);
        pressPair();
        // The question names slot 3's unit and remark; nothing is opened meanwhile.
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->type(), int(ConfirmDialog::TYPE_REPLACE));
        const QString question = dialog->form().label->text();
        QVERIFY2(question.contains(QLatin1String("List3")) && question.contains(IpC)
                && question.contains(QLatin1String("stage right")),
            qPrintable(question));
        QVERIFY(m_w->pairIp().isEmpty());
        if (road == Road::ReplaceCancelled) {
            QTest::mouseClick(dialog->form().CancelButton, Qt::LeftButton);
            QVERIFY(pageStays(PageHome, 3000));
            QVERIFY(m_w->pairIp().isEmpty());
            QCOMPARE(bridgeCalls(IpD, QStringLiteral("notifyAutoLoginReady")), 0);
        } else {
            QTest::mouseClick(dialog->form().OkButton, Qt::LeftButton);
            pairingLoginOf(IpD);
            QCOMPARE(m_w->pairSlot(), 3);
            QVERIFY(inDevicePage(QStringLiteral("doLogin('admin', 'admin'), true")).toBool());
            QTRY_COMPARE_WITH_TIMEOUT(store()->deviceIp(3), IpD, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(m_w->deviceOnline(), 10000);
            QCOMPARE(store()->deviceRemark(3), QString());
            QCOMPARE(store()->deviceAccount(3), QStringLiteral("admin"));
            QCOMPARE(store()->launchIndex(), 3);
            break;
        }
        QCOMPARE(store()->deviceIp(3), IpC);
        QCOMPARE(store()->deviceRemark(3), QStringLiteral("stage right"));
        QCOMPARE(store()->deviceAccount(3), QStringLiteral("opc"));
        QCOMPARE(store()->devicePassword(3), QStringLiteral("pw-c"));
        break;
    }
    case Road::LossOnPairingPage:
    case Road::RefusedTypedAddressLeavesNothing: {
        fillSlots(false);
        showUnitA();
        emit m_w->deviceBridge()->showPairDevicePage(QStringLiteral("2"), false, true);
        QCOMPARE(page(), PageHome);
        if (road == Road::RefusedTypedAddressLeavesNothing) {
            m_w->tabManualClicked();
            ui.lineEditInputIp->setText(IpX);
            pressPair();
            QCOMPARE(ui.lbErrorMsg->text(), ModelText);
        }
        QVERIFY(m_sim->setFault(IpA, QStringLiteral("silent")));
        QTRY_VERIFY_WITH_TIMEOUT(m_w->lossKept(), LossMs);
        QVERIFY(pageStays(PageHome, 2500));
        QTRY_COMPARE_WITH_TIMEOUT(m_w->hotkeySocket().state(), QAbstractSocket::UnconnectedState, 3000);
        // Left without pairing: the offline page for A follows.
        QTest::mouseClick(ui.btnClose, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(offlinePageShown(), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(offlineHint(), QStringLiteral("unavailable ") + IpA, 5000);
        break;
    }
    case Road::LossOnPairingLogin: {
        fillSlots(false);
        showUnitA();
        m_w->backToPairPage();
        chooseRow(IpD);
        pressPair();
        pairingLoginOf(IpD);
        QVERIFY(inDevicePage(QStringLiteral("document.getElementById('account').value = 'typed', true"))
                    .toBool());
        QVERIFY(m_sim->setFault(IpA, QStringLiteral("silent")));
        QTRY_VERIFY_WITH_TIMEOUT(m_w->lossKept(), LossMs);
        QVERIFY(pageStays(PageWeb, 2500));
        QCOMPARE(viewHost(), IpD);
        QCOMPARE(inDevicePage(QStringLiteral("document.getElementById('account').value")).toString(),
            QStringLiteral("typed"));
        break;
    }
    case Road::CloseAfterFailedPairing: {
        fillSlots(false);
        store()->removeDevice(2);
        showUnitA();
        emit m_w->deviceBridge()->showPairDevicePage(QStringLiteral("1"), true, false);
        chooseRow(IpB);
        pressPair();
        pairingLoginOf(IpB);
        QVERIFY(m_sim->setFault(IpB, QStringLiteral("silent")));
        QTRY_COMPARE_WITH_TIMEOUT(ui.lbErrorMsg->text(), NetworkText, 20000);
        QCOMPARE(page(), PageHome);
        QTest::mouseClick(ui.btnClose, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_w->deviceOnline() && page() == PageWeb && viewHost() == IpA, 15000);
        QCOMPARE(store()->deviceIp(1), IpA);
        break;
    }
    case Road::StoredLoginRefused: {
        fillSlots(false);
        store()->setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("old-password"));
        QTRY_COMPARE_WITH_TIMEOUT(autoLogins(IpA), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(
            count(IpA, QStringLiteral("login"), QStringLiteral("account"), "admin"), 1, 5000);
        // The unit's login page stays, and is not tried again with the refused pair.
        QTRY_COMPARE_WITH_TIMEOUT(page(), PageWeb, 5000);
        QVERIFY(pageStays(PageWeb, 3000));
        m_w->startShowPage(); // as Retry or an address change asks
        QTRY_COMPARE_WITH_TIMEOUT(bridgeCalls(IpA, QStringLiteral("notifyAutoLoginReady")), 2, 10000);
        QVERIFY(pageStays(PageWeb, 3000));
        QCOMPARE(autoLogins(IpA), 1);
        // The new password typed there is stored in the slot.
        QVERIFY(inDevicePage(QStringLiteral("doLogin('admin', 'admin'), true")).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(m_w->deviceOnline(), 10000);
        QCOMPARE(store()->devicePassword(1), QStringLiteral("admin"));
        QCOMPARE(store()->deviceIp(1), IpA);
        break;
    }
    case Road::FirstPairingWrongPassword: {
        QTRY_COMPARE_WITH_TIMEOUT(page(), PageHome, 5000);
        chooseRow(IpA);
        pressPair();
        pairingLoginOf(IpA);
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QVERIFY(inDevicePage(QStringLiteral("doLogin('admin', 'wrong'), true")).toBool());
            QTRY_COMPARE_WITH_TIMEOUT(bridgeCalls(IpA, QStringLiteral("handleLoginFail")), attempt, 5000);
            QVERIFY2(pageStays(PageWeb, 2500), qPrintable(QString::number(attempt)));
            QCOMPARE(viewHost(), IpA);
        }
        QVERIFY(inDevicePage(QStringLiteral("doLogin('admin', 'admin'), true")).toBool());
        QTRY_COMPARE_WITH_TIMEOUT(store()->deviceIp(1), IpA, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_w->deviceOnline(), 10000);
        break;
    }
    case Road::SwitchFromSettingsToAUnitOff: {
        fillSlots(false);
        startOffline();
        m_w->showSettingPage();
        QVERIFY(m_sim->setFault(IpB, QStringLiteral("silent")));
        m_w->handleSwitchPairDevice(QStringLiteral("2"));
        QTest::mouseClick(dialog->form().OkButton, Qt::LeftButton);
        QCOMPARE(store()->launchIndex(), 2);
        QTest::qWait(6000);
        QVERIFY(m_sim->clearFaults(IpB));
        QTRY_VERIFY_WITH_TIMEOUT(m_w->deviceOnline() && page() == PageWeb && viewHost() == IpB, 30000);
        break;
    }
    case Road::BackAfterEndingA: {
        fillSlots(false);
        store()->removeDevice(2);
        startOffline();
        emit m_w->localBridge()->showOfflinePairDevicePage(QStringLiteral("2"), false);
        chooseRow(IpB);
        pressPair();
        QCOMPARE(store()->deviceIp(2), IpB);
        QTRY_VERIFY_WITH_TIMEOUT(offlinePageShown(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_w->isDeciding(), 7000);
        QVERIFY(m_sim->clearFaults(IpA));
        QTRY_VERIFY_WITH_TIMEOUT(m_w->deviceOnline() && page() == PageWeb && viewHost() == IpA, 30000);
        QCOMPARE(store()->launchIndex(), 1);
        break;
    }
    case Road::BackFromASwitchWhoseUnitBeforeWasUnpaired: {
        fillSlots(false);
        store()->setLoginAuth(2, QString(), QString()); // B's login page stays
        showUnitA();
        m_w->handleSwitchPairDevice(QStringLiteral("2"));
        QTest::mouseClick(dialog->form().OkButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(bridgeCalls(IpB, QStringLiteral("notifyAutoLoginReady")) > 0, 10000);
        m_w->handleUnpairDevice(QStringLiteral("RD210"), QStringLiteral("1"), false);
        QTest::mouseClick(dialog->form().OkButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(store()->deviceIp(1).isEmpty(), 3000);
        m_w->backToPairPage(); // the login page's Back to pairing
        QCOMPARE(store()->launchIndex(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(page(), PageLocalWeb, 3000);
        QCOMPARE(m_w->localPage(), 1);
        break;
    }
    case Road::BackAfterThePairingPageClosed: {
        fillSlots(false);
        startOffline();
        // The offline page's settings, left for a while, then the pairing page from there.
        m_w->showSettingPage();
        QTRY_VERIFY_WITH_TIMEOUT(!m_w->watchingForMovedUnit(), 3000);
        QVERIFY(pageStays(PageLocalWeb, 4000)); // an ask of the watch still under way ends meanwhile
        QCOMPARE(m_w->localPage(), 1);
        emit m_w->localBridge()->showPairDevicePage(QStringLiteral("2"), false, false);
        QCOMPARE(page(), PageHome);
        QTest::mouseClick(ui.btnClose, Qt::LeftButton);
        QVERIFY(offlinePageShown());
        QVERIFY(m_sim->clearFaults(IpA));
        QTRY_VERIFY_WITH_TIMEOUT(m_w->deviceOnline() && page() == PageWeb && viewHost() == IpA, 30000);
        break;
    }
    case Road::BackWhileHidden: {
        fillSlots(false);
        showUnitA();
        m_w->hide();
        QVERIFY(m_sim->setFault(IpA, QStringLiteral("silent")));
        QTRY_VERIFY_WITH_TIMEOUT(offlinePageShown(), LossMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_w->isDeciding(), 7000);
        QVERIFY(m_sim->clearFaults(IpA));
        QTRY_VERIFY_WITH_TIMEOUT(m_w->deviceOnline() && page() == PageWeb, 30000);
        if (m_w->trayIcon())
            QVERIFY(m_w->trayIcon()->toolTip().contains(QStringLiteral("is connected")));
        QVERIFY(m_w->isHidden());
        break;
    }
    case Road::PairingReplacedWhileItOpens: {
        QTRY_COMPARE_WITH_TIMEOUT(page(), PageHome, 5000);
        chooseRow(IpD);
        pressPair();
        QCOMPARE(m_w->pairIp(), IpD);
        // Another address, where nobody answers: that pairing fails, and D's
        // page is not shown outside a pairing.
        m_w->tabManualClicked();
        ui.lineEditInputIp->setText(QStringLiteral("10.77.0.25"));
        pressPair();
        QCOMPARE(ui.lbErrorMsg->text(), NetworkText);
        QVERIFY(m_w->pairIp().isEmpty());
        QVERIFY(pageStays(PageHome, 4000));
        QVERIFY(viewHost() != IpD);
        break;
    }
    case Road::PairingAfterUnpairingTheLaunchUnit: {
        fillSlots(false);
        showUnitA();
        m_w->handleUnpairDevice(QStringLiteral("RD210"), QStringLiteral("1"), true);
        QTest::mouseClick(dialog->form().OkButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(page(), PageHome, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(store()->deviceIp(1).isEmpty(), 3000);
        chooseRow(IpC);
        pressPair();
        pairingLoginOf(IpC);
        QCOMPARE(m_w->pairSlot(), 1);
        QCOMPARE(store()->launchIndex(), 2); // B's slot, until C is stored
        QVERIFY(inDevicePage(QStringLiteral("doLogin('admin', 'admin'), true")).toBool());
        QTRY_COMPARE_WITH_TIMEOUT(store()->deviceIp(1), IpC, 10000);
        QCOMPARE(store()->launchIndex(), 1);
        QCOMPARE(store()->deviceIp(2), IpB);
        break;
    }
    case Road::SwitchClosesTheLinkBefore: {
        fillSlots(false);
        showUnitA();
        QWebSocket &link = m_w->hotkeySocket();
        QTRY_COMPARE_WITH_TIMEOUT(link.state(), QAbstractSocket::ConnectedState, 5000);
        QCOMPARE(link.requestUrl().host(), IpA);
        QVERIFY(m_sim->setFault(IpB, QStringLiteral("silent"))); // B's page and link take their time
        m_w->handleSwitchPairDevice(QStringLiteral("2"));
        QTest::mouseClick(dialog->form().OkButton, Qt::LeftButton);
        QCOMPARE(store()->launchIndex(), 2);
        QVERIFY(link.state() != QAbstractSocket::ConnectedState || link.requestUrl().host() == IpB);
        QTRY_COMPARE_WITH_TIMEOUT(m_sim->record(IpA, QStringLiteral("wsClose")).size(), 1, 3000);
        break;
    }
    }
}

RDCP_TEST_MAIN(TestOffRoad)
#include "tst_offroad.moc"

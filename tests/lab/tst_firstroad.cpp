// A new user's first road, in-process on the lab's display with the real web
// engine and the simulated unit's own pages: found, paired through its login
// page, stored, and opened again by itself after a restart.
#include "confirmdialog.h"
#include "devicelistitem.h"
#include "labwindow.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "testmain.h"
#include "utilitysearch.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QSettings>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {
const QString IpA = QStringLiteral("10.77.0.10");
const QString MacA = QStringLiteral("02:52:44:00:00:0a");

bool recorded(SimClient &sim, const QString &type, const QString &key, const QString &value)
{
    for (const QJsonValue &v : sim.record(IpA, type))
        if (v.toObject().value(key).toString() == value)
            return true;
    return false;
}
} // namespace

class TestFirstRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void pairFromTheListThenRestart();

private:
    std::unique_ptr<SimClient> m_sim;
    std::unique_ptr<MainWindow> m_w;
};

void TestFirstRoad::initTestCase()
{
    RDCP_REQUIRE_LAB();
    m_sim.reset(new SimClient({ SimClient::unit(IpA, { { "id", "a" }, { "mac", MacA }, { "account", "op" },
        { "password", "s3cret" } }) }));
    QVERIFY2(LabWindow::startUnits(*m_sim, LabWindow::Search::Off), qPrintable(m_sim->errorString()));
}

void TestFirstRoad::cleanup()
{
    QVERIFY2(LabWindow::endWindow(m_w), "the window's decision did not end");
}

void TestFirstRoad::pairFromTheListThenRestart()
{
    m_w = LabWindow::shownWindow();
    QVERIFY(m_w);
    Ui::MainWindow &ui = m_w->form();

    // Found: listed once the scanning page gives way.
    QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget_2->currentIndex(), 0, 4000);
    QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget->currentIndex(), 0, 4000);
    QTRY_COMPARE_WITH_TIMEOUT(m_w->deviceRows().size(), 1, 3000);
    QCOMPARE(m_w->deviceRows().first()->getIpAddress(), IpA);

    // "Start Pairing" opens its login page.
    const QRect r = ui.listWidget->visualItemRect(ui.listWidget->item(0));
    QTest::mouseClick(ui.listWidget->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseClick(ui.btnPair, Qt::LeftButton);
    QCOMPARE(m_w->pairStore()->launchIndex(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget_2->currentIndex(), 1, 4000);
    QTRY_VERIFY_WITH_TIMEOUT(recorded(*m_sim, QStringLiteral("bridge"), QStringLiteral("method"),
                                 QStringLiteral("notifyAutoLoginReady")),
        10000);
    // A pairing under way: no automatic login with whatever the slot holds.
    QVERIFY(!recorded(*m_sim, QStringLiteral("page"), QStringLiteral("function"), QStringLiteral("autoLogin")));

    // The user logs in on the unit's page: its live page follows.
    m_w->deviceView()->page()->runJavaScript(QStringLiteral(
        "document.getElementById('account').value = 'op';"
        "document.getElementById('password').value = 's3cret';"
        "document.getElementById('btnLogin').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(m_w->deviceView()->url().toString().contains(QLatin1String("live.html")), 10000);

    // Stored when the live page was reached: slot 1 with its MAC and the login,
    // the password protected in the file; supervision runs.
    PairedDeviceStore *store = m_w->pairStore();
    QTRY_COMPARE_WITH_TIMEOUT(store->deviceIp(1), IpA, 5000);
    QCOMPARE(store->deviceModel(1), QStringLiteral("RD210"));
    QCOMPARE(store->deviceMac(1), MacA);
    QCOMPARE(store->deviceAccount(1), QStringLiteral("op"));
    QCOMPARE(store->devicePassword(1), QStringLiteral("s3cret"));
    {
        QSettings raw(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
        const QString sealed = raw.value(QStringLiteral("key_pair_device_pwd_1")).toString();
        QVERIFY(!sealed.isEmpty());
        QVERIFY(!sealed.contains(QLatin1String("s3cret")));
    }
    QVERIFY(m_w->pairIp().isEmpty());
    QVERIFY(m_w->checkTimer()->isActive());
    QCOMPARE(ui.stackedWidget_2->currentIndex(), 1);

    // A restart opens the unit by itself, logged in with the stored pair.
    m_w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_sim->clearRecord());
    m_w = LabWindow::shownWindow();
    QVERIFY(m_w);
    QTRY_VERIFY_WITH_TIMEOUT(recorded(*m_sim, QStringLiteral("page"), QStringLiteral("function"),
                                 QStringLiteral("autoLogin")),
        15000);
    QTRY_VERIFY_WITH_TIMEOUT(m_w->deviceView()->url().toString().contains(QLatin1String("live.html")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_w->form().stackedWidget_2->currentIndex(), 1, 3000);
    QVERIFY(m_w->checkTimer()->isActive());
    QCOMPARE(m_w->pairStore()->deviceIp(1), IpA);
    QCOMPARE(m_w->currentIp(), IpA);

    // Unpaired from its page: the page hears that its use ended, then the slot goes.
    QTRY_VERIFY_WITH_TIMEOUT(recorded(*m_sim, QStringLiteral("event"), QStringLiteral("kind"), QStringLiteral("0")), 5000);
    m_w->handleUnpairDevice(QStringLiteral("RD210"), QStringLiteral("1"), true);
    QTest::mouseClick(m_w->confirmDialog()->form().OkButton, Qt::LeftButton);
    QVERIFY(!m_w->usedTimeTimer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(recorded(*m_sim, QStringLiteral("event"), QStringLiteral("kind"), QStringLiteral("1")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_w->pairStore()->deviceIp(1).isEmpty(), 2000);
    QCOMPARE(m_w->pairStore()->launchIndex(), 0);
    QCOMPARE(m_w->form().stackedWidget_2->currentIndex(), 0);
    QVERIFY(!m_w->checkTimer()->isActive()); // nothing left to watch
}

RDCP_TEST_MAIN(TestFirstRoad)
#include "tst_firstroad.moc"

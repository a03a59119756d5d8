// What a pairing leaves in the log file and in a support report: a new
// user's pairing by typed address through the unit's own login page (the
// MAC request with Basic authentication included), then a restart that logs
// in by itself. The password, its Authorization header and the page scripts
// that carry it never reach the file; the report names the unit and no login.
#include "logfile.h"
#include "labwindow.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "supportreportentry.h"
#include "testmain.h"

#include <QAction>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QSettings>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {
const QString Ip = QStringLiteral("10.77.0.10");
const QString Mac = QStringLiteral("02:52:44:00:00:0a");
const QString Account = QStringLiteral("fieldtech");
const QString Password = QStringLiteral("Zq9-pass!x");

bool recorded(SimClient &sim, const QString &type, const QString &key, const QString &value)
{
    for (const QJsonValue &v : sim.record(Ip, type))
        if (v.toObject().value(key).toString() == value)
            return true;
    return false;
}

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

class TestPairingLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void pairingLeavesNoSecret();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<LogFile> m_log;
    std::unique_ptr<SimClient> m_sim;
    std::unique_ptr<MainWindow> m_w;
};

void TestPairingLog::initTestCase()
{
    RDCP_REQUIRE_LAB();
    m_log.reset(new LogFile(m_dir.filePath(QStringLiteral("rdcp.log"))));
    m_log->install();
    m_sim.reset(new SimClient(
        { SimClient::unit(Ip, { { "mac", Mac }, { "account", Account }, { "password", Password } }) }));
    QVERIFY2(LabWindow::startUnits(*m_sim, LabWindow::Search::Off), qPrintable(m_sim->errorString()));
}

void TestPairingLog::cleanup()
{
    QVERIFY2(LabWindow::endWindow(m_w), "the window's decision did not end");
}

void TestPairingLog::pairingLeavesNoSecret()
{
    m_w = LabWindow::shownWindow();
    QVERIFY(m_w);
    Ui::MainWindow &ui = m_w->form();
    // The first decision has shown the pairing page with the units found.
    QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget->currentIndex(), 0, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_w->isDeciding(), 5000);

    // Typed address, then the login on the unit's page.
    m_w->tabManualClicked();
    ui.lineEditInputIp->setText(Ip);
    QTest::mouseClick(ui.btnPair, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget_2->currentIndex(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(recorded(*m_sim, QStringLiteral("bridge"), QStringLiteral("method"),
                                 QStringLiteral("notifyAutoLoginReady")),
        10000);
    m_w->deviceView()->page()->runJavaScript(
        QStringLiteral("document.getElementById('account').value = '%1';"
                       "document.getElementById('password').value = '%2';"
                       "document.getElementById('btnLogin').click();")
            .arg(Account, Password));
    // Stored, and its MAC asked for with the login pair.
    PairedDeviceStore *store = m_w->pairStore();
    QTRY_COMPARE_WITH_TIMEOUT(store->deviceIp(1), Ip, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(store->deviceMac(1), Mac, 5000);
    QCOMPARE(store->deviceAccount(1), Account);
    store->setRemark(1, QStringLiteral("front desk"));

    // A restart: the page is logged in with the stored pair by a page script.
    m_w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_sim->clearRecord());
    m_w = LabWindow::shownWindow();
    QVERIFY(m_w);
    QTRY_VERIFY_WITH_TIMEOUT(
        recorded(*m_sim, QStringLiteral("page"), QStringLiteral("function"), QStringLiteral("autoLogin")),
        15000);
    QTRY_VERIFY_WITH_TIMEOUT(m_w->deviceView()->url().toString().contains(QLatin1String("live.html")), 10000);

    // The report, as a user copies it from the tray menu and saves it.
    SupportReportEntry *entry = m_w->findChild<SupportReportEntry *>();
    QVERIFY(entry);
    const QList<QAction *> menu = m_w->trayMenu()->actions();
    const int at = menu.indexOf(entry->action());
    QVERIFY(at > 0 && at + 2 < menu.size());
    QVERIFY(menu.at(at - 1)->isSeparator() && menu.at(at + 1)->isSeparator());
    QCOMPARE(menu.at(at + 2), menu.last());
    QCOMPARE(menu.last()->text(), QStringLiteral("Exit"));
    QCOMPARE(entry->action()->text(), QStringLiteral("Copy support report"));
    const QString saved = m_dir.filePath(QStringLiteral("report.txt"));
    entry->setSaveOffer([&saved](QWidget *) { return saved; });
    menu.at(at)->trigger();
    const QString report = QGuiApplication::clipboard()->text();
    QCOMPARE(readAll(saved), report);

    m_log->flush();
    const QString log = readAll(m_log->path());
    // The log is the pairing's: not an empty file that proves nothing.
    for (const char *line : { "requestDeviceMac() ip =", "handleStoreLoginAuth()", "autoLoginReady()" })
        QVERIFY2(log.contains(QLatin1String(line)), line);

    const QString basic = QString::fromLatin1((Account + QLatin1Char(':') + Password).toUtf8().toBase64());
    for (const QString &secret : { Password, basic, QStringLiteral("autoLogin(") }) {
        QVERIFY2(!log.contains(secret), qPrintable(QStringLiteral("log holds ") + secret));
        QVERIFY2(!report.contains(secret), qPrintable(QStringLiteral("report holds ") + secret));
    }
    QVERIFY2(!report.contains(Account), qPrintable(report));

    // Everything support needs.
    for (const QString &text : { QStringLiteral("Program version: 1.0.0"), QStringLiteral("Qt version: "),
             QStringLiteral("Operating system: "), QStringLiteral(": 10.77.0.1/24, broadcast 10.77.0.255"),
             QStringLiteral(": 10.78.0.1/24, broadcast 10.78.0.255"),
             QStringLiteral("IP 10.77.0.10, MAC 02:52:44:00:00:0a, product RD210, model RD210"),
             QStringLiteral("Slot 1: IP 10.77.0.10, model RD210, MAC 02:52:44:00:00:0a, remark front desk, "
                            "login stored yes"),
             QStringLiteral("Launch slot: 1"), QStringLiteral("Global hotkeys: off"),
             QStringLiteral("Launch on startup: off"), QStringLiteral("autoLoginReady()") })
        QVERIFY2(report.contains(text), qPrintable(text + QStringLiteral("\n---\n") + report));

    // The entry follows a language change like the rest of the menu.
    m_w->updateLangString(2);
    QTRY_COMPARE_WITH_TIMEOUT(entry->action()->text(), QStringLiteral("サポートレポートをコピー"), 3000);
    QCOMPARE(menu.last()->text(), QStringLiteral("終了"));
}

RDCP_TEST_MAIN(TestPairingLog)
#include "tst_pairinglog.moc"

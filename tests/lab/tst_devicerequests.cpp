// The main window's requests on the wire, against simulated units in the lab:
// each request as the unit received it, and each outcome of the periodic check.
#include "devicerequest.h"
#include "linkidentity.h"
#include "logcapture.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSettings>
#include <QTimer>

namespace {
const QString kUnit = QStringLiteral("10.77.0.10"); // RD210, login op / s3cret
const QString kMacName = QStringLiteral("10.77.0.11"); // an RD210 whose name holds "mac"
const QString kOther = QStringLiteral("10.77.0.12"); // another model
const QString kOld = QStringLiteral("10.77.0.13"); // old firmware
const QString kNobody = QStringLiteral("10.77.0.20"); // an address with no server: refused
const QString kUnitMac = QStringLiteral("00:11:22:33:44:55");
const QString kStoredMac = QStringLiteral("AA:AA:AA:AA:AA:AA");
const QString kNetworkText = QStringLiteral("Pairing failed, please confirm network connection");
const QString kModelText
    = QStringLiteral("This device is not an RD210. Please enter the correct IP address.");
const QString kUntouched = QStringLiteral("(untouched)");
} // namespace

class TestDeviceRequests : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void modelCheck_data();
    void modelCheck();
    void lateModelReplyIsIgnored();
    void versionCheck_data();
    void versionCheck();
    void macRequest_data();
    void macRequest();
    void periodicCheck_data();
    void periodicCheck();
    void latePeriodicReplyIsIgnored();

private:
    QJsonObject lastHttp(const QString &unit)
    {
        const QJsonArray entries = m_sim.record(unit, QStringLiteral("http"));
        return entries.isEmpty() ? QJsonObject() : entries.last().toObject();
    }
    QString storedMac() const { return m_window->pairStore()->deviceMac(1); }
    QString errorLabel() { return m_window->form().lbErrorMsg->text(); }
    void superviseUnit(const QString &ip)
    {
        m_window->pairStore()->setDeviceIp(1, ip);
        m_window->pairStore()->setLaunchIndex(1);
    }

    SimClient m_sim { {
        SimClient::unit(kUnit, { { "mac", kUnitMac }, { "account", "op" }, { "password", "s3cret" } }),
        SimClient::unit(kMacName, { { "sysName", "RD210 tracking box, emac port" } }),
        SimClient::unit(kOther, { { "model", "XY100" } }),
        SimClient::unit(kOld, { { "firmware", "old" } }),
    } };
    MainWindow *m_window = nullptr;
};

void TestDeviceRequests::initTestCase()
{
    RDCP_REQUIRE_LAB();
    QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
    {
        QSettings settings(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("enable_hotKey"), QStringLiteral("0"));
    }
    m_window = new MainWindow;
    superviseUnit(kUnit);
}

void TestDeviceRequests::init()
{
    QVERIFY(m_sim.clearRecord());
    m_window->pairStore()->setDeviceMac(1, kStoredMac);
    // The stored MAC stands for an older answer, which the unit's frames do
    // not carry: its own MAC is let stand for it, as "Connect anyway" does.
    m_window->pairStore()->setAcceptedLinkMac(1, kUnitMac);
    m_window->slotProof().clearAll();
    m_window->form().lbErrorMsg->setText(kUntouched);
}

void TestDeviceRequests::cleanup()
{
    for (const QString &ip : { kUnit, kMacName, kOther, kOld })
        m_sim.clearFaults(ip);
    m_window->checkTimer()->stop();
    m_window->postTimer()->stop();
    superviseUnit(kUnit);
}

void TestDeviceRequests::cleanupTestCase()
{
    delete m_window;
    m_window = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestDeviceRequests::modelCheck_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("isRd210");
    QTest::addColumn<QString>("modelReply");
    QTest::addColumn<QString>("label");

    QTest::newRow("match: RD210") << kUnit << "" << true << "RD210" << kUntouched;
    QTest::newRow("match: mac in the name")
        << kMacName << "" << true << "RD210 tracking box, emac port" << kUntouched;
    QTest::newRow("other model") << kOther << "" << false << "XY100" << kModelText;
    QTest::newRow("none: refused") << kNobody << "" << false << "" << kNetworkText;
    QTest::newRow("none: 404") << kUnit << "httpError" << false << "" << kNetworkText;
    QTest::newRow("none: silent") << kUnit << "silent" << false << "" << kNetworkText;
}

void TestDeviceRequests::modelCheck()
{
    QFETCH(QString, ip);
    QFETCH(QString, fault);
    QFETCH(bool, isRd210);
    QFETCH(QString, modelReply);
    QFETCH(QString, label);

    if (fault == QLatin1String("httpError"))
        QVERIFY(m_sim.setFault(ip, fault, 404));
    else if (!fault.isEmpty())
        QVERIFY(m_sim.setFault(ip, fault, true));

    QCOMPARE(m_window->checkDeviceModel(ip), isRd210);
    QCOMPARE(m_window->modelReply(), modelReply);
    QCOMPARE(m_window->modelMismatch(), !isRd210 && !modelReply.isEmpty());
    QCOMPARE(errorLabel(), label);
    QCOMPARE(storedMac(), kStoredMac);
    if (ip != kNobody && fault != QLatin1String("silent")) {
        const QJsonObject seen = lastHttp(ip);
        QCOMPARE(seen.value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(seen.value("target").toString(), QStringLiteral("/model"));
    }
}

// The other model's answer comes after the limit and while a second check
// waits for its own: the second verdict is the second unit's.
void TestDeviceRequests::lateModelReplyIsIgnored()
{
    QVERIFY(m_sim.setFault(kOther, QStringLiteral("slow"), 5600));
    QVERIFY(m_sim.setFault(kUnit, QStringLiteral("slow"), 1500));
    QVERIFY(!m_window->checkDeviceModel(kOther));
    QCOMPARE(m_window->modelReply(), QString());
    QCOMPARE(errorLabel(), kNetworkText);
    m_window->form().lbErrorMsg->setText(kUntouched);

    QVERIFY(m_window->checkDeviceModel(kUnit));
    QCOMPARE(m_window->modelReply(), QStringLiteral("RD210"));
    QVERIFY(!m_window->modelMismatch());
    QCOMPARE(errorLabel(), kUntouched);
}

void TestDeviceRequests::versionCheck_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("ok");

    QTest::newRow("current") << kUnit << true;
    QTest::newRow("old firmware") << kOld << false;
    QTest::newRow("current again") << kMacName << true;
    QTest::newRow("refused") << kNobody << false;
}

void TestDeviceRequests::versionCheck()
{
    QFETCH(QString, ip);
    QFETCH(bool, ok);

    m_window->checkDeviceVersion(ip);
    QCOMPARE(m_window->versionOk(), ok);
    if (ip == kNobody)
        return;
    const QJsonObject seen = lastHttp(ip);
    QCOMPARE(seen.value("method").toString(), QStringLiteral("GET"));
    QCOMPARE(seen.value("target").toString(), QStringLiteral("/res/js/system.webapp.js"));
    const QJsonObject headers = seen.value("headers").toObject();
    QCOMPARE(headers.value("User-Agent").toString(), QStringLiteral("Test"));
    QCOMPARE(headers.value("Connection").toString(), QStringLiteral("keep-alive"));
}

void TestDeviceRequests::macRequest_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<bool>("proved"); // the host there is the slot's unit at the link layer

    QTest::newRow("stored: right pair") << kUnit << "op"
                                        << "s3cret" << kUnitMac << true;
    QTest::newRow("kept: wrong password") << kUnit << "op"
                                          << "wrong" << kStoredMac << true;
    QTest::newRow("kept: empty pair") << kUnit << ""
                                      << "" << kStoredMac << true;
    // Another device at the unit's address gets no Basic authorization.
    QTest::newRow("not sent: another device") << kUnit << "op"
                                              << "s3cret" << kStoredMac << false;
}

void TestDeviceRequests::macRequest()
{
    QFETCH(QString, ip);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, mac);
    QFETCH(bool, proved);

    if (!proved)
        m_window->pairStore()->setAcceptedLinkMac(1, QString());
    // The page's load would have been the contact.
    LinkIdentity::reach({ ip }, 1500);
    LogCapture log;
    QSignalSpy finished(m_window, &MainWindow::checkFinish);
    m_window->requestDeviceMac(ip, account, password);
    if (!proved) {
        QTest::qWait(500);
        QVERIFY(m_sim.record(ip, QStringLiteral("http")).isEmpty());
        QVERIFY(log.contains(QStringLiteral("requestDeviceMac() not sent")));
        QCOMPARE(storedMac(), mac);
        return;
    }
    QVERIFY(m_sim.waitForRecord(ip, QStringLiteral("http")));
    if (mac != kStoredMac)
        QTRY_COMPARE_WITH_TIMEOUT(storedMac(), mac, 3000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Original string")), 3000);
    QCOMPARE(storedMac(), mac);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(errorLabel(), kUntouched);

    const QJsonObject seen = lastHttp(ip);
    QCOMPARE(seen.value("method").toString(), QStringLiteral("GET"));
    QCOMPARE(seen.value("target").toString(), QStringLiteral("/cgi-bin?GetString=net_mac"));
    const QJsonObject auth = seen.value("auth").toObject();
    QCOMPARE(auth.value("account").toString(), account);
    QCOMPARE(auth.value("password").toString(), password);

    const QByteArray header = seen.value("headers").toObject().value("Authorization").toString().toLatin1();
    for (const QString &line : log.lines()) {
        if (!password.isEmpty())
            QVERIFY2(!line.contains(password), qPrintable(line));
        QVERIFY2(!line.contains(QString::fromLatin1(header.mid(6))), qPrintable(line));
    }
}

void TestDeviceRequests::periodicCheck_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("supervised");
    QTest::addColumn<bool>("otherDevice"); // the host there is not the slot's unit

    QTest::newRow("alive: answers") << kUnit << "" << true << false;
    QTest::newRow("alive: 404") << kUnit << "httpError" << true << false;
    QTest::newRow("alive: refused") << kNobody << "" << true << false;
    QTest::newRow("lost: silent") << kUnit << "silent" << false << false;
    QTest::newRow("lost: another device answers") << kUnit << "" << false << true;
    QTest::newRow("lost: another device refuses") << kNobody << "" << false << true;
}

void TestDeviceRequests::periodicCheck()
{
    QFETCH(QString, ip);
    QFETCH(QString, fault);
    QFETCH(bool, supervised);
    QFETCH(bool, otherDevice);

    // The host that refuses at kNobody stands for the unit by the MAC it has.
    m_window->pairStore()->setAcceptedLinkMac(1,
        otherDevice         ? QString()
            : ip == kNobody ? LinkIdentity::reach({ ip }, 1500).value(ip).mac
                            : kUnitMac);
    if (fault == QLatin1String("httpError"))
        QVERIFY(m_sim.setFault(ip, fault, 404));
    else if (!fault.isEmpty())
        QVERIFY(m_sim.setFault(ip, fault, true));
    superviseUnit(ip);
    m_window->form().stackedWidget_2->setCurrentIndex(4);
    m_window->checkTimer()->start();
    QElapsedTimer clock;
    clock.start();
    m_window->checkNetworkAndDeviceConnection();
    QVERIFY(m_window->postTimer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->postTimer()->isActive(), 5000);
    if (!supervised && !otherDevice)
        QVERIFY2(clock.elapsed() >= 2900, "the limit ended early");
    QCOMPARE(m_window->checkTimer()->isActive(), supervised);
    if (!supervised) {
        // The offline page follows a second later, and the first loss also
        // runs a new decision: let it end here rather than in the next test.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->form().stackedWidget_2->currentIndex(), 2, 3000);
        m_sim.clearFaults(ip);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isDeciding(), 6000);
    }

    if (ip == kNobody || fault == QLatin1String("silent") || otherDevice)
        return;
    const QJsonObject seen = lastHttp(ip);
    QCOMPARE(seen.value("method").toString(), QStringLiteral("POST"));
    QCOMPARE(seen.value("target").toString(), QStringLiteral("/"));
    QCOMPARE(seen.value("body").toString(), QStringLiteral("test"));
    QCOMPARE(seen.value("headers").toObject().value("Content-Type").toString(),
        QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(seen.value("status").toInt(), fault.isEmpty() ? 200 : 404);
}

void TestDeviceRequests::latePeriodicReplyIsIgnored()
{
    QVERIFY(m_sim.setFault(kUnit, QStringLiteral("slow"), 3800));
    m_window->checkTimer()->start();
    m_window->checkNetworkAndDeviceConnection();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->checkTimer()->isActive(), 4000); // postTimeout
    // The limit ended the request: nothing of it arrives any more.
    for (DeviceRequest *open : m_window->findChildren<DeviceRequest *>())
        QVERIFY(open->isFinished());

    // Restarted before the answer was due: it changes nothing.
    m_window->checkTimer()->start();
    m_window->progressTimer()->start();
    QTest::qWait(1500); // past the time the unit answers
    QCoreApplication::processEvents(); // a queued reply slot would run now
    QVERIFY(m_window->checkTimer()->isActive());
    QVERIFY(m_window->progressTimer()->isActive());
    m_window->progressTimer()->stop();
}

RDCP_TEST_MAIN(TestDeviceRequests)
#include "tst_devicerequests.moc"

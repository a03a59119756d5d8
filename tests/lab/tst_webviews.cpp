// Both web views of the main window with the real web engine against
// simulated units: the device page reached, automatic login, page scripts,
// usage events, download links and downloads, and which pages the bridges answer.
#include "logcapture.h"
#include "mainwindow.h"
#include "pagejs.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "testmain.h"
#include "webengineviewobj.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineDownloadItem>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

namespace {

const QString unitA = QStringLiteral("10.77.0.10");
const QString unitB = QStringLiteral("10.77.0.11");
const QString account = QStringLiteral("op\"er'ator");
// Everything that breaks a script built by plain concatenation.
const QString password = QStringLiteral("it's \"a\" \\path\\\nnext\rline\u2028end");
const QString linkA = QStringLiteral("http://10.77.0.11/DownloadFile.aspx?n=1001%7C6F9619FF-8B86-D011-B42D-00C04FC964FF"
                                     "&t=ServiceDownload");
const QString linkB = QStringLiteral("http://10.77.0.11/DownloadFile.aspx?n=1002%7CA0B1C2D3-E4F5-4607-8899-AABBCCDDEEFF"
                                     "&t=ServiceDownload");

QStringList argsOf(const QJsonObject &entry)
{
    QStringList out;
    for (const QJsonValue &v : entry.value(QLatin1String("args")).toArray())
        out << v.toString();
    return out;
}

} // namespace

class TestWebViews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void autoLoginAndDevicePageReached();
    void autoLoginNeedsBothValues_data();
    void autoLoginNeedsBothValues();
    void reachedOnlyOnMainPages();
    void usageEvents();
    void refreshAndPairSettingsReopen();
    void openUrlAcceptsOnlyTheLinks_data();
    void openUrlAcceptsOnlyTheLinks();
    void closeRowGoesWithTheWindow_data();
    void closeRowGoesWithTheWindow();
    void newWindowOfTheDevicePageOpensLink();
    void downloads_data();
    void downloads();
    void otherOriginGetsNothing();
    void screenshot();

private:
    // Opens the launch unit in the device view, as the start decision does.
    bool openLaunchDevice(MainWindow &window, const QString &ip);
    bool waitForUrl(MainWindow &window, const QString &part, int timeoutMs = 15000);

    std::unique_ptr<SimClient> m_sim;
    std::unique_ptr<PairedDeviceStore> m_store;
};

void TestWebViews::initTestCase()
{
    RDCP_REQUIRE_LAB();
    m_sim = std::make_unique<SimClient>(QList<QJsonObject> {
        SimClient::unit(unitA, { { "account", account }, { "password", password } }),
        SimClient::unit(unitB),
    });
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    m_store = std::make_unique<PairedDeviceStore>();
}

void TestWebViews::init()
{
    QVERIFY(m_sim->clearRecord());
    for (int slot = 1; slot <= 3; ++slot)
        m_store->removeDevice(slot);
    m_store->saveDevice(1, QStringLiteral("RD210"), unitA, QStringLiteral("02:52:44:00:00:10"));
    m_store->setLoginAuth(1, account, password);
    m_store->setLaunchIndex(1);
    QSettings ini(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("download_link_a"), linkA);
    ini.setValue(QStringLiteral("download_link_b"), linkB);
}

void TestWebViews::cleanupTestCase()
{
    m_sim.reset();
}

bool TestWebViews::openLaunchDevice(MainWindow &window, const QString &ip)
{
    // The offline page's load sets the current address from the launch slot.
    window.showLocalLivePage();
    QDeadlineTimer deadline(10000);
    while (window.currentIp() != ip && !deadline.hasExpired())
        QTest::qWait(20);
    if (window.currentIp() != ip)
        return false;
    window.loadDevicePage();
    return true;
}

bool TestWebViews::waitForUrl(MainWindow &window, const QString &part, int timeoutMs)
{
    QSignalSpy finished(window.deviceView(), &QWebEngineView::loadFinished);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (window.deviceView()->url().toString().contains(part) && !finished.isEmpty()
            && finished.last().first().toBool())
            return true;
        finished.wait(200);
    }
    return false;
}

void TestWebViews::autoLoginAndDevicePageReached()
{
    LogCapture log;
    MainWindow window;
    QVERIFY(openLaunchDevice(window, unitA));
    // Login page -> notifyAutoLoginReady -> autoLogin with the stored pair -> live page.
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("login"), 1, 20000));
    const QJsonObject login = m_sim->record(unitA, QStringLiteral("login")).first().toObject();
    QCOMPARE(login.value(QLatin1String("account")).toString(), account);
    QVERIFY(login.value(QLatin1String("ok")).toBool());
    const QJsonArray pageCalls = m_sim->record(unitA, QStringLiteral("page"));
    QVERIFY(!pageCalls.isEmpty());
    QCOMPARE(pageCalls.first().toObject().value(QLatin1String("function")).toString(), QStringLiteral("autoLogin"));
    QCOMPARE(argsOf(pageCalls.first().toObject()), (QStringList { account, password }));

    QTRY_VERIFY_WITH_TIMEOUT(window.deviceOnline(), 15000);
    QVERIFY(window.deviceView()->url().toString().contains(QLatin1String("live.html")));
    QCOMPARE(window.form().stackedWidget_2->currentIndex(), 1);
    QVERIFY(window.usedTimeTimer()->isActive());
    QVERIFY(window.checkTimer()->isActive());
    // The hotkey link to the launch unit.
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("wsOpen"), 1, 5000));
    QTRY_COMPARE_WITH_TIMEOUT(window.hotkeySocket().state(), QAbstractSocket::ConnectedState, 5000);
    // Usage event kind 0 reached the unit's page with the installation id.
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("event"), 1, 5000));
    const QJsonObject event = m_sim->record(unitA, QStringLiteral("event")).first().toObject();
    QCOMPARE(event.value(QLatin1String("kind")).toString(), QStringLiteral("0"));
    QCOMPARE(event.value(QLatin1String("id")).toString(), window.deviceId());
    QCOMPARE(event.value(QLatin1String("os")).toString(), MainWindow::osProductName());
    QCOMPARE(event.value(QLatin1String("value")).toString(), MainWindow::osProductName());

    // No script text, password or account in the log.
    for (const QString &line : log.lines()) {
        QVERIFY2(!line.contains(QLatin1String("autoLogin(")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("it's")) && !line.contains(QLatin1String("er'ator")), qPrintable(line));
    }
}

void TestWebViews::autoLoginNeedsBothValues_data()
{
    QTest::addColumn<QString>("storedAccount");
    QTest::addColumn<QString>("storedPassword");
    QTest::newRow("no password") << account << "";
    QTest::newRow("no account") << "" << password;
}

void TestWebViews::autoLoginNeedsBothValues()
{
    QFETCH(QString, storedAccount);
    QFETCH(QString, storedPassword);
    m_store->setLoginAuth(1, storedAccount, storedPassword);
    MainWindow window;
    QVERIFY(openLaunchDevice(window, unitA));
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("bridge"), 1, 20000)); // notifyAutoLoginReady
    QTest::qWait(1500); // a script would have logged in by now
    QVERIFY(m_sim->record(unitA, QStringLiteral("page")).isEmpty());
    QVERIFY(m_sim->record(unitA, QStringLiteral("login")).isEmpty());
    QVERIFY(!window.checkTimer()->isActive());
    QVERIFY(!window.deviceOnline());
}

void TestWebViews::reachedOnlyOnMainPages()
{
    m_store->setLoginAuth(1, account, QString());
    MainWindow window;
    QVERIFY(openLaunchDevice(window, unitA));
    QVERIFY(waitForUrl(window, unitA));
    QTest::qWait(500);
    QVERIFY(!window.deviceOnline());
    QVERIFY(!window.usedTimeTimer()->isActive());
    // The unit's settings page after it is the device page reached.
    window.deviceView()->setUrl(QUrl(QStringLiteral("http://") + unitA + QStringLiteral("/res/html/setting.html")));
    QTRY_VERIFY_WITH_TIMEOUT(window.deviceOnline(), 15000);
    QVERIFY(window.usedTimeTimer()->isActive());
}

void TestWebViews::usageEvents()
{
    MainWindow window;
    QVERIFY(openLaunchDevice(window, unitA));
    QTRY_VERIFY_WITH_TIMEOUT(window.deviceOnline(), 20000);
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("event"), 1, 5000));
    QTest::qWait(300);
    const int before = m_sim->record(unitA, QStringLiteral("event")).size();
    // Kind 1 carries the minutes; other kinds are not sent.
    window.notifyGAEvent(2, window.deviceId(), 7);
    window.notifyGAEvent(1, window.deviceId(), 59999 / 60000);
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("event"), before + 1, 5000));
    QTest::qWait(300);
    const QJsonArray events = m_sim->record(unitA, QStringLiteral("event"));
    QCOMPARE(events.size(), before + 1);
    QCOMPARE(events.last().toObject().value(QLatin1String("kind")).toString(), QStringLiteral("1"));
    QCOMPARE(events.last().toObject().value(QLatin1String("id")).toString(), window.deviceId());
    QCOMPARE(events.last().toObject().value(QLatin1String("value")).toString(), QStringLiteral("0"));
}

void TestWebViews::refreshAndPairSettingsReopen()
{
    MainWindow window;
    QVERIFY(openLaunchDevice(window, unitA));
    QTRY_VERIFY_WITH_TIMEOUT(window.deviceOnline(), 20000);
    QVERIFY(m_sim->clearRecord(unitA));
    window.refreshSysPage();
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("page"), 1, 5000));
    QCOMPARE(m_sim->record(unitA, QStringLiteral("page")).first().toObject().value(QLatin1String("function")).toString(),
             QStringLiteral("refreshSystemPage"));

    // Back to the unit's settings page: its pair settings open once, on that load only.
    QVERIFY(m_sim->clearRecord(unitA));
    window.reloadDeviceSettingsPage(unitA);
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("page"), 1, 15000));
    QCOMPARE(m_sim->record(unitA, QStringLiteral("page")).first().toObject().value(QLatin1String("function")).toString(),
             QStringLiteral("btnWebAppSystemClicked"));
    window.deviceView()->setUrl(QUrl(QStringLiteral("http://") + unitA + QStringLiteral("/res/html/setting.html?again")));
    QVERIFY(waitForUrl(window, QStringLiteral("again")));
    QTest::qWait(500);
    QCOMPARE(m_sim->record(unitA, QStringLiteral("page")).size(), 1);
}

void TestWebViews::openUrlAcceptsOnlyTheLinks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("link A") << linkA << true;
    QTest::newRow("link B") << linkB << true;
    QTest::newRow("link A with more after it") << linkA + QStringLiteral("&lang=ja") << true;
    QTest::newRow("starts like a link, no file id")
        << QStringLiteral("http://10.77.0.11/DownloadFile.aspx?n=&t=ServiceDownload") << false;
    QTest::newRow("another page of that host") << QStringLiteral("http://10.77.0.11/") << false;
    QTest::newRow("link in lower case") << linkA.toLower() << false;
}

void TestWebViews::openUrlAcceptsOnlyTheLinks()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    MainWindow window;
    QSignalSpy localLoaded(window.localView(), &QWebEngineView::loadFinished);
    QVERIFY(localLoaded.wait(10000));
    window.form().stackedWidget_2->setCurrentIndex(1);
    window.openUrl(QUrl(url));
    QCOMPARE(window.localPage(), accepted ? 2 : 1);
    QCOMPARE(window.closeRowShown(), accepted);
    QCOMPARE(!window.downloadCloseButton()->isHidden(), accepted);
    if (!accepted) {
        QTest::qWait(1200);
        QCOMPARE(window.form().stackedWidget_2->currentIndex(), 1);
        return;
    }
    QCOMPARE(window.localView()->url(), QUrl(url));
    QTRY_COMPARE_WITH_TIMEOUT(window.form().stackedWidget_2->currentIndex(), 2, 3000);
    // The close row sits above the view.
    auto *layout = window.form().pageLocalWeb->layout();
    QVERIFY(layout->indexOf(window.localView()) > 0);
    QCOMPARE(window.downloadCloseButton()->parentWidget(), window.form().pageLocalWeb);

    // Opened twice: still one row.
    window.openUrl(QUrl(url));
    QCOMPARE(layout->count(), 3);

    window.btnCloseUMClicked();
    QCOMPARE(window.closeRowShown(), false);
    QVERIFY(window.downloadCloseButton()->isHidden());
    QCOMPARE(layout->count(), 2);
    QCOMPARE(window.form().stackedWidget_2->currentIndex(), 1);
    // Back in the local view's history: the page it held before.
    QTRY_VERIFY_WITH_TIMEOUT(window.localView()->url().toString().contains(QLatin1String("setting.html")), 10000);
    // And the row can come back.
    window.openUrl(QUrl(url));
    QCOMPARE(layout->count(), 3);
}

void TestWebViews::closeRowGoesWithTheWindow_data()
{
    QTest::addColumn<bool>("closedFirst");
    QTest::newRow("row taken out") << true;
    QTest::newRow("row shown") << false;
}

void TestWebViews::closeRowGoesWithTheWindow()
{
    QFETCH(bool, closedFirst);
    auto *window = new MainWindow;
    window->openUrl(QUrl(linkA));
    QLayoutItem *item = window->form().pageLocalWeb->layout()->itemAt(1);
    QVERIFY(item && item->layout());
    QPointer<QLayout> row = item->layout();
    if (closedFirst)
        window->btnCloseUMClicked();
    delete window;
    QVERIFY(row.isNull());
}

void TestWebViews::newWindowOfTheDevicePageOpensLink()
{
    MainWindow window;
    QVERIFY(openLaunchDevice(window, unitA));
    QTRY_VERIFY_WITH_TIMEOUT(window.deviceOnline(), 20000);
    runJs(window.deviceView()->page(), QStringLiteral("window.open('%1');").arg(linkB));
    QTRY_COMPARE_WITH_TIMEOUT(window.localPage(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(window.localView()->url().toString().contains(QLatin1String("DownloadFile.aspx")), 10000);
    QCOMPARE(window.localView()->url(), QUrl(linkB));
}

void TestWebViews::downloads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("choose");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("saved");
    QTest::newRow("saved") << "RD210_Tool.bin" << true << true << true;
    QTest::newRow("cancelled") << "RD210_Tool.bin" << false << true << false;
    QTest::newRow("manual refused") << "RD210_UM.pdf" << true << false << false;
    QTest::newRow("lower-case um asks") << "RD210_drum.bin" << true << true << true;
}

void TestWebViews::downloads()
{
    QFETCH(QString, file);
    QFETCH(bool, choose);
    QFETCH(bool, dialog);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("chosen.bin"));
    MainWindow window;
    QStringList asked;
    window.setSaveFileDialog([&](QWidget *parent, const QString &caption, const QString &) {
        asked << caption + (parent == &window ? QStringLiteral(" on window") : QString());
        return choose ? target : QString();
    });
    QVERIFY(loadAndWait(window.localView()->page(), QUrl(linkA)));
    QPointer<QWebEngineDownloadItem> item;
    bool requested = false;
    auto connection = connect(window.localView()->page()->profile(), &QWebEngineProfile::downloadRequested, this,
                              [&](QWebEngineDownloadItem *d) {
                                  item = d;
                                  requested = true;
                              });
    auto disconnectLater = qScopeGuard([&] { disconnect(connection); });
    runJs(window.localView()->page(), QStringLiteral("location.href = '/download/%1';").arg(file));
    QTRY_VERIFY_WITH_TIMEOUT(requested, 10000);
    QCOMPARE(asked, dialog ? QStringList { QStringLiteral("Save File on window") } : QStringList());
    if (saved) {
        QVERIFY(item);
        QTRY_VERIFY_WITH_TIMEOUT(item->isFinished(), 10000);
        QCOMPARE(item->state(), QWebEngineDownloadItem::DownloadCompleted);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("rd210 file ") + file.toUtf8() + '\n');
    } else {
        QTest::qWait(500);
        QVERIFY(!QFile::exists(target));
        QVERIFY(!item || item->state() != QWebEngineDownloadItem::DownloadCompleted);
    }
}

void TestWebViews::otherOriginGetsNothing()
{
    LogCapture log;
    MainWindow window;
    QVERIFY(openLaunchDevice(window, unitA));
    QTRY_VERIFY_WITH_TIMEOUT(window.deviceOnline(), 20000);
    const int launch = m_store->launchIndex();

    // Whatever now answers another address, shown in the device view.
    QSignalSpy back(window.deviceBridge(), &WebEngineViewObj::sigBackToPairPage);
    QSignalSpy ready(window.deviceBridge(), &WebEngineViewObj::autoLoginReady);
    window.deviceView()->setUrl(QUrl(QStringLiteral("http://") + unitB + QLatin1Char('/')));
    QVERIFY(waitForUrl(window, unitB));
    QVERIFY(m_sim->waitForRecord(unitB, QStringLiteral("bridge"), 1, 10000)); // its notifyAutoLoginReady
    QWebEnginePage *page = window.deviceView()->page();
    runJs(page, QStringLiteral("window.__answers = [];"
                               "RDWebApp.call('handleStoreLoginAuth', 'evil', 'x');"
                               "RDWebApp.call('updateDeviceRemark', '1', 'evil');"
                               "RDWebApp.call('updateLanguage', 2);"
                               "RDWebApp.call('handleBackToPairPage');"
                               "RDWebApp.call('getPairDeviceInfo').then(function (r) { __answers.push(r); });"
                               "RDWebApp.call('getSelectPairIndex').then(function (r) { __answers.push(r); });"));
    QTRY_COMPARE_WITH_TIMEOUT(runJs(page, QStringLiteral("__answers.length")).toInt(), 2, 5000);
    QCOMPARE(runJs(page, QStringLiteral("__answers.join('|')")).toString(), QStringLiteral("|"));
    QCOMPARE(m_store->deviceAccount(1), account);
    QCOMPARE(m_store->devicePassword(1), password);
    QCOMPARE(m_store->deviceRemark(1), QString());
    QCOMPARE(m_store->language(), 0);
    QCOMPARE(m_store->launchIndex(), launch);
    QVERIFY(back.isEmpty());
    QVERIFY(ready.isEmpty());
    QVERIFY(m_sim->record(unitB, QStringLiteral("page")).isEmpty()); // no autoLogin with the pair
    QVERIFY(log.contains(QStringLiteral("refused handleStoreLoginAuth() from origin http://10.77.0.11")));
    QVERIFY(log.contains(QStringLiteral("refused getPairDeviceInfo() from origin http://10.77.0.11")));

    // The local bridge answers only the program's own pages, not a download page.
    QVERIFY(loadAndWait(window.localView()->page(), QUrl(linkA)));
    runJs(window.localView()->page(),
          QStringLiteral("var s = document.createElement('script'); s.src = 'qrc:///qtwebchannel/qwebchannel.js';"
                         "s.onload = function () { new QWebChannel(qt.webChannelTransport, function (c) {"
                         "  c.objects.webViewObj.getPairDeviceInfo(function (r) { window.__local = 'got:' + r; }); }); };"
                         "document.head.appendChild(s);"));
    QTRY_VERIFY_WITH_TIMEOUT(runJs(window.localView()->page(), QStringLiteral("window.__local || ''"))
                                 .toString()
                                 .startsWith(QLatin1String("got:")),
                             5000);
    QCOMPARE(runJs(window.localView()->page(), QStringLiteral("window.__local")).toString(), QStringLiteral("got:"));

    // The unit's own page at the address it was opened on is answered again.
    QVERIFY(m_sim->clearRecord(unitA));
    window.deviceView()->setUrl(QUrl(QStringLiteral("http://") + unitA + QStringLiteral("/res/html/setting.html#pair")));
    QVERIFY(waitForUrl(window, QStringLiteral("setting.html")));
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("bridge"), 1, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("getPairDeviceInfo() \"[{")), 10000);
}

// For looking at it: RDCP_SCREENSHOT_DIR=... takes a screenshot of the unit's
// live page, reached by the automatic login.
void TestWebViews::screenshot()
{
    const QString dir = qEnvironmentVariable("RDCP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("only with RDCP_SCREENSHOT_DIR set (a picture for a person to look at)");
    MainWindow window;
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(openLaunchDevice(window, unitA));
    QTRY_VERIFY_WITH_TIMEOUT(window.deviceOnline(), 20000);
    QTest::qWait(1500);
    QProcess::execute(QStringLiteral("import"),
                      { QStringLiteral("-window"), QStringLiteral("root"), dir + QStringLiteral("/device_live.png") });
}

RDCP_TEST_MAIN(TestWebViews)
#include "tst_webviews.moc"

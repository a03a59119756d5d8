#include "simclient.h"
#include "webrendering.h"

#include <QApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// Stands in for the program's page bridge: records every call the page makes.
class FakeBridge : public QObject
{
    Q_OBJECT
public:
    QStringList calls;
    QString pairInfo = QStringLiteral("[]");
    QString selectIndex = QStringLiteral("0");

    Q_INVOKABLE void notifyAutoLoginReady() { add(QStringLiteral("notifyAutoLoginReady()")); }
    Q_INVOKABLE void handleStoreLoginAuth(const QString &account, const QString &password)
    {
        add(QStringLiteral("handleStoreLoginAuth(%1,%2)").arg(account, password));
    }
    Q_INVOKABLE void handleLoginFail() { add(QStringLiteral("handleLoginFail()")); }
    Q_INVOKABLE QString getPairDeviceInfo()
    {
        add(QStringLiteral("getPairDeviceInfo()"));
        return pairInfo;
    }
    Q_INVOKABLE QString getSelectPairIndex()
    {
        add(QStringLiteral("getSelectPairIndex()"));
        return selectIndex;
    }
    Q_INVOKABLE void handleSwitchPairDevice(const QString &i)
    {
        add(QStringLiteral("handleSwitchPairDevice(%1)").arg(i));
    }
    Q_INVOKABLE void handlePairEditEvent(const QString &i, bool current)
    {
        add(call("handlePairEditEvent", i, current));
    }
    Q_INVOKABLE void handlePairDeviceEvent(const QString &i, bool current)
    {
        add(call("handlePairDeviceEvent", i, current));
    }
    Q_INVOKABLE void handleUnpairDeviceEvent(const QString &i, bool current)
    {
        add(call("handleUnpairDeviceEvent", i, current));
    }
    Q_INVOKABLE void handleBackToPairPage() { add(QStringLiteral("handleBackToPairPage()")); }
    Q_INVOKABLE void handleRebootDevice() { add(QStringLiteral("handleRebootDevice()")); }

signals:
    void called(const QString &call);

private:
    static QString call(const char *name, const QString &i, bool current)
    {
        return QStringLiteral("%1(%2,%3)")
            .arg(QLatin1String(name), i, current ? QStringLiteral("true") : QStringLiteral("false"));
    }
    void add(const QString &c)
    {
        calls << c;
        emit called(c);
    }
};

class ConsolePage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;
    QStringList errors;

protected:
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel level, const QString &message, int line, const QString &source) override
    {
        // A refused login answers 401, which the engine reports as a failed resource.
        if (level == ErrorMessageLevel && !message.contains(QLatin1String("status of 401")))
            errors << QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message);
    }
};

const char PairInfo[]
    = R"([{"PairDeviceIP":"10.77.0.10","PairDeviceName":"RD210","PairIndex":1},)"
      R"({"PairDeviceIP":"10.77.0.13","PairDeviceName":"RD210","PairDeviceRemark":"Desk <b>","PairIndex":2}])";

} // namespace

class TestRd210SimPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void login_data();
    void login();
    void oldFirmwareMakesNoBridgeCalls();
    void usageEventsAndRefresh();
    void settingsPairSlots();
    void settingsActions_data();
    void settingsActions();
    void plainBrowser();

private:
    bool load(const QString &url);
    QVariant js(const QString &code);

    std::unique_ptr<SimClient> m_sim;
    std::unique_ptr<QWebEngineView> m_view;
    ConsolePage *m_page = nullptr;
    std::unique_ptr<QWebChannel> m_channel;
    std::unique_ptr<FakeBridge> m_bridge;
};

void TestRd210SimPages::initTestCase()
{
    if (qgetenv("RDCP_LAB") != "1")
        QSKIP("needs the lab namespace and its display (run through tools/lab/lab)");
    m_sim = std::make_unique<SimClient>(QList<QJsonObject> {
        SimClient::unit(QStringLiteral("10.77.0.10"), { { "id", "rd" } }),
        SimClient::unit(QStringLiteral("10.77.0.11"), { { "id", "old" }, { "firmware", "old" } }),
        SimClient::unit(QStringLiteral("10.77.0.13"), { { "id", "reboot" }, { "rebootSeconds", 1 } }),
    });
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
}

void TestRd210SimPages::init()
{
    m_bridge = std::make_unique<FakeBridge>();
    m_bridge->pairInfo = QString::fromUtf8(PairInfo);
    m_bridge->selectIndex = QStringLiteral("2");
    m_view = std::make_unique<QWebEngineView>();
    m_page = new ConsolePage(m_view.get());
    m_view->setPage(m_page);
    m_channel = std::make_unique<QWebChannel>();
    m_channel->registerObject(QStringLiteral("webViewObj"), m_bridge.get());
    m_page->setWebChannel(m_channel.get());
    m_view->resize(1280, 800);
    m_view->show();
    QVERIFY(m_sim->clearRecord());
}

void TestRd210SimPages::cleanup()
{
    const QStringList errors = m_page ? m_page->errors : QStringList();
    m_view.reset();
    m_page = nullptr;
    m_channel.reset();
    m_bridge.reset();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
}

bool TestRd210SimPages::load(const QString &url)
{
    QSignalSpy finished(m_page, &QWebEnginePage::loadFinished);
    m_page->load(QUrl(url));
    return finished.wait(20000) && finished.first().first().toBool();
}

QVariant TestRd210SimPages::js(const QString &code)
{
    QVariant result;
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    m_page->runJavaScript(code, [&](const QVariant &v) {
        result = v;
        loop.quit();
    });
    loop.exec();
    return result;
}

void TestRd210SimPages::login_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("auto/right") << true << "admin" << true;
    QTest::newRow("auto/wrong") << true << "it's wrong" << false;
    QTest::newRow("typed/right") << false << "admin" << true;
    QTest::newRow("typed/wrong") << false << "nope" << false;
}

void TestRd210SimPages::login()
{
    QFETCH(bool, automatic);
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    QVERIFY(load(QStringLiteral("http://10.77.0.10/")));
    QTRY_VERIFY_WITH_TIMEOUT(m_bridge->calls.contains(QStringLiteral("notifyAutoLoginReady()")), 10000);
    QString quoted = password;
    quoted.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    if (automatic) {
        js(QStringLiteral("autoLogin('admin', '%1');").arg(quoted));
    } else {
        js(QStringLiteral("document.getElementById('account').value = 'admin';"
                          "document.getElementById('password').value = '%1';"
                          "document.getElementById('btnLogin').click();")
                .arg(quoted));
    }
    if (accepted) {
        QTRY_VERIFY_WITH_TIMEOUT(
            m_bridge->calls.contains(QStringLiteral("handleStoreLoginAuth(admin,admin)")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_page->url().path() == QLatin1String("/res/html/live.html"), 10000);
        const QJsonObject stored = m_sim->waitForEntry(QStringLiteral("rd"), QStringLiteral("bridge"),
            SimClient::where(QStringLiteral("method"), QStringLiteral("handleStoreLoginAuth")));
        QCOMPARE(stored.value("args").toArray().at(0).toString(), QStringLiteral("admin"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(m_bridge->calls.contains(QStringLiteral("handleLoginFail()")), 10000);
        QVERIFY(js(QStringLiteral("document.getElementById('loginError').hidden")).toBool() == false);
        QCOMPARE(m_page->url().path(), QStringLiteral("/"));
        QVERIFY(m_bridge->calls.filter(QStringLiteral("handleStoreLoginAuth")).isEmpty());
    }
    if (automatic) {
        QVERIFY(m_sim->waitForRecord(QStringLiteral("rd"), QStringLiteral("page")));
        const QJsonObject call
            = m_sim->record(QStringLiteral("rd"), QStringLiteral("page")).first().toObject();
        QCOMPARE(call.value("function").toString(), QStringLiteral("autoLogin"));
        QCOMPARE(call.value("args").toArray().at(1).toString(), password);
    }
}

void TestRd210SimPages::oldFirmwareMakesNoBridgeCalls()
{
    QSignalSpy called(m_bridge.get(), &FakeBridge::called);
    QVERIFY(load(QStringLiteral("http://10.77.0.11/")));
    QVERIFY(!called.wait(2000));
    QCOMPARE(js(QStringLiteral("typeof autoLogin")).toString(), QStringLiteral("function"));
}

void TestRd210SimPages::usageEventsAndRefresh()
{
    QVERIFY(load(QStringLiteral("http://10.77.0.10/res/html/live.html")));
    QCOMPARE(js(QStringLiteral("typeof btnWebAppSystemClicked")).toString(), QStringLiteral("undefined"));
    js(QStringLiteral("notifyGAEvent('0', 'dev-1', 'Debian 12 64-bits', 'it\\'s 3');"));
    js(QStringLiteral("refreshSystemPage();"));
    QVERIFY(m_sim->waitForRecord(QStringLiteral("rd"), QStringLiteral("event")));
    const QJsonObject e = m_sim->record(QStringLiteral("rd"), QStringLiteral("event")).first().toObject();
    QCOMPARE(e.value("kind").toString(), QStringLiteral("0"));
    QCOMPARE(e.value("id").toString(), QStringLiteral("dev-1"));
    QCOMPARE(e.value("os").toString(), QStringLiteral("Debian 12 64-bits"));
    QCOMPARE(e.value("value").toString(), QStringLiteral("it's 3"));
    QVERIFY(m_sim->waitForRecord(QStringLiteral("rd"), QStringLiteral("page")));
    QCOMPARE(m_sim->record(QStringLiteral("rd"), QStringLiteral("page"))
                 .first()
                 .toObject()
                 .value("function")
                 .toString(),
        QStringLiteral("refreshSystemPage"));
}

void TestRd210SimPages::settingsPairSlots()
{
    QVERIFY(load(QStringLiteral("http://10.77.0.10/res/html/setting.html")));
    QTRY_VERIFY_WITH_TIMEOUT(m_bridge->calls.contains(QStringLiteral("getPairDeviceInfo()")), 10000);
    js(QStringLiteral("btnWebAppSystemClicked();"));
    QTRY_COMPARE_WITH_TIMEOUT(
        js(QStringLiteral("document.querySelectorAll('#pairList li.slot').length")).toInt(), 3, 5000);
    QCOMPARE(js(QStringLiteral("document.getElementById('pairSection').hidden")).toBool(), false);
    QCOMPARE(js(QStringLiteral("document.querySelector('#pairList input:checked').value")).toString(),
        QStringLiteral("2"));
    const QString list = js(QStringLiteral("document.getElementById('pairList').innerHTML")).toString();
    QVERIFY2(list.contains(QLatin1String("Desk &lt;b&gt;")), qPrintable(list)); // remarks shown as text
    QVERIFY(list.contains(QLatin1String("10.77.0.10")));
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#pairList button').length")).toInt(),
        5); // 2 x edit+unpair, 1 pair
    QVERIFY(m_sim->waitForRecord(QStringLiteral("rd"), QStringLiteral("page")));
}

void TestRd210SimPages::settingsActions_data()
{
    QTest::addColumn<QString>("click");
    QTest::addColumn<QString>("call");
    QTest::newRow("switch") << "document.querySelector('#pairList input[value=\"1\"]').click()"
                            << "handleSwitchPairDevice(1)";
    QTest::newRow("edit/current")
        << "document.querySelectorAll('#pairList li')[1].querySelector('button').click()"
        << "handlePairEditEvent(2,true)";
    QTest::newRow("unpair/other")
        << "document.querySelectorAll('#pairList li')[0].querySelectorAll('button')[1].click()"
        << "handleUnpairDeviceEvent(1,false)";
    QTest::newRow("pair/empty")
        << "document.querySelectorAll('#pairList li')[2].querySelector('button').click()"
        << "handlePairDeviceEvent(3,false)";
    QTest::newRow("back to pairing") << "document.getElementById('btnBackToPair').click()"
                                     << "handleBackToPairPage()";
    QTest::newRow("reboot") << "document.getElementById('btnReboot').click();"
                               "document.getElementById('btnRebootNow').click()"
                            << "handleRebootDevice()";
}

void TestRd210SimPages::settingsActions()
{
    QFETCH(QString, click);
    QFETCH(QString, call);
    QVERIFY(load(QStringLiteral("http://10.77.0.13/res/html/setting.html#pair")));
    QTRY_COMPARE_WITH_TIMEOUT(
        js(QStringLiteral("document.querySelectorAll('#pairList li.slot').length")).toInt(), 3, 10000);
    m_bridge->calls.clear();
    js(click);
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->calls.value(0), call, 5000);
    if (call == QLatin1String("handleRebootDevice()")) {
        // The page also tells the unit itself, which goes away for its reboot time.
        QVERIFY(m_sim->waitForRecord(QStringLiteral("reboot"), QStringLiteral("reboot")));
        QVERIFY(m_sim->waitForRecord(QStringLiteral("reboot"), QStringLiteral("rebootDone"), 1, 5000));
    }
}

void TestRd210SimPages::plainBrowser()
{
    m_page->setWebChannel(nullptr);
    QVERIFY(load(QStringLiteral("http://10.77.0.10/")));
    QCOMPARE(m_page->title(), QStringLiteral("RD210 - Login"));
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("document.readyState")).toString() == QLatin1String("complete"), 5000);
    QCOMPARE(js(QStringLiteral("RDWebApp.hasBridge()")).toBool(), false);
    QCOMPARE(js(QStringLiteral("document.getElementById('btnBackToPair').hidden")).toBool(), true);
    QVERIFY(load(QStringLiteral("http://10.77.0.10/res/html/setting.html#pair")));
    QTRY_COMPARE_WITH_TIMEOUT(
        js(QStringLiteral("document.getElementById('pairUnavailable').hidden")).toBool(), false, 5000);
    QVERIFY(m_bridge->calls.isEmpty());
}

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    WebRendering::choose();
    TestRd210SimPages t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_rd210simpages.moc"

// The main window's unit requests against canned replies: which reply is
// which, what each outcome leaves behind, and that late replies decide nothing.
#include "fakedevicerequest.h"
#include "logcapture.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>

namespace {
const QString kIp = QStringLiteral("10.9.8.7");
const QString kStoredMac = QStringLiteral("AA:AA:AA:AA:AA:AA");
const QString kNetworkText = QStringLiteral("Pairing failed, please confirm network connection");
const QString kModelText
    = QStringLiteral("This device is not an RD210. Please enter the correct IP address.");
const QString kUntouched = QStringLiteral("(untouched)");

FakeResponse answer(const QByteArray &body, int delayMs = 0)
{
    FakeResponse r;
    r.body = body;
    r.delayMs = delayMs;
    return r;
}

FakeResponse failure(
    QNetworkReply::NetworkError error, int status = 0, const QByteArray &body = {}, int delayMs = 0)
{
    FakeResponse r;
    r.error = error;
    r.status = status;
    r.body = body;
    r.delayMs = delayMs;
    return r;
}

QByteArray headerOf(const FakeRequest &request, const QByteArray &name)
{
    for (const auto &h : request.headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

FakeResponse silence()
{
    FakeResponse r;
    r.delayMs = -1;
    return r;
}
} // namespace

Q_DECLARE_METATYPE(FakeResponse)

class TestReplyRouting : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void modelCheck_data();
    void modelCheck();
    void modelCheckKeepsWindowLive();
    void macAnswerDuringModelCheck();
    void lateModelReplyIsIgnored();

    void macRequest_data();
    void macRequest();
    void newerMacRequestWins();

    void versionCheck_data();
    void versionCheck();
    void lateVersionReplyIsIgnored();

    void periodicCheck_data();
    void periodicCheck();
    void periodicCheckWithoutDevice();
    void latePeriodicReplyIsIgnored();
    void replyQueuedBeforeTimeoutIsIgnored();
    void newCheckDropsOpenOne();

private:
    void answerWith(const FakeResponse &response)
    {
        m_net.setHandler([response](const FakeRequest &) { return response; });
    }
    QString storedMac() const { return m_window->pairStore()->deviceMac(1); }
    QString errorLabel() { return m_window->form().lbErrorMsg->text(); }

    FakeNetwork m_net; // outlives the window and the requests it deletes later
    MainWindow *m_window = nullptr;
};

void TestReplyRouting::initTestCase()
{
    {
        // No keyboard hook for these tests.
        QSettings settings(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("enable_hotKey"), QStringLiteral("0"));
    }
    m_window = new MainWindow;
    m_window->setRequestFactory(m_net.factory());
    m_window->pairStore()->setDeviceIp(1, kIp);
    m_window->pairStore()->setLaunchIndex(1);
}

void TestReplyRouting::init()
{
    m_net.clearRequests();
    m_net.setHandler({});
    m_window->pairStore()->setDeviceMac(1, kStoredMac);
    m_window->form().lbErrorMsg->setText(kUntouched);
    m_window->checkTimer()->stop();
    m_window->postTimer()->stop();
    m_window->progressTimer()->stop();
}

void TestReplyRouting::cleanupTestCase()
{
    delete m_window;
    m_window = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestReplyRouting::modelCheck_data()
{
    QTest::addColumn<FakeResponse>("response");
    QTest::addColumn<bool>("isRd210");
    QTest::addColumn<QString>("modelReply");
    QTest::addColumn<bool>("mismatch");
    QTest::addColumn<QString>("label");

    QTest::newRow("match: plain") << answer(R"(sys_name="RD210")") << true << "RD210" << false << kUntouched;
    QTest::newRow("match: lower case")
        << answer(R"(sys_name="rd210")") << true << "rd210" << false << kUntouched;
    QTest::newRow("match: sys_mac field") << answer("sys_name=\"RD210\"\nsys_mac=\"00:00:00:00:00:01\"")
                                          << true << "RD210" << false << kUntouched;
    QTest::newRow("match: mac in description")
        << answer(R"(sys_name="RD210 tracking box, emac port")") << true << "RD210 tracking box, emac port"
        << false << kUntouched;
    QTest::newRow("match: net_mac too") << answer("sys_name=\"RD210\"\nnet_mac=\"11:22:33:44:55:66\"") << true
                                        << "RD210" << false << kUntouched;
    QTest::newRow("other: plain") << answer(R"(sys_name="XY100")") << false << "XY100" << true << kModelText;
    QTest::newRow("other: with net_mac") << answer("sys_name=\"XY100\"\nnet_mac=\"11:22:33:44:55:66\"")
                                         << false << "XY100" << true << kModelText;
    QTest::newRow("none: no sys_name") << answer("hello") << false << "" << false << kNetworkText;
    QTest::newRow("none: only mac text")
        << answer("mac address unknown") << false << "" << false << kNetworkText;
    QTest::newRow("none: refused") << failure(QNetworkReply::ConnectionRefusedError) << false << "" << false
                                   << kNetworkText;
    QTest::newRow("none: 404 page") << failure(QNetworkReply::ContentNotFoundError, 404, "<h1>Not Found</h1>")
                                    << false << "" << false << kNetworkText;
    QTest::newRow("none: silent") << silence() << false << "" << false << kNetworkText;
}

void TestReplyRouting::modelCheck()
{
    QFETCH(FakeResponse, response);
    QFETCH(bool, isRd210);
    QFETCH(QString, modelReply);
    QFETCH(bool, mismatch);
    QFETCH(QString, label);

    answerWith(response);
    QSignalSpy finished(m_window, &MainWindow::checkFinish);
    QCOMPARE(m_window->checkDeviceModel(kIp), isRd210);

    QCOMPARE(m_net.requests().size(), 1);
    const FakeRequest sent = m_net.requests().first();
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.url, QUrl(QStringLiteral("http://10.9.8.7/model")));
    QCOMPARE(m_window->modelReply(), modelReply);
    QCOMPARE(m_window->modelMismatch(), mismatch);
    QCOMPARE(errorLabel(), label);
    if (isRd210) {
        QCOMPARE(m_window->currentModel(), modelReply);
        QCOMPARE(m_window->pairModel(), modelReply);
    }
    QCOMPARE(finished.count(), response.delayMs < 0 ? 0 : 1);
    // Whatever the model answer holds, the stored MAC is not the model check's business.
    QCOMPARE(storedMac(), kStoredMac);
    // The check's request, answered or not, is gone once control returns.
    QTRY_COMPARE_WITH_TIMEOUT(m_net.openReplies(), 0, 2000);
}

void TestReplyRouting::modelCheckKeepsWindowLive()
{
    answerWith(answer(R"(sys_name="RD210")", 400));
    bool timerRan = false;
    QTimer::singleShot(50, m_window, [&] { timerRan = true; });
    QVERIFY(m_window->checkDeviceModel(kIp));
    QVERIFY(timerRan);
}

// A MAC answer and a model answer that mentions "mac" arrive while the model
// check waits: each goes where its request says.
void TestReplyRouting::macAnswerDuringModelCheck()
{
    m_net.setHandler([](const FakeRequest &r) {
        if (r.url.path() == QLatin1String("/model"))
            return answer("sys_name=\"RD210\"\nsys_mac=\"99:99:99:99:99:99\"", 400);
        return answer(R"(net_mac="00:11:22:33:44:55")", 100);
    });
    m_window->requestDeviceMac(kIp, QStringLiteral("admin"), QStringLiteral("admin"));
    QVERIFY(m_window->checkDeviceModel(kIp));
    QCOMPARE(m_window->modelReply(), QStringLiteral("RD210"));
    QCOMPARE(storedMac(), QStringLiteral("00:11:22:33:44:55"));
}

void TestReplyRouting::lateModelReplyIsIgnored()
{
    // The first answer comes after its 5000 ms; the second check's wait spans that moment.
    int calls = 0;
    m_net.setHandler([&calls](const FakeRequest &) {
        return ++calls == 1 ? answer(R"(sys_name="XY100")", 5600) : answer(R"(sys_name="RD210")", 1200);
    });
    QVERIFY(!m_window->checkDeviceModel(kIp));
    QCOMPARE(m_window->modelReply(), QString());
    QCOMPARE(errorLabel(), kNetworkText);

    m_window->form().lbErrorMsg->setText(kUntouched);
    QVERIFY(m_window->checkDeviceModel(kIp));
    QCOMPARE(m_window->modelReply(), QStringLiteral("RD210"));
    QVERIFY(!m_window->modelMismatch());
    QCOMPARE(errorLabel(), kUntouched);
}

void TestReplyRouting::macRequest_data()
{
    QTest::addColumn<FakeResponse>("response");
    QTest::addColumn<QString>("mac");

    QTest::newRow("stored: value") << answer(R"(net_mac="00:11:22:33:44:55")") << "00:11:22:33:44:55";
    QTest::newRow("stored: in a longer page")
        << answer("a=1\nnet_mac=\"de:ad:be:ef:00:01\"\nb=2") << "de:ad:be:ef:00:01";
    QTest::newRow("kept: mac without value") << answer("mac unknown") << kStoredMac;
    QTest::newRow("kept: empty net_mac") << answer(R"(net_mac="")") << kStoredMac;
    QTest::newRow("kept: no mac in body") << answer("hello") << kStoredMac;
    QTest::newRow("kept: login refused")
        << failure(QNetworkReply::AuthenticationRequiredError, 401, "Unauthorized") << kStoredMac;
    QTest::newRow("kept: refused") << failure(QNetworkReply::ConnectionRefusedError) << kStoredMac;
}

void TestReplyRouting::macRequest()
{
    QFETCH(FakeResponse, response);
    QFETCH(QString, mac);

    answerWith(response);
    const QString modelBefore = m_window->modelReply();
    QSignalSpy finished(m_window, &MainWindow::checkFinish);
    const int before = m_net.finishedReplies();
    {
        LogCapture log;
        m_window->requestDeviceMac(kIp, QStringLiteral("op"), QStringLiteral("s3cret"));
        QTRY_COMPARE_WITH_TIMEOUT(m_net.finishedReplies(), before + 1, 2000);
        QCoreApplication::processEvents();
        QVERIFY(log.contains(QStringLiteral("requestDeviceMac() ip =")));
        for (const QString &line : log.lines()) {
            QVERIFY2(!line.contains(QLatin1String("s3cret")), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("b3A6czNjcmV0")), qPrintable(line));
        }
    }

    QCOMPARE(m_net.requests().size(), 1);
    const FakeRequest sent = m_net.requests().first();
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.url.toString(), QStringLiteral("http://10.9.8.7/cgi-bin?GetString=net_mac"));
    QCOMPARE(headerOf(sent, "Authorization"), QByteArray("Basic b3A6czNjcmV0")); // op:s3cret
    QCOMPARE(storedMac(), mac);
    // A MAC answer is never judged as a model answer.
    QCOMPARE(finished.count(), 0);
    QCOMPARE(errorLabel(), kUntouched);
    QCOMPARE(m_window->modelReply(), modelBefore);
    QTRY_COMPARE_WITH_TIMEOUT(m_net.openReplies(), 0, 2000);
}

void TestReplyRouting::newerMacRequestWins()
{
    int calls = 0;
    m_net.setHandler([&calls](const FakeRequest &) {
        return ++calls == 1 ? answer(R"(net_mac="11:11:11:11:11:11")", 600)
                            : answer(R"(net_mac="22:22:22:22:22:22")", 100);
    });
    const int before = m_net.answeredReplies();
    m_window->requestDeviceMac(kIp, QString(), QString());
    m_window->requestDeviceMac(kIp, QString(), QString());
    QCOMPARE(headerOf(m_net.requests().at(1), "Authorization"), QByteArray("Basic Og==")); // ":"
    QTRY_COMPARE_WITH_TIMEOUT(storedMac(), QStringLiteral("22:22:22:22:22:22"), 2000);
    // The first request was dropped: it can no longer answer.
    QTRY_COMPARE_WITH_TIMEOUT(m_net.openReplies(), 0, 2000);
    QCOMPARE(m_net.answeredReplies(), before + 1); // the first never answered
    QCOMPARE(storedMac(), QStringLiteral("22:22:22:22:22:22"));
}

void TestReplyRouting::versionCheck_data()
{
    QTest::addColumn<FakeResponse>("response");
    QTest::addColumn<bool>("ok");

    // Rows alternate so that a failing check follows a passing one.
    QTest::newRow("pass: uses the bridge")
        << answer("new QWebChannel(t, c => { window.webViewObj = c.objects.webViewObj; });") << true;
    QTest::newRow("fail: old script") << answer("function init() { return 1; }") << false;
    QTest::newRow("pass: only in a comment") << answer("// talks to webViewObj\nvar x;") << true;
    QTest::newRow("fail: other letter case") << answer("var webviewobj;") << false;
    QTest::newRow("pass: with an error status")
        << failure(QNetworkReply::ContentNotFoundError, 404, "webViewObj") << true;
    QTest::newRow("fail: refused") << failure(QNetworkReply::ConnectionRefusedError) << false;
    QTest::newRow("pass: again") << answer("webViewObj") << true;
    QTest::newRow("fail: silent") << silence() << false;
}

void TestReplyRouting::versionCheck()
{
    QFETCH(FakeResponse, response);
    QFETCH(bool, ok);

    answerWith(response);
    m_window->checkDeviceVersion(kIp);
    QCOMPARE(m_window->versionOk(), ok);

    QCOMPARE(m_net.requests().size(), 1);
    const FakeRequest sent = m_net.requests().first();
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.url, QUrl(QStringLiteral("http://10.9.8.7/res/js/system.webapp.js")));
    QCOMPARE(headerOf(sent, "User-Agent"), QByteArray("Test"));
    QCOMPARE(headerOf(sent, "Connection"), QByteArray("keep-alive"));
    QTRY_COMPARE_WITH_TIMEOUT(m_net.openReplies(), 0, 2000);
}

void TestReplyRouting::lateVersionReplyIsIgnored()
{
    int calls = 0;
    m_net.setHandler([&calls](const FakeRequest &) {
        return ++calls == 1 ? answer("webViewObj", 3600) : answer("old script", 1200);
    });
    m_window->checkDeviceVersion(kIp);
    QVERIFY(!m_window->versionOk());
    QSignalSpy finished(m_window, &MainWindow::checkVersionFinish);
    m_window->checkDeviceVersion(kIp);
    QVERIFY(!m_window->versionOk());
    QCOMPARE(finished.count(), 1);
}

void TestReplyRouting::periodicCheck_data()
{
    QTest::addColumn<FakeResponse>("response");
    QTest::addColumn<bool>("supervised");
    QTest::addColumn<bool>("progressRuns");
    QTest::addColumn<QString>("log");

    QTest::newRow("alive: 200") << answer("ok") << true << false << "";
    QTest::newRow("alive: 404") << failure(QNetworkReply::ContentNotFoundError, 404) << true << true
                                << "reply->error() = ContentNotFoundError";
    QTest::newRow("alive: 405") << failure(QNetworkReply::ContentOperationNotPermittedError, 405) << true
                                << true << "reply->error() = ContentOperationNotPermittedError";
    QTest::newRow("alive: refused") << failure(QNetworkReply::ConnectionRefusedError) << true << true
                                    << "reply->error() = ConnectionRefusedError";
    QTest::newRow("lost: unknown network error") << failure(QNetworkReply::UnknownNetworkError) << false
                                                 << true << "UnknownNetworkError, handleLoginFail";
    QTest::newRow("lost: silent") << silence() << false << true << "";
}

void TestReplyRouting::periodicCheck()
{
    QFETCH(FakeResponse, response);
    QFETCH(bool, supervised);
    QFETCH(bool, progressRuns);
    QFETCH(QString, log);

    answerWith(response);
    m_window->form().stackedWidget_2->setCurrentIndex(4);
    m_window->checkTimer()->start();
    // Only what the check does to the progress timer matters here, not the
    // progress steps, which stop the timer on their own after a while.
    QObject::disconnect(m_window->progressTimer(), nullptr, m_window, nullptr);
    m_window->progressTimer()->start();
    LogCapture capture;
    QElapsedTimer clock;
    clock.start();
    m_window->checkNetworkAndDeviceConnection();
    QVERIFY(m_window->postTimer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->postTimer()->isActive(), 5000);
    // A coarse timer (the default kind) may fire up to 5 % early.
    if (response.delayMs < 0)
        QVERIFY2(clock.elapsed() >= 2850, "the limit ended early");

    QCOMPARE(m_window->checkTimer()->isActive(), supervised);
    QCOMPARE(m_window->progressTimer()->isActive(), progressRuns);
    if (!log.isEmpty())
        QVERIFY2(capture.contains(log), qPrintable(capture.lines().join(QLatin1Char('\n'))));

    QCOMPARE(m_net.requests().size(), 1);
    const FakeRequest sent = m_net.requests().first();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.url, QUrl(QStringLiteral("http://10.9.8.7")));
    QCOMPARE(headerOf(sent, "Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(sent.body, QByteArray("test"));

    // A loss shows the offline page a second later, and the first one also
    // runs a new decision: let it end here rather than in the next test.
    if (!supervised) {
        QTRY_COMPARE_WITH_TIMEOUT(m_window->form().stackedWidget_2->currentIndex(), 2, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isDeciding(), 6000);
    }
}

void TestReplyRouting::periodicCheckWithoutDevice()
{
    answerWith(answer("ok"));
    m_window->pairStore()->setLaunchIndex(2); // an empty slot
    LogCapture capture;
    m_window->checkNetworkAndDeviceConnection();
    m_window->pairStore()->setLaunchIndex(1);
    QVERIFY(capture.contains(QStringLiteral("no ip, return")));
    QCOMPARE(m_net.requests().size(), 0);
    QVERIFY(!m_window->postTimer()->isActive());
}

void TestReplyRouting::latePeriodicReplyIsIgnored()
{
    answerWith(failure(QNetworkReply::UnknownNetworkError, 0, {}, 3600));
    m_window->checkTimer()->start();
    const int before = m_net.finishedReplies();
    m_window->checkNetworkAndDeviceConnection();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->checkTimer()->isActive(), 4000); // postTimeout
    // The limit ends the open reply: a body that never ends stops arriving.
    QCOMPARE(m_net.finishedReplies(), before + 1);

    // Supervision restarted before the answer was due: nothing may end it.
    m_window->checkTimer()->start();
    QTest::qWait(1000);
    QCoreApplication::processEvents(); // a queued reply slot would run now
    QCOMPARE(m_net.finishedReplies(), before + 1);
    QVERIFY(m_window->checkTimer()->isActive());
}

// The answer is already queued for the reply slot when the limit fires: the
// limit has decided, and the answer must not undo a restart that followed.
void TestReplyRouting::replyQueuedBeforeTimeoutIsIgnored()
{
    answerWith(failure(QNetworkReply::UnknownNetworkError, 0, {}, 100));
    m_window->checkTimer()->start();
    m_window->checkNetworkAndDeviceConnection();
    QVERIFY(m_net.lastReply());
    bool limitRan = false;
    connect(m_net.lastReply(), &DeviceRequest::finished, this, [&] {
        m_window->postTimeout();
        QVERIFY(!m_window->checkTimer()->isActive());
        m_window->checkTimer()->start();
        limitRan = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(limitRan, 2000);
    QCoreApplication::processEvents(); // the queued reply slot runs now
    QVERIFY(m_window->checkTimer()->isActive());
}

void TestReplyRouting::newCheckDropsOpenOne()
{
    int calls = 0;
    m_net.setHandler([&calls](const FakeRequest &) {
        return ++calls == 1 ? failure(QNetworkReply::UnknownNetworkError, 0, {}, -1) : answer("ok", 100);
    });
    m_window->checkTimer()->start();
    m_window->checkNetworkAndDeviceConnection();
    m_window->checkNetworkAndDeviceConnection();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->postTimer()->isActive(), 2000);
    QVERIFY(m_window->checkTimer()->isActive());
    // The first request went with the second check.
    QTRY_COMPARE_WITH_TIMEOUT(m_net.openReplies(), 0, 2000);
}

RDCP_TEST_MAIN(TestReplyRouting)
#include "tst_replyrouting.moc"

// The start seen from outside, with a paired unit that answers: the unit is
// asked while the splash shows, so the window appears on its live page,
// already loaded and laid out at the window's size.
#include "apprunner.h"
#include "dataprotection.h"
#include "pagedriver.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "testmain.h"
#include "xdesktop.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

using namespace XDesktop;

namespace {
const QString unitA = QStringLiteral("10.77.0.10");
const int kDebugPort = 9356;

// When the unit heard the live page's usage event, which the program sends
// once that page has loaded; 0 while it has not.
qint64 livePageLoadedAt(SimClient &sim)
{
    const QJsonArray events = sim.record(unitA, QStringLiteral("event"));
    return events.isEmpty() ? 0 : qint64(events.first().toObject().value(QLatin1String("time")).toDouble());
}
} // namespace

class TestStartPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pageReadyWhenWindowAppears_data();
    void pageReadyWhenWindowAppears();
};

void TestStartPage::initTestCase()
{
    RDCP_REQUIRE_LAB();
}

void TestStartPage::pageReadyWhenWindowAppears_data()
{
    QTest::addColumn<QString>("model"); // what the unit answers
    QTest::addColumn<QString>("page"); // the page the window appears on
    QTest::newRow("unit answers: its live page") << "RD210"
                                                 << "10.77.0.10/res/html/live.html";
    QTest::newRow("another model: the offline page") << "XY100"
                                                     << "qrc:///assets/html/live.html";
}

void TestStartPage::pageReadyWhenWindowAppears()
{
    QFETCH(QString, model);
    QFETCH(QString, page);
    const bool unitPage = model == QLatin1String("RD210");
    Desktop desktop; // a window manager, which maximizes the window
    QString error;
    QVERIFY2(desktop.start(&error), qPrintable(error));
    SimClient sim(
        { SimClient::unit(unitA, { { "model", model }, { "account", "op" }, { "password", "s3cret" }, { "mac", "02:52:44:00:00:10" } }) });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    AppRunner app;
    DataProtector *protector = DataProtector::platform();
    protector->fetchKey();
    QTRY_COMPARE_WITH_TIMEOUT(protector->keyState(), DataProtector::KeyState::Ready, 10000);
    {
        PairedDeviceStore store(app.dataDir() + QStringLiteral("/RD Control Panel/settings.ini"), protector);
        store.saveDevice(1, QStringLiteral("RD210"), unitA, QStringLiteral("02:52:44:00:00:10"));
        store.setLoginAuth(1, QStringLiteral("op"), QStringLiteral("s3cret"));
        store.setLaunchIndex(1);
    }
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", QByteArray::number(kDebugPort));
    PageDriver driver(kDebugPort);
    const QString shots
        = QStringLiteral(RDCP_BINARY_DIR "/startpage-shots/") + QString::fromLatin1(QTest::currentDataTag());
    QDir(shots).removeRecursively();
    QDir().mkpath(shots);

    app.start();
    // Each round looks at the page first, then for the window: a window seen
    // in a round that found the page unfinished appeared before it was ready.
    // Its resizes are counted from then on, in the document shown then (the
    // offline page is loaded again by the one retry after the failure).
    const QString watch = QStringLiteral(
        "document.readyState === 'complete' && (typeof resizes === 'number'"
        " || (window.resizes = 0, window.addEventListener('resize', function () { ++resizes; }), true))");
    bool attached = false;
    bool ready = false;
    XWindow window;
    qint64 noWindowYetAt = 0; // the last look that found no window
    QElapsedTimer clock;
    clock.start();
    while (!window.isValid() && clock.elapsed() < 30000 && app.process().state() == QProcess::Running) {
        if (!attached && (!unitPage || livePageLoadedAt(sim)))
            attached = driver.attach(page, 300);
        ready = attached && driver.eval(watch).toBool();
        window = mainWindow();
        if (!window.isValid())
            noWindowYetAt = QDateTime::currentMSecsSinceEpoch();
    }
    const qint64 shownAt = QDateTime::currentMSecsSinceEpoch();
    QVERIFY2(window.isValid(), qPrintable(app.log().right(3000)));
    screenshot(shots + QStringLiteral("/window appears.png"));
    // On a busy machine the page's debugging endpoint may answer late; the
    // unit's clock of the live page's usage event tells as well, when it came
    // before a look that still found no window.
    if (!ready && unitPage) {
        const qint64 loadedAt = livePageLoadedAt(sim);
        ready = loadedAt > 0 && loadedAt <= noWindowYetAt;
    }
    QVERIFY2(ready, "the window appeared before its page had loaded");
    if (unitPage) {
        qInfo("from the window appearing to the unit's live page loaded: %lld ms (negative: loaded before)",
            livePageLoadedAt(sim) - shownAt);
    }

    // The page stays where it was: no other page over it, and no new layout
    // once the window manager has given the window its size.
    QTest::qWait(1500);
    screenshot(shots + QStringLiteral("/after 1.5 s.png"));
    window = mainWindow();
    QVERIFY(window.isValid());
    QVERIFY(driver.eval(QStringLiteral("location.href")).toString().contains(page));
    QCOMPARE(driver.eval(QStringLiteral("typeof resizes === 'number' ? resizes : -1")).toInt(), 0);
    QCOMPARE(driver.eval(QStringLiteral("window.innerWidth")).toInt(), window.geometry.width());
    if (unitPage) {
        // The device view fills the window; the local view sits below a strip.
        QCOMPARE(driver.eval(QStringLiteral("window.innerHeight")).toInt(), window.geometry.height());
        const QJsonArray events = sim.record(unitA, QStringLiteral("event"));
        QVERIFY2(events.size() == 1, QJsonDocument(events).toJson(QJsonDocument::Compact).constData());
        QVERIFY(!app.log().contains(QStringLiteral("handleLoginFail()")));
    } else {
        QVERIFY(app.log().contains(QStringLiteral("handleLoginFail()")));
        QVERIFY(sim.record(unitA, QStringLiteral("event")).isEmpty());
    }
}

RDCP_TEST_MAIN(TestStartPage)
#include "tst_startpage.moc"

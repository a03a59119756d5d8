// The main window against a unit that answers without end, or with far more
// than was asked for: each request still ends, as a failed or a fitting answer,
// the program is the one that ends the unit's stream, and the memory it took
// meanwhile stays within a margin and comes back.
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "proctree.h"
#include "simclient.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QWebSocket>

#include <functional>

namespace {

const QString kUnit = QStringLiteral("10.77.0.10");

// Generous: the request's own buffers, a web view's page load after a failed
// check, and the allocator's slack all fit in it many times over; a reply
// gathered without a bound passes it within a tenth of a second in the lab.
constexpr qint64 MemoryMarginKiB = 64 * 1024;
// Past this the watch switches the unit's mode off, so that a run without the
// program's bounds fails without taking the machine's memory with it.
constexpr qint64 RunawayKiB = 4 * MemoryMarginKiB;
constexpr int SettleMs = 300;
// What the unit may get out before the program ends its stream: the largest
// limit (1 MiB) and the sockets' buffers on both sides, many times over; a
// stream nothing ends runs at the unit's gigabit until a timeout.
constexpr double MaxBodySent = 32.0 * 1024 * 1024;

enum class Request { Model, PeriodicCheck, HotkeyLink };
// Nothing asked of the model check but that its answer fits the name it kept.
constexpr int EitherVerdict = -1;

// Resident memory sampled every 50 ms while it runs.
class MemoryWatch
{
public:
    explicit MemoryWatch(std::function<void()> onRunaway)
        : m_onRunaway(std::move(onRunaway))
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { sample(); });
    }
    void start()
    {
        m_before = m_peak = ProcTree::residentKiB();
        m_timer.start();
    }
    void stop()
    {
        sample();
        m_timer.stop();
    }
    qint64 before() const { return m_before; }
    qint64 peak() const { return m_peak; }
    bool ranAway() const { return m_ranAway; }

private:
    void sample()
    {
        const qint64 now = ProcTree::residentKiB();
        m_peak = qMax(m_peak, now);
        if (!m_ranAway && now - m_before > RunawayKiB) {
            m_ranAway = true;
            m_onRunaway();
        }
    }

    QTimer m_timer;
    std::function<void()> m_onRunaway;
    qint64 m_before = 0;
    qint64 m_peak = 0;
    bool m_ranAway = false;
};

void runFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QTest::qWait(10);
}

// A reply logged whole would be hundreds of MB on the console when a bound is missing.
QtMessageHandler previousHandler = nullptr;
void cutLongLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    previousHandler(
        type, context, message.size() > 2000 ? message.left(2000) + QStringLiteral("...") : message);
}

} // namespace

Q_DECLARE_METATYPE(Request)

class TestHostileUnit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void requestEndsAndMemoryComesBack_data();
    void requestEndsAndMemoryComesBack();

private:
    void superviseUnit()
    {
        m_window->pairStore()->setDeviceIp(1, kUnit);
        m_window->pairStore()->setLaunchIndex(1);
    }
    // The periodic check as the device page runs it; true when it ended as a loss.
    bool periodicCheckFails();
    void waitForLossHandled();

    SimClient m_sim { { SimClient::unit(kUnit) } };
    MainWindow *m_window = nullptr;
};

void TestHostileUnit::initTestCase()
{
    RDCP_REQUIRE_LAB();
    previousHandler = qInstallMessageHandler(cutLongLines);
    QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
    {
        QSettings settings(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("enable_hotKey"), QStringLiteral("0"));
    }
    m_window = new MainWindow;
    superviseUnit();

    // Each request once against the plain unit, and one loss, so that what a first
    // use allocates for good (the network thread, the offline page) is not counted.
    QVERIFY(m_window->checkDeviceModel(kUnit));
    m_window->openHotkeyLink();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->hotkeySocket().state(), QAbstractSocket::ConnectedState, 5000);
    m_window->hotkeySocket().close();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->hotkeySocket().state(), QAbstractSocket::UnconnectedState, 5000);
    QVERIFY(m_sim.setFault(kUnit, QStringLiteral("silent")));
    QVERIFY(periodicCheckFails());
    QVERIFY(m_sim.clearFaults(kUnit));
    waitForLossHandled();
}

void TestHostileUnit::cleanup()
{
    QVERIFY(m_sim.clearFaults(kUnit));
    QVERIFY(m_sim.clearRecord());
    m_window->checkTimer()->stop();
    m_window->postTimer()->stop();
    m_window->hotkeySocket().abort();
    superviseUnit();
}

void TestHostileUnit::cleanupTestCase()
{
    delete m_window;
    m_window = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TestHostileUnit::periodicCheckFails()
{
    superviseUnit();
    m_window->form().stackedWidget_2->setCurrentIndex(4);
    m_window->checkTimer()->start();
    m_window->checkNetworkAndDeviceConnection();
    QElapsedTimer clock;
    clock.start();
    while (m_window->postTimer()->isActive() && clock.elapsed() < 5000)
        QTest::qWait(10);
    return !m_window->postTimer()->isActive() && !m_window->checkTimer()->isActive();
}

// The offline page follows a loss a second later, and the first loss also runs a new
// decision: both end here, against the plain unit.
void TestHostileUnit::waitForLossHandled()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_window->form().stackedWidget_2->currentIndex(), 2, 3000);
    QVERIFY(m_sim.clearFaults(kUnit));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isDeciding(), 6000);
    runFor(1000);
}

void TestHostileUnit::requestEndsAndMemoryComesBack_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<Request>("request");
    QTest::addColumn<int>("isRd210"); // of the model check: 0, 1 or EitherVerdict
    QTest::addColumn<bool>("streamed");

    // The endless and huge bodies begin with a good answer: only a client that judges a
    // cut-off body would take it.
    QTest::newRow("model/endless, chunked") << "endlessModel" << Request::Model << 0 << true;
    QTest::newRow("model/endless, close-delimited") << "endlessModel:close" << Request::Model << 0 << true;
    QTest::newRow("model/300 MB, with its length") << "hugeModel:300000000" << Request::Model << 0 << true;
    // NULs before the line and inside the name: no clear name, at most one without the NUL.
    QTest::newRow("model/NULs in and around the name")
        << "nulModel" << Request::Model << EitherVerdict << false;
    QTest::newRow("model/NUL padding after the lines") << "nulModel:padded" << Request::Model << 1 << false;
    QTest::newRow("hotkey link/endless message, small frames")
        << "endlessWsMessage" << Request::HotkeyLink << EitherVerdict << true;
    QTest::newRow("hotkey link/endless message, large frames")
        << "endlessWsMessage:65536" << Request::HotkeyLink << EitherVerdict << true;
    // Its header alone says it is too large; read on, it would be held whole.
    QTest::newRow("hotkey link/one frame of 1 GiB")
        << "hugeWsFrame" << Request::HotkeyLink << EitherVerdict << true;
    QTest::newRow("periodic check/endless, chunked")
        << "endlessPost" << Request::PeriodicCheck << EitherVerdict << true;
    QTest::newRow("periodic check/endless, close-delimited")
        << "endlessPost:close" << Request::PeriodicCheck << EitherVerdict << true;
}

void TestHostileUnit::requestEndsAndMemoryComesBack()
{
    QFETCH(QString, mode);
    QFETCH(Request, request);
    QFETCH(int, isRd210);
    QFETCH(bool, streamed);

    runFor(SettleMs);
    MemoryWatch watch([this] { m_sim.setFault(kUnit, QStringLiteral("hostile"), false); });
    QVERIFY2(m_sim.setFault(kUnit, QStringLiteral("hostile"), mode), qPrintable(m_sim.errorString()));
    watch.start();

    switch (request) {
    case Request::Model: {
        const bool matched = m_window->checkDeviceModel(kUnit);
        const QString kept = m_window->modelReply();
        QVERIFY2(!kept.contains(QChar(0)), "a NUL reached the model name");
        QVERIFY2(kept.isEmpty() || kept == QLatin1String("RD210"), qPrintable(kept.left(100)));
        QCOMPARE(matched, !kept.isEmpty());
        if (isRd210 != EitherVerdict)
            QCOMPARE(matched, isRd210 == 1);
        break;
    }
    case Request::PeriodicCheck:
        QVERIFY2(periodicCheckFails(), "the periodic check did not end as a loss");
        break;
    case Request::HotkeyLink: {
        QWebSocket &link = m_window->hotkeySocket();
        m_window->openHotkeyLink();
        QVERIFY(m_sim.waitForRecord(kUnit, QStringLiteral("wsOpen")));
        QTRY_COMPARE_WITH_TIMEOUT(link.state(), QAbstractSocket::UnconnectedState, 5000);
        QVERIFY2(link.closeCode() == QWebSocketProtocol::CloseCodeTooMuchData,
            qPrintable(
                QStringLiteral("closed with %1: %2").arg(int(link.closeCode())).arg(link.errorString())));
        const QJsonObject closed = m_sim.waitForEntry(kUnit, QStringLiteral("wsClose"));
        QCOMPARE(closed.value("reason").toString(), QStringLiteral("closed"));
        QCOMPARE(closed.value("code").toInt(), int(QWebSocketProtocol::CloseCodeTooMuchData));
        break;
    }
    }
    runFor(SettleMs);
    watch.stop();
    const qint64 after = ProcTree::residentKiB();
    QVERIFY2(!watch.ranAway(),
        qPrintable(QStringLiteral("resident memory passed %1 MiB over its start; the unit was stopped")
                       .arg(RunawayKiB / 1024)));

    double bodySent = -1; // what the unit got out before the program ended the stream
    if (streamed) {
        // The stream of the request under test is the first; the program may ask again meanwhile.
        const QJsonObject stream = m_sim.waitForEntry(kUnit, QStringLiteral("stream"), {}, 3000);
        QVERIFY2(!stream.isEmpty(), "the stream did not end");
        bodySent = stream.value("bytes").toDouble();
        // Ended by the program, not by the unit switching it off, and soon.
        QCOMPARE(stream.value("end").toString(), QStringLiteral("closed"));
    }
    qInfo("%s: resident memory %.1f MiB before, peak +%.1f MiB, after %+.1f MiB; %.1f MiB of body sent", qPrintable(mode),
        watch.before() / 1024.0, (watch.peak() - watch.before()) / 1024.0, (after - watch.before()) / 1024.0,
        bodySent / (1024.0 * 1024.0));
    QVERIFY2(bodySent <= MaxBodySent, qPrintable(QStringLiteral("%1 bytes of body sent").arg(bodySent, 0, 'f', 0)));
    QVERIFY2(watch.peak() - watch.before() <= MemoryMarginKiB,
        qPrintable(QStringLiteral("peak %1 MiB over the start").arg((watch.peak() - watch.before()) / 1024)));
    QVERIFY2(after - watch.before() <= MemoryMarginKiB,
        qPrintable(QStringLiteral("%1 MiB over the start after it").arg((after - watch.before()) / 1024)));

    if (request == Request::PeriodicCheck)
        waitForLossHandled();
}

RDCP_TEST_MAIN(TestHostileUnit)
#include "tst_hostileunit.moc"

// The hotkey link against a unit that abuses the socket under it: pings
// without end, a refused or endless handshake, bytes after a close frame.
// Whatever it sends, the program's memory stays within a small bound, the
// window keeps running, the link ends where it can be of no use, and once the
// unit behaves the link opens again on the usual occasion and carries keys.
#include "hotkeymessage.h"
#include "linkguard.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "proctree.h"
#include "simclient.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

namespace {

const QString kUnit = QStringLiteral("10.77.0.10");

// Many times what the link's bounds let it hold (a few hundred KiB) and the
// allocator's slack; without a bound each mode passes it within a fraction
// of a second in the lab.
constexpr qint64 MemoryMarginKiB = 32 * 1024;
// Past this the watch switches the mode off, so that a run without the bounds
// fails without taking the machine's memory with it.
constexpr qint64 RunawayKiB = 4 * MemoryMarginKiB;
constexpr qint64 MaxStallMs = 250;
// Afterwards the program idles: a thread kept busy by what is left of the
// link would use most of this.
constexpr int IdleMeasureMs = 1000;
constexpr qint64 MaxIdleCpuMs = 50;

// The GUI thread's longest gap between ticks of a 10 ms timer, and the
// resident memory at its peak.
class Watch
{
public:
    explicit Watch(std::function<void()> onRunaway)
        : m_onRunaway(std::move(onRunaway))
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(10);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { sample(); });
    }
    void start()
    {
        m_before = m_peak = ProcTree::residentKiB();
        m_clock.start();
        m_last = 0;
        m_tick.start();
    }
    void stop()
    {
        sample();
        m_tick.stop();
    }
    qint64 before() const { return m_before; }
    qint64 peak() const { return m_peak; }
    qint64 longestGapMs() const { return m_longest; }
    bool ranAway() const { return m_ranAway; }

private:
    void sample()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = qMax(m_longest, now - m_last);
        m_last = now;
        const qint64 kib = ProcTree::residentKiB();
        m_peak = qMax(m_peak, kib);
        if (!m_ranAway && kib - m_before > RunawayKiB) {
            m_ranAway = true;
            m_onRunaway();
        }
    }

    QTimer m_tick;
    QElapsedTimer m_clock;
    std::function<void()> m_onRunaway;
    qint64 m_before = 0;
    qint64 m_peak = 0;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    bool m_ranAway = false;
};

void runFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QTest::qWait(10);
}

// CPU time of this process's threads over ms of plain event loop.
qint64 cpuMsOver(int ms)
{
    const QList<int> self { int(QCoreApplication::applicationPid()) };
    ProcTree::ThreadMeter meter;
    meter.start(self);
    runFor(ms);
    meter.read(self);
    return meter.cpuNs() / 1000000;
}

} // namespace

class TestHostileLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void linkStaysBoundedAndComesBack_data();
    void linkStaysBoundedAndComesBack();

private:
    // As the device page's load does.
    bool openLink();
    bool keyReachesUnit();

    SimClient m_sim { { SimClient::unit(kUnit) } };
    MainWindow *m_window = nullptr;
};

void TestHostileLink::initTestCase()
{
    RDCP_REQUIRE_LAB();
    QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
    {
        QSettings settings(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("enable_hotKey"), QStringLiteral("0"));
    }
    m_window = new MainWindow;
    m_window->pairStore()->setDeviceIp(1, kUnit);
    m_window->pairStore()->setLaunchIndex(1);
    // Once against the plain unit, so that what a first link allocates for good is not counted.
    QVERIFY(openLink());
    QVERIFY(keyReachesUnit());
    m_window->hotkeySocket().abort();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->hotkeySocket().state(), QAbstractSocket::UnconnectedState, 5000);
}

void TestHostileLink::cleanup()
{
    QVERIFY(m_sim.clearFaults(kUnit));
    QVERIFY(m_sim.clearRecord());
    m_window->hotkeySocket().abort();
}

void TestHostileLink::cleanupTestCase()
{
    delete m_window;
    m_window = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TestHostileLink::openLink()
{
    m_window->openHotkeyLink();
    QElapsedTimer clock;
    clock.start();
    while (m_window->hotkeySocket().state() != QAbstractSocket::ConnectedState && clock.elapsed() < 5000)
        QTest::qWait(10);
    return m_window->hotkeySocket().state() == QAbstractSocket::ConnectedState;
}

bool TestHostileLink::keyReachesUnit()
{
    const QString text = HotkeyMessage::keyPress(30, false, false, false);
    m_window->receiveKeyValue(30, false, false, false);
    if (!m_sim.waitForRecord(kUnit, QStringLiteral("ws")))
        return false;
    return m_sim.record(kUnit, QStringLiteral("ws")).last().toObject().value("text").toString() == text;
}

void TestHostileLink::linkStaysBoundedAndComesBack_data()
{
    QTest::addColumn<QString>("mode");
    // How soon the program ends the link by itself; 0: it may stay, as a unit
    // that takes every pong costs nothing but the time to answer.
    QTest::addColumn<int>("endsWithinMs");

    // Without the bound on what waits to go out, the pongs pile up.
    QTest::newRow("pings/pongs left unread") << "wsPingFlood" << 3000;
    QTest::newRow("pings/pongs taken") << "wsPingFlood:read" << 0;
    // Without an end on the error, the link waits for the handshake's deadline.
    QTest::newRow("handshake/wrong accept key, then bytes") << "wsWrongAccept" << 1000;
    // Without the read buffer's bound the line is gathered whole; without the
    // deadline the link waits for its end for good.
    QTest::newRow("handshake/one endless header line")
        << "wsEndlessHandshake" << LinkGuard::HandshakeMs + 1500;
    // Without the bound on the handshake's reads, Qt keeps every line until the deadline.
    QTest::newRow("handshake/endless header lines") << "wsEndlessHandshake:lines" << 2000;
    QTest::newRow("close frame, then bytes") << "wsBytesAfterClose" << 1000;
    // Qt's own wait starts again with every byte; without the guard's, the link stays.
    QTest::newRow("frame/a byte a second") << "wsTrickledFrame" << LinkGuard::FrameStallMs + 1500;
}

void TestHostileLink::linkStaysBoundedAndComesBack()
{
    QFETCH(QString, mode);
    QFETCH(int, endsWithinMs);

    QWebSocket &link = m_window->hotkeySocket();
    runFor(300);
    Watch watch([this] { m_sim.setFault(kUnit, QStringLiteral("hostile"), false); });
    QVERIFY2(m_sim.setFault(kUnit, QStringLiteral("hostile"), mode), qPrintable(m_sim.errorString()));
    watch.start();
    QElapsedTimer clock;
    clock.start();
    m_window->openHotkeyLink();
    QVERIFY(m_sim.waitForRecord(kUnit, QStringLiteral("wsOpen")));
    if (endsWithinMs > 0) {
        while (link.state() != QAbstractSocket::UnconnectedState && clock.elapsed() < endsWithinMs + 3000)
            QTest::qWait(10);
        const qint64 endedMs = clock.elapsed();
        QVERIFY2(!watch.ranAway(), "resident memory ran away; the unit was stopped");
        QVERIFY2(link.state() == QAbstractSocket::UnconnectedState, "the link did not end");
        QVERIFY2(
            endedMs <= endsWithinMs, qPrintable(QStringLiteral("the link ended after %1 ms").arg(endedMs)));
        // The unit saw the program end it.
        QVERIFY(m_sim.waitForRecord(kUnit, QStringLiteral("wsClose"), 1, 3000));
        QCOMPARE(m_sim.record(kUnit, QStringLiteral("wsClose")).last().toObject().value("reason").toString(),
            QStringLiteral("closed"));
    } else {
        runFor(2000);
    }
    runFor(300);
    watch.stop();
    const qint64 after = ProcTree::residentKiB();
    qInfo("%s: resident memory %.1f MiB before, peak +%.1f MiB, after %+.1f MiB; longest GUI stall %lld ms",
        qPrintable(mode), watch.before() / 1024.0, (watch.peak() - watch.before()) / 1024.0,
        (after - watch.before()) / 1024.0, watch.longestGapMs());
    QVERIFY2(!watch.ranAway(),
        qPrintable(QStringLiteral("resident memory passed %1 MiB over its start; the unit was stopped")
                       .arg(RunawayKiB / 1024)));
    QVERIFY2(watch.peak() - watch.before() <= MemoryMarginKiB,
        qPrintable(QStringLiteral("peak %1 MiB over the start").arg((watch.peak() - watch.before()) / 1024)));
    QVERIFY2(watch.longestGapMs() <= MaxStallMs,
        qPrintable(QStringLiteral("the window stalled for %1 ms").arg(watch.longestGapMs())));

    // The unit behaves again (a link still up is dropped with its stream).
    QVERIFY(m_sim.clearFaults(kUnit));
    QTRY_COMPARE_WITH_TIMEOUT(link.state(), QAbstractSocket::UnconnectedState, 5000);
    const qint64 idleCpuMs = cpuMsOver(IdleMeasureMs);
    QVERIFY2(idleCpuMs <= MaxIdleCpuMs,
        qPrintable(QStringLiteral("%1 ms of CPU in %2 ms afterwards").arg(idleCpuMs).arg(IdleMeasureMs)));
    QVERIFY2(openLink(), "the link did not open again");
    QVERIFY2(keyReachesUnit(), "no key reached the unit on the new link");
}

RDCP_TEST_MAIN(TestHostileLink)
#include "tst_hostilelink.moc"

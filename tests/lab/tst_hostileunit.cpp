// The main window against a unit that answers without end, or with far more
// than was asked for: each request still ends, as a failed or a fitting answer,
// the program is the one that ends the unit's stream, and the memory it took
// meanwhile stays within a margin and comes back.
#include "devicerequest.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "proctree.h"
#include "simclient.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSettings>
#include <QStackedWidget>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <functional>

#include <unistd.h>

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

// The window may go this long without running its timers (the goal is 50 ms).
constexpr qint64 MaxStallMs = 250;
// A thread left reading a reply nobody waits for runs a whole core; an idle
// program's busiest thread, the web engine's included, a few ms.
constexpr long long MaxBusyNs = 200 * 1000 * 1000;
constexpr qint64 PeriodicCheckMs = 10000;
// What a reply may hold in the program while its thread is busy: the socket's
// read buffer (64 KiB) and the allocator's slack. A socket read without a bound
// takes in at once what the kernel gathered meanwhile: 1.1 to 1.8 MiB on the
// lab's links.
constexpr qint64 HeldPeakKiB = 768;

enum class Request { Model, PeriodicCheck, HotkeyLink };
// Nothing asked of the model check but that its answer fits the name it kept.
constexpr int EitherVerdict = -1;

// The peak of resident memory since resetPeak(), from the kernel's own high-water
// mark: a buffer that lives for a moment between two samples still counts.
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

qint64 statusKiB(const QByteArray &field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Resident memory sampled every 50 ms while it runs, and its peak as the kernel
// saw it.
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
        m_highWater = resetPeak();
        m_timer.start();
    }
    void stop()
    {
        sample();
        m_timer.stop();
        if (m_highWater)
            m_peak = qMax(m_peak, statusKiB("VmHWM"));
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
    bool m_highWater = false;
    bool m_ranAway = false;
};

// The longest the window's thread went without running its timers.
class StallWatch
{
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout,
            [this] { m_worst = qMax(m_worst, m_clock.restart() - m_timer.interval()); });
    }
    void start()
    {
        m_worst = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return m_worst;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_worst = 0;
};

// The most one thread of this process was on a CPU over the next ms, and the
// names of the threads that run the access manager's requests.
long long busiestThreadNs(int ms, QStringList *networkThreads)
{
    ProcTree::ThreadMeter meter;
    const QList<int> self { int(getpid()) };
    meter.start(self);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QTest::qWait(10);
    meter.read(self);
    long long most = 0;
    for (auto it = meter.used().cbegin(); it != meter.used().cend(); ++it)
        most = qMax(most, it->cpuNs);
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + tid + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly)) {
            const QString name = QString::fromUtf8(comm.readAll().trimmed());
            if (name.startsWith(QLatin1String("Qt HTTP")))
                *networkThreads << name;
        }
    }
    return most;
}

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
    void statedLengthOverLimitEndsAtOnce();
    void busyWindowHoldsLittle_data();
    void busyWindowHoldsLittle();

private:
    void superviseUnit()
    {
        m_window->pairStore()->setDeviceIp(1, kUnit);
        m_window->pairStore()->setLaunchIndex(1);
    }
    // The periodic check as the device page runs it; true when it ended as a loss.
    bool periodicCheckFails();
    // Against the unit behaving again: a model check and a periodic check both
    // answered; how long that took in ms, or -1 when either failed.
    qint64 unitWorksAgain();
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
    // use allocates for good (the offline page) is not counted.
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

qint64 TestHostileUnit::unitWorksAgain()
{
    QElapsedTimer clock;
    clock.start();
    if (!m_sim.clearFaults(kUnit) || !m_window->checkDeviceModel(kUnit))
        return -1;
    m_window->checkTimer()->start();
    m_window->checkNetworkAndDeviceConnection();
    while (m_window->postTimer()->isActive() && clock.elapsed() < 10000)
        QTest::qWait(10);
    const bool answered = !m_window->postTimer()->isActive() && m_window->checkTimer()->isActive();
    m_window->checkTimer()->stop();
    return answered ? clock.elapsed() : -1;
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
    // The limit itself is taken; a byte more is not.
    QTest::newRow("model/exactly its limit") << "hugeModel:8192" << Request::Model << 1 << false;
    QTest::newRow("model/one byte over its limit") << "hugeModel:8193" << Request::Model << 0 << false;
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
    // A head that never ends: the reply is over at the first bound it passes.
    QTest::newRow("model/endless header lines") << "endlessHeaders:model" << Request::Model << 0 << true;
    QTest::newRow("model/one endless header line")
        << "endlessHeaderLine:model" << Request::Model << 0 << true;
    QTest::newRow("model/endless chunk-size line") << "endlessChunkSize:model" << Request::Model << 0 << true;
    QTest::newRow("periodic check/endless header lines")
        << "endlessHeaders:post" << Request::PeriodicCheck << EitherVerdict << true;
    QTest::newRow("periodic check/one endless header line")
        << "endlessHeaderLine:post" << Request::PeriodicCheck << EitherVerdict << true;
    QTest::newRow("periodic check/endless chunk-size line")
        << "endlessChunkSize:post" << Request::PeriodicCheck << EitherVerdict << true;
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
    StallWatch stalls;
    stalls.start();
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
        QVERIFY(m_sim.waitForRecord(kUnit, QStringLiteral("wsClose")));
        const QJsonObject closed = m_sim.record(kUnit, QStringLiteral("wsClose")).last().toObject();
        QCOMPARE(closed.value("reason").toString(), QStringLiteral("closed"));
        QCOMPARE(closed.value("code").toInt(), int(QWebSocketProtocol::CloseCodeTooMuchData));
        break;
    }
    }
    runFor(SettleMs);
    watch.stop();
    const qint64 stall = stalls.stop();
    const qint64 after = ProcTree::residentKiB();
    QVERIFY2(!watch.ranAway(),
        qPrintable(QStringLiteral("resident memory passed %1 MiB over its start; the unit was stopped")
                       .arg(RunawayKiB / 1024)));

    double bodySent = -1; // what the unit got out before the program ended the stream
    if (streamed) {
        QVERIFY(m_sim.waitForRecord(kUnit, QStringLiteral("stream"), 1, 3000));
        const QJsonObject stream = m_sim.record(kUnit, QStringLiteral("stream")).last().toObject();
        bodySent = stream.value("bytes").toDouble();
        // Ended by the program, not by the unit switching it off, and soon.
        QCOMPARE(stream.value("end").toString(), QStringLiteral("closed"));
    }
    QStringList networkThreads;
    const long long busiest = busiestThreadNs(1000, &networkThreads);
    qInfo("%s: resident memory %.1f MiB before, peak +%.1f MiB, after %+.1f MiB; %.1f MiB of body sent; "
          "worst stall %lld ms; busiest thread afterwards %.0f ms in 1 s",
        qPrintable(mode), watch.before() / 1024.0, (watch.peak() - watch.before()) / 1024.0,
        (after - watch.before()) / 1024.0, bodySent / (1024.0 * 1024.0), stall, busiest / 1e6);
    if (request != Request::HotkeyLink)
        QVERIFY2(stall <= MaxStallMs, qPrintable(QStringLiteral("the window stalled %1 ms").arg(stall)));
    QVERIFY2(busiest <= MaxBusyNs,
        qPrintable(
            QStringLiteral("a thread ran %1 ms of the next second afterwards").arg(busiest / 1000000)));
    QVERIFY2(networkThreads.isEmpty(), qPrintable(networkThreads.join(QLatin1String(", "))));
    QVERIFY2(bodySent <= MaxBodySent,
        qPrintable(QStringLiteral("%1 bytes of body sent").arg(bodySent, 0, 'f', 0)));
    QVERIFY2(watch.peak() - watch.before() <= MemoryMarginKiB,
        qPrintable(QStringLiteral("peak %1 MiB over the start").arg((watch.peak() - watch.before()) / 1024)));
    QVERIFY2(after - watch.before() <= MemoryMarginKiB,
        qPrintable(QStringLiteral("%1 MiB over the start after it").arg((after - watch.before()) / 1024)));

    if (request == Request::PeriodicCheck)
        waitForLossHandled();
    const qint64 back = unitWorksAgain();
    qInfo("%s: the unit answered again %lld ms after it behaved", qPrintable(mode), back);
    QVERIFY2(
        back >= 0 && back <= PeriodicCheckMs, "the unit's answers did not come back within a periodic check");
}

// A head that states 300 MB and then sends nothing: refused on its word, not at
// the check's 5 s limit.
void TestHostileUnit::statedLengthOverLimitEndsAtOnce()
{
    QVERIFY(m_sim.setFault(kUnit, QStringLiteral("hostile"), QStringLiteral("statedModel:300000000")));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!m_window->checkDeviceModel(kUnit));
    const qint64 took = clock.elapsed();
    qInfo("model check against a stated 300 MB and nothing: %lld ms", took);
    QVERIFY2(took < 1000, qPrintable(QStringLiteral("%1 ms").arg(took)));
    QCOMPARE(m_window->modelReply(), QString());
}

void TestHostileUnit::busyWindowHoldsLittle_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<Request>("request");
    QTest::newRow("limited reply: model/endless, close-delimited") << "endlessModel:close" << Request::Model;
    QTest::newRow("limited reply: model/endless, chunked") << "endlessModel" << Request::Model;
    QTest::newRow("dropped body: periodic check/endless") << "endlessPost:close" << Request::PeriodicCheck;
}

// A unit as fast as the link allows, and the window's thread busy elsewhere for
// 200 ms right after the first bytes came: what waits meanwhile stays in the
// kernel's socket buffers, not in the program's.
void TestHostileUnit::busyWindowHoldsLittle()
{
    QFETCH(QString, mode);
    QFETCH(Request, request);

    runFor(SettleMs);
    QVERIFY(m_sim.setFault(kUnit, QStringLiteral("unpaced"), true));
    QVERIFY(m_sim.setFault(kUnit, QStringLiteral("hostile"), mode));
    // Holds the thread once, at the first bytes of the window's request.
    bool held = false;
    auto holdAtFirstBytes = [this, &held] {
        for (QTcpSocket *socket : m_window->findChildren<QTcpSocket *>()) {
            if (!qobject_cast<DeviceRequest *>(socket->parent()))
                continue;
            connect(socket, &QTcpSocket::readyRead, socket, [&held] {
                if (held)
                    return;
                held = true;
                QThread::msleep(200);
            });
        }
    };
    const qint64 before = ProcTree::residentKiB();
    QVERIFY2(resetPeak(), "the peak of resident memory cannot be reset here");
    if (request == Request::Model) {
        QTimer::singleShot(0, m_window, holdAtFirstBytes); // inside the check's wait
        QVERIFY(!m_window->checkDeviceModel(kUnit));
    } else {
        superviseUnit();
        m_window->form().stackedWidget_2->setCurrentIndex(4);
        m_window->checkTimer()->start();
        m_window->checkNetworkAndDeviceConnection();
        holdAtFirstBytes();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->postTimer()->isActive(), 5000);
    }
    const qint64 peak = statusKiB("VmHWM");
    QVERIFY(held);
    qInfo("%s, unpaced, window held 200 ms: peak resident memory +%.2f MiB", qPrintable(mode),
        (peak - before) / 1024.0);
    QVERIFY2(peak - before <= HeldPeakKiB, qPrintable(QStringLiteral("peak +%1 KiB").arg(peak - before)));
    if (request == Request::PeriodicCheck)
        waitForLossHandled();
}

RDCP_TEST_MAIN(TestHostileUnit)
#include "tst_hostileunit.moc"
